#include "controls/PreviewTextView.h"

#include <QPainter>

PreviewTextView::PreviewTextView(QWidget* parent) : QPlainTextEdit(parent) {}

void PreviewTextView::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(viewport());
  QPen pen(palette().color(QPalette::Active, QPalette::Highlight));
  pen.setWidth(kFocusFrameWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Inside the viewport's edge, whatever the text scrolled to.
  const int half = kFocusFrameWidth / 2;
  painter.drawRect(viewport()->rect().adjusted(half, half, -half, -half));
}

void PreviewTextView::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  viewport()->update();
}

void PreviewTextView::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  viewport()->update();
}
