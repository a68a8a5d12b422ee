#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as a screen reader meets it. The framework's own interface names a combo box by
// the choice it shows on this platform, so a reader heard "Integer" and never what is chosen;
// this one is named by the box's accessible name where it has one ("Line endings"), its value
// the choice shown, and otherwise reads as the framework's: its list as its child, the list
// shown by its actions. The platform's bridge passes on neither that value nor a selection of
// its own: the choice is also the box's text, and its list keeps the choice selected while
// closed, so a reader finds it either way.
class ComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ComboBoxAccessible(QComboBox* box);

  QComboBox* Box() const;
  QString text(QAccessible::Text kind) const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QStringList actionNames() const override;
  void doAction(const QString& action) override;
  QStringList keyBindingsForAction(const QString& action) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTextInterface: the choice shown, read only.
  void selection(int, int* startOffset, int* endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override;

  // Installs the factory that gives every combo box this interface; once per process.
  static void InstallFactory();
};
