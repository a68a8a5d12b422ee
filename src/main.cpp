#include "app/AppEntry.h"

int main(int argc, char** argv) { return AppEntry::Run(argc, argv); }
