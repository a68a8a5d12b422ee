#include "windows/AccessibleNotify.h"

#include <utility>

namespace AccessibleNotify {

namespace {

std::function<void(QAccessibleEvent&)>& Observer() {
  static std::function<void(QAccessibleEvent&)> observer;
  return observer;
}

struct QuietState {
  int depth = 0;
  bool frameworkWasActive = false;
};

QuietState& Quiet() {
  static QuietState quiet;
  return quiet;
}

}  // namespace

void Send(QAccessibleEvent& event) {
  if (Quiet().depth > 0) return;
  if (Observer()) Observer()(event);
  QAccessible::updateAccessibility(&event);
}

bool Listening() { return Quiet().depth == 0 && (QAccessible::isActive() || bool(Observer())); }

void SetObserver(std::function<void(QAccessibleEvent&)> observer) { Observer() = std::move(observer); }

// The framework sends nothing while it is not active: switching it off for the moment is all
// that keeps its own focus events from the bridge.
void BeginQuiet() {
  if (Quiet().depth++ > 0) return;
  Quiet().frameworkWasActive = QAccessible::isActive();
  if (Quiet().frameworkWasActive) QAccessible::setActive(false);
}

void EndQuiet() {
  if (Quiet().depth == 0 || --Quiet().depth > 0) return;
  if (Quiet().frameworkWasActive) QAccessible::setActive(true);
}

}  // namespace AccessibleNotify
