#pragma once

#include <QAccessible>

#include <functional>

class QWidget;

// The program's own accessibility events (a segment or a cell that takes the focus, a state a
// key changed) go out through here to the platform bridge. Tests watch them: the framework
// sends nothing without a bridge, and the offscreen platform has none.
namespace AccessibleNotify {

void Send(QAccessibleEvent& event);

// A control's description that a reader hears as news (a count, a refusal): set without the
// framework's own event, then told once here when `tell` and there is something to tell. The
// framework would tell every change, and a caller that also tells it would be heard twice.
void SetDescription(QWidget* control, const QString& text, bool tell);

// Whether anyone hears: a screen reader's bridge or a test. Senders that would build
// interfaces for an event ask first.
bool Listening();

// Sees every event sent here, before the bridge; empty to stop watching.
void SetObserver(std::function<void(QAccessibleEvent&)> observer);

// Between these nothing is told, neither the program's events nor the framework's own; they
// nest. AccessibleQuiet holds them for a scope.
void BeginQuiet();
void EndQuiet();

// The framework tells of a control as it takes the keys; a control that tells where in it the
// keys are (a row) would be heard twice. Held back, the framework's next focus event for the
// control itself is not passed on; the hold ends with that event or when it is released.
void HoldBackFrameworkFocus(QObject* control);
void ReleaseFrameworkFocus(QObject* control);

// A menu that closes gives the keys back to the control it took them from, and that control is
// told as it takes them; when the item chosen opens a window, the keys go there at once, and a
// reader would hear a control that no longer holds them. Between these, focus events for the
// control's window (the framework's and the program's) are held back; the end tells the last
// of them when `tell` and its control still holds the keys.
void BeginFocusReturn(QWidget* control);
void EndFocusReturn(bool tell);
bool FocusReturnPending();

// Whether one of the framework's own events goes on to the bridge now: not while quiet, and not
// a focus event held back, which this consumes. Tests that copy the framework's events offscreen
// ask it as the bridge's handler does.
bool PassesFrameworkEvent(QAccessibleEvent& event);

}  // namespace AccessibleNotify
