// Run from the folder of an installed program: prints where the release notes were found and
// ends with 0 only when that is a file.
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#include "support/info/ui/wndVersionHistory.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QString page = wndVersionHistory::LocatePage ? wndVersionHistory::LocatePage() : QString();
  std::printf("%s\n", page.toLocal8Bit().constData());
  return QFileInfo(page).isFile() ? 0 : 1;
}
