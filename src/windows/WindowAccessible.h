#pragma once

#include <QAccessibleWidget>

class WindowBRV;

// What a screen reader is told a window is: a message box an alert named by its text, a dialog
// or sheet (a window of the dialog kind) a dialog, any other window a window.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(WindowBRV* window);

  QAccessible::Role role() const override;
  QString text(QAccessible::Text kind) const override;

  // A window that reads as a dialog though it is a window of its own (an About box): a reader
  // then reads its text when it opens.
  static constexpr char kDialogProperty[] = "norvalkAccessibleDialog";

  // Installs the factory that gives every window this interface; once per process.
  static void InstallFactory();
};
