#pragma once

#include <QStringList>

#include "windows/WindowBRV.h"

class ccBugReporter;

// The window of one bug report: a document window whose only content is its report pane.
class wndBugReporterInteractive : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndBugReporterInteractive(QWidget* parent = nullptr);

  ccBugReporter* myBugReporter() const { return mPane; }

  // The open pending-crash window (its pane holds report files), or null.
  static wndBugReporterInteractive* OpenPendingReporter();
  // A new window for a support ticket; every call opens one more.
  static wndBugReporterInteractive* OpenSupportTicket(bool value);
  // A new pending-crash window on this text and these report files.
  static wndBugReporterInteractive* OpenPending(const QString& text, const QStringList& files);
  // Sets the crash reporter's window hooks to the functions above.
  static void InstallReporterWindows();

 protected:
  void Closing() override;

 private:
  ccBugReporter* mPane = nullptr;
};
