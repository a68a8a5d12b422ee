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
  QAccessible::UpdateHandler kept = nullptr;
};

QuietState& Quiet() {
  static QuietState quiet;
  return quiet;
}

void Drop(QAccessibleEvent*) {}

}  // namespace

void Send(QAccessibleEvent& event) {
  if (Quiet().depth > 0) return;
  if (Observer()) Observer()(event);
  QAccessible::updateAccessibility(&event);
}

bool Listening() { return Quiet().depth == 0 && (QAccessible::isActive() || bool(Observer())); }

void SetObserver(std::function<void(QAccessibleEvent&)> observer) { Observer() = std::move(observer); }

// The framework hands each of its events to an installed handler in place of the bridge: one
// that drops them keeps its own focus events from the bridge for the moment.
void BeginQuiet() {
  if (Quiet().depth++ > 0) return;
  Quiet().kept = QAccessible::installUpdateHandler(&Drop);
}

void EndQuiet() {
  if (Quiet().depth == 0 || --Quiet().depth > 0) return;
  QAccessible::installUpdateHandler(Quiet().kept);
  Quiet().kept = nullptr;
}

}  // namespace AccessibleNotify
