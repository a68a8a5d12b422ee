#include "windows/AccessibleNotify.h"

#include <QPointer>

#include <utility>

namespace AccessibleNotify {

namespace {

std::function<void(QAccessibleEvent&)>& Observer() {
  static std::function<void(QAccessibleEvent&)> observer;
  return observer;
}

struct Handling {
  int depth = 0;
  QPointer<QObject> heldBack;
  bool installed = false;
  QAccessible::UpdateHandler kept = nullptr;
};

Handling& State() {
  static Handling state;
  return state;
}

void Handle(QAccessibleEvent* event);

// The framework hands each of its events to an installed handler in place of the bridge: one is
// installed while events are dropped or held back, and only then.
void Refresh() {
  Handling& state = State();
  const bool needed = state.depth > 0 || state.heldBack;
  if (needed == state.installed) return;
  if (needed) {
    state.kept = QAccessible::installUpdateHandler(&Handle);
  } else {
    QAccessible::installUpdateHandler(state.kept);
    state.kept = nullptr;
  }
  state.installed = needed;
}

void Handle(QAccessibleEvent* event) {
  if (!PassesFrameworkEvent(*event)) return;
  Handling& state = State();
  if (state.kept) {
    state.kept(event);
    return;
  }
  // To the bridge: this handler steps aside for the one call. (A table's model change would be
  // applied to its cached cells twice; none is sent while a focus is held back, which lasts only
  // from a control's focus-in handler to the framework's event just after it.)
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&Handle);
}

}  // namespace

void Send(QAccessibleEvent& event) {
  if (State().depth > 0) return;
  if (Observer()) Observer()(event);
  QAccessible::updateAccessibility(&event);
}

bool Listening() { return State().depth == 0 && (QAccessible::isActive() || bool(Observer())); }

void SetObserver(std::function<void(QAccessibleEvent&)> observer) { Observer() = std::move(observer); }

void BeginQuiet() {
  ++State().depth;
  Refresh();
}

void EndQuiet() {
  if (State().depth == 0) return;
  --State().depth;
  Refresh();
}

void HoldBackFrameworkFocus(QObject* control) {
  State().heldBack = control;
  Refresh();
}

void ReleaseFrameworkFocus(QObject* control) {
  if (State().heldBack != control) return;
  State().heldBack = nullptr;
  Refresh();
}

bool PassesFrameworkEvent(QAccessibleEvent& event) {
  Handling& state = State();
  if (state.depth > 0) return false;
  if (state.heldBack && event.type() == QAccessible::Focus && event.object() == state.heldBack.data() &&
      event.child() < 0) {
    state.heldBack = nullptr;
    Refresh();
    return false;
  }
  return true;
}

}  // namespace AccessibleNotify
