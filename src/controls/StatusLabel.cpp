/*
 * Draws a plain-text label whose overflow ends in an ellipsis. One layout pass, run afresh from
 * the present text, font and size, feeds the painting, the line queries and the tooltip decision,
 * so they agree on what is hidden.
 */
#include "controls/StatusLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

StatusLabel::StatusLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  // Plain text keeps markup-like characters literal, so the string measured in LayOut is the
  // string drawn.
  setTextFormat(Qt::PlainText);
}

QRect StatusLabel::TextRect() const {
  QRect area = contentsRect();
  const int inset = margin();
  area.adjust(inset, inset, -inset, -inset);
  return area;
}

StatusLabel::Shown StatusLabel::LayOut() const {
  const QString whole = text();
  const QRect area = TextRect();
  const QFontMetricsF metrics(font());
  if (whole.isEmpty()) return {};
  // With no width nothing can be drawn, yet the text counts as hidden, so the tooltip still offers
  // it.
  if (area.width() <= 0) return {{}, false};
  if (!wordWrap() || metrics.horizontalAdvance(whole) <= area.width()) {
    const QString line = metrics.elidedText(whole, Qt::ElideRight, area.width());
    return {{line}, line == whole};
  }
  // As many wrapped lines as the height holds, at least one; the last takes the rest, shortened.
  const int room = std::max(1, int((area.height() + metrics.leading()) / metrics.lineSpacing()));
  QTextLayout layout(whole, font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  Shown shown;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(area.width());
    // The last line that fits takes everything from its start on: with room for 2, the second line
    // gets all the remaining text, shortened to the width. A layout that ends earlier leaves the
    // result marked whole.
    if (shown.lines.size() + 1 == room) {
      const QString rest = whole.mid(line.textStart());
      shown.lines << metrics.elidedText(rest, Qt::ElideRight, area.width());
      shown.whole = shown.lines.last() == rest;
      break;
    }
    shown.lines << whole.mid(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return shown;
}

QStringList StatusLabel::ShownLines() const { return LayOut().lines; }

bool StatusLabel::ShowsWholeText() const { return LayOut().whole; }

QString StatusLabel::EffectiveToolTip() const {
  if (!toolTip().isEmpty()) return toolTip();
  return ShowsWholeText() ? QString() : text();
}

bool StatusLabel::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && !ShowsWholeText()) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    return true;
  }
  return QLabel::event(event);
}

void StatusLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = TextRect();
  const QStringList lines = LayOut().lines;
  if (lines.isEmpty()) return;
  const int lineHeight = QFontMetrics(font()).lineSpacing();
  const int height = lineHeight * int(lines.size());
  // Swaps left and right for right-to-left layouts.
  const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
  int top = area.top();
  // Two lines of 16 in an area 40 high start (40 - 32) / 2 = 4 below its top.
  if (align & Qt::AlignVCenter) top += (area.height() - height) / 2;
  else if (align & Qt::AlignBottom) top += area.height() - height;
  for (const QString& line : lines) {
    const QRect box(area.left(), top, area.width(), lineHeight);
    style()->drawItemText(&painter, box, int(align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, palette(),
                          isEnabled(), line, foregroundRole());
    top += lineHeight;
  }
}
