/*
 * Opens, finds and closes the windows that each hold one report pane, and plugs them into the
 * crash reporter through its hooks. Both opening functions follow the same order: build the
 * window, fill the pane's fields, call ConfigureControls, then show it. The fields come first
 * because ConfigureControls works from the mode already set. A pending-crash window is told from a
 * ticket window only by its non-empty list of report files.
 */
#include "support/crash/ui/wndBugReporterInteractive.h"

#include <QApplication>

#include "controls/TextFieldUndo.h"
#include "support/crash/BugReporter.h"
#include "support/crash/ui/ccBugReporter.h"

wndBugReporterInteractive::wndBugReporterInteractive(QWidget* parent) : WindowBRV(parent, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString());
  mPane = new ccBugReporter(this);
  setCentralWidget(mPane);
  setMinimumSize(ccBugReporter::kDesignedWidth, ccBugReporter::kDesignedHeight);
  setMaximumSize(32000, 32000);
  resize(ccBugReporter::kDesignedWidth, ccBugReporter::kDesignedHeight);
}

void wndBugReporterInteractive::Closing() { mPane->Event_Closing(); }

wndBugReporterInteractive* wndBugReporterInteractive::OpenPendingReporter() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<wndBugReporterInteractive*>(widget);
    // A window deleted on close can stay among the top-level widgets until the event loop removes
    // it, so both closed states are checked before its pane counts as usable.
    if (window && !window->ClosedForSureBRV && !window->mPane->IsClosed() &&
        !window->mPane->SourceCrashReports.isEmpty())
      return window;
  }
  return nullptr;
}

namespace {

// Centred on the screen of the window in front, as a new report window first appears.
void PlaceAndShow(wndBugReporterInteractive* window) {
  // With no active window in this application the new one keeps its default screen.
  if (QWidget* front = QApplication::activeWindow()) {
    if (front->screen()) window->setScreen(front->screen());
  }
  window->SetWindowCenterBRV();
  // The first field takes the keyboard as the window opens; the first thing typed is the name.
  window->myBugReporter()->txtName->setFocus();
  window->Show(QString(), false);
}

}  // namespace

wndBugReporterInteractive* wndBugReporterInteractive::OpenSupportTicket(bool value) {
  auto* window = new wndBugReporterInteractive();
  ccBugReporter* pane = window->myBugReporter();
  pane->TheCrashLog.clear();
  pane->ReporterStyle = 0;
  pane->ConfigureControls(value);
  PlaceAndShow(window);
  return window;
}

wndBugReporterInteractive* wndBugReporterInteractive::OpenPending(const QString& text, const QStringList& files) {
  auto* window = new wndBugReporterInteractive();
  ccBugReporter* pane = window->myBugReporter();
  pane->TheCrashLog = text;
  // This list also marks the window as pending: if it were empty, OpenPendingReporter would pass
  // the window over.
  pane->SourceCrashReports = files;
  pane->ReporterStyle = 1;
  pane->ConfigureControls(false);
  PlaceAndShow(window);
  return window;
}

void wndBugReporterInteractive::InstallReporterWindows() {
  BugReporter::ReporterWindows& hooks = BugReporter::Windows();
  hooks.showOpenPending = [] {
    wndBugReporterInteractive* open = OpenPendingReporter();
    if (!open) return false;
    open->Show(QString(), false);
    return true;
  };
  hooks.openPending = [](const QString& text, const QStringList& files) { OpenPending(text, files); };
  hooks.openSupportTicket = [](bool value) { OpenSupportTicket(value); };
}
