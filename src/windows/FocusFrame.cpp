/*
 * Outlines a viewport's edge in a given colour without filling it.
 */
#include "windows/FocusFrame.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

namespace FocusFrame {

void Draw(QWidget* viewport, const QColor& color) {
  QPainter painter(viewport);
  QPen pen(color);
  pen.setWidth(kWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The pen straddles the rectangle's edge, so an inset of half its width, here 1, keeps the whole
  // line visible.
  const int half = kWidth / 2;
  painter.drawRect(viewport->rect().adjusted(half, half, -half, -half));
}

}  // namespace FocusFrame
