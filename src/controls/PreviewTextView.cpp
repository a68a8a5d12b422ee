/*
 * Paints the text first and the focus frame over it, and updates the viewport when the focus comes
 * or goes, so that the frame appears and disappears with it.
 */
#include "controls/PreviewTextView.h"

#include "windows/FocusFrame.h"

PreviewTextView::PreviewTextView(QWidget* parent) : QPlainTextEdit(parent) {}

void PreviewTextView::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  if (!hasFocus()) return;
  FocusFrame::Draw(viewport(), palette().color(QPalette::Active, QPalette::Highlight));
}

void PreviewTextView::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  viewport()->update();
}

void PreviewTextView::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  viewport()->update();
}
