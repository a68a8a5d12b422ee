#pragma once

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

// Selects a label's text as a user does, dragging the pressed left button from its top-left
// corner to its bottom-right one: the whole text, whichever font draws it. Returns the selection.
inline QString DragAcross(QLabel* label) {
  const auto send = [label](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, label->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(label, &event);
  };
  const QPointF from(1, 1);
  const QPointF to(label->width() - 1, label->height() - 1);
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  return label->selectedText();
}
