#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QPointer>
#include <QWidget>

// An accessible item that a widget draws itself (a tab of a bar, a segment of a button): no object
// and no children of its own, its window and parent those of the widget that draws it, pressed
// through the action interface. Subclasses give its name, place, role, state and actions.
class AccessiblePart : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit AccessiblePart(QWidget* owner) : mOwner(owner) {}

  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  void* interface_cast(QAccessible::InterfaceType type) override;
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 protected:
  // A rectangle in the owner's coordinates, on the screen.
  QRect OnScreen(const QRect& local) const;

 private:
  QPointer<QWidget> mOwner;
};
