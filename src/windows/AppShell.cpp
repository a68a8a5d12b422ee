#include "windows/AppShell.h"

#include <QApplication>
#include <QTimer>

namespace {
AppShell* gShell = nullptr;
}  // namespace

AppShell* AppShell::Current() { return gShell; }

void AppShell::Install(AppShell* shell) { gShell = shell; }

bool AppShell::QuitPending() { return gShell && gShell->IsQuitPending(); }

bool AppShell::ToolActionAllowed() { return !gShell || gShell->AuthorizeToolAction(); }

bool AppShell::QuitWithoutSaving() { return gShell && gShell->QuitsWithoutSaving(); }

void AppShell::Remember(const QString& file, FileReference reference, const QString& editor) {
  if (gShell) gShell->RememberFile(file, std::move(reference), editor);
}

void AppShell::RequestQuitSoon() {
  QTimer::singleShot(0, qApp, [] {
    if (AppShell* shell = Current()) shell->RequestQuit();
  });
}
