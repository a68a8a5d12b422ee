#pragma once

#include <QAccessible>

#include <functional>

// The program's own accessibility events (a segment or a cell that takes the focus, a state a
// key changed) go out through here to the platform bridge. Tests watch them: the framework
// sends nothing without a bridge, and the offscreen platform has none.
namespace AccessibleNotify {

void Send(QAccessibleEvent& event);

// Whether anyone hears: a screen reader's bridge or a test. Senders that would build
// interfaces for an event ask first.
bool Listening();

// Sees every event sent here, before the bridge; empty to stop watching.
void SetObserver(std::function<void(QAccessibleEvent&)> observer);

// Between these nothing is told, neither the program's events nor the framework's own; they
// nest. AccessibleQuiet holds them for a scope.
void BeginQuiet();
void EndQuiet();

}  // namespace AccessibleNotify
