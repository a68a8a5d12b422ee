#include "windows/AccessibleNotify.h"

#include <utility>

namespace AccessibleNotify {

namespace {

std::function<void(QAccessibleEvent&)>& Observer() {
  static std::function<void(QAccessibleEvent&)> observer;
  return observer;
}

}  // namespace

void Send(QAccessibleEvent& event) {
  if (Observer()) Observer()(event);
  QAccessible::updateAccessibility(&event);
}

bool Listening() { return QAccessible::isActive() || bool(Observer()); }

void SetObserver(std::function<void(QAccessibleEvent&)> observer) { Observer() = std::move(observer); }

}  // namespace AccessibleNotify
