#include "windows/AccessiblePart.h"

#include <QWindow>

QWindow* AccessiblePart::window() const {
  const QWidget* top = mOwner ? mOwner->window() : nullptr;
  return top ? top->windowHandle() : nullptr;
}

QAccessibleInterface* AccessiblePart::parent() const { return QAccessible::queryAccessibleInterface(mOwner.data()); }

void* AccessiblePart::interface_cast(QAccessible::InterfaceType type) {
  return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
}

QRect AccessiblePart::OnScreen(const QRect& local) const {
  return mOwner ? QRect(mOwner->mapToGlobal(local.topLeft()), local.size()) : QRect();
}
