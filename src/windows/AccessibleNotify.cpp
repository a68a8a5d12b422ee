#include "windows/AccessibleNotify.h"

#include <QPointer>
#include <QWidget>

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
  // A focus coming back from a menu, and the last focus event held back meanwhile.
  QPointer<QWidget> returning;
  QPointer<QObject> heldObject;
  int heldChild = -1;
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
  const bool needed = state.depth > 0 || state.heldBack || state.returning;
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

// A focus event for the window the keys are coming back to, held back until the return ends.
bool HeldForReturn(QAccessibleEvent& event) {
  Handling& state = State();
  if (!state.returning || event.type() != QAccessible::Focus) return false;
  QObject* object = event.object();
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || widget->window() != state.returning->window()) return false;
  state.heldObject = object;
  state.heldChild = event.child();
  return true;
}

}  // namespace

void Send(QAccessibleEvent& event) {
  if (State().depth > 0) return;
  if (HeldForReturn(event)) return;
  if (Observer()) Observer()(event);
  QAccessible::updateAccessibility(&event);
}

void SetDescription(QWidget* control, const QString& text, bool tell) {
  if (!control) return;
  if (control->accessibleDescription() != text) {
    BeginQuiet();
    control->setAccessibleDescription(text);
    EndQuiet();
  }
  if (!tell || text.isEmpty()) return;
  QAccessibleEvent told(control, QAccessible::DescriptionChanged);
  Send(told);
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
  return !HeldForReturn(event);
}

void BeginFocusReturn(QWidget* control) {
  Handling& state = State();
  state.returning = control;
  state.heldObject = nullptr;
  state.heldChild = -1;
  Refresh();
}

void EndFocusReturn(bool tell) {
  Handling& state = State();
  if (!state.returning) {
    state.heldObject = nullptr;
    Refresh();
    return;
  }
  state.returning = nullptr;
  QPointer<QObject> object = state.heldObject;
  const int child = state.heldChild;
  state.heldObject = nullptr;
  state.heldChild = -1;
  Refresh();
  auto* widget = qobject_cast<QWidget*>(object.data());
  if (!tell || !widget || !widget->hasFocus() || !widget->isActiveWindow()) return;
  QAccessibleEvent told(widget, QAccessible::Focus);
  told.setChild(child);
  Send(told);
}

bool FocusReturnPending() { return bool(State().returning); }

}  // namespace AccessibleNotify
