#pragma once

#include <QAccessibleWidget>

class QComboBox;

// A combo box as a screen reader meets it. The framework's own interface names a combo box by
// the choice it shows on this platform, so a reader heard "Integer" and never what is chosen;
// this one is named by the box's accessible name where it has one ("Line endings"), its value
// the choice shown, and otherwise reads as the framework's: its list as its child, the list
// shown by its actions.
class ComboBoxAccessible : public QAccessibleWidget {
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

  // Installs the factory that gives every combo box this interface; once per process.
  static void InstallFactory();
};
