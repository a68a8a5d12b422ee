#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// What a window's deferred-action timer hands back: the action's name and its payload.
struct WindowAction {
  QString Name;
  QVariant Payload;  // may be invalid
};

// One queued action of a document window. A queue (QList<WindowActionEntry>) stays in
// non-decreasing deadline order, equal deadlines in the order they were scheduled.
struct WindowActionEntry {
  double Deadline = 0;  // microseconds on CoreBasicUI::WindowActionClock
  WindowAction Action;
  quint64 Serial = 0;  // tells entries apart when the queue changes under a cancel
};

using WindowActionQueue = QList<WindowActionEntry>;
