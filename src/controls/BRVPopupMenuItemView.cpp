#include "controls/BRVPopupMenuItemView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <cmath>

BRVPopupMenuItemView::BRVPopupMenuItemView(QString title, QString subtitle, NativeImagePtr icon, int index,
                                           double width)
    : TitleText(std::move(title)), SubTitleText(std::move(subtitle)), Icon(std::move(icon)), ItemIndex(index),
      Width(width) {}

int BRVPopupMenuItemView::LineHeight(const QFont& font) {
  const QFontMetricsF metrics(font);
  return static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()));
}

QFont BRVPopupMenuItemView::SmallFont(const QFont& font) {
  QFont small = font;
  small.setPointSizeF(std::max(10.0, font.pointSizeF() - 2));
  return small;
}

QSize BRVPopupMenuItemView::RowSize(const QFont& font) const {
  const int height = 4 + LineHeight(font) + 1 + LineHeight(SmallFont(font)) + 4;
  const double minimum = kMinimumWidth + (Icon ? kIconBox + 6 : 0);
  return {static_cast<int>(std::ceil(std::max(Width, minimum))), height};
}

void BRVPopupMenuItemView::Paint(QPainter& painter, const QRect& bounds, const QFont& font, const QPalette& palette,
                                 bool enabled, bool highlighted, bool selected) const {
  highlighted = highlighted && enabled;
  const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
  if (highlighted) painter.fillRect(bounds, palette.color(QPalette::Active, QPalette::Highlight));
  const QColor primary = highlighted ? palette.color(QPalette::Active, QPalette::HighlightedText)
                                     : palette.color(group, QPalette::Text);
  const QColor secondary = highlighted ? primary
                           : enabled   ? palette.color(QPalette::Active, QPalette::PlaceholderText)
                                       : palette.color(QPalette::Disabled, QPalette::Text);
  const int left = bounds.left();
  const int top = bounds.top();
  const int mainHeight = LineHeight(font);
  const QFont small = SmallFont(font);

  painter.save();
  painter.setFont(font);
  painter.setPen(primary);
  if (selected)
    painter.drawText(QRect(left + 6, top, kIconBox, bounds.height()), Qt::AlignCenter, QString(QChar(0x2713)));
  if (Icon) {
    const QRect box(left + 30, top + (bounds.height() - kIconBox) / 2, kIconBox, kIconBox);
    Icon->ToIcon(palette).paint(&painter, box, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
  }
  const int textLeft = left + TextLeft();
  const int textWidth = bounds.width() - TextLeft() - 10;
  const QRect titleLine(textLeft, top + 4, textWidth, mainHeight);
  painter.drawText(titleLine, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(TitleText, Qt::ElideRight, textWidth));
  painter.setFont(small);
  painter.setPen(secondary);
  const QRect secondLine(textLeft, top + 4 + mainHeight + 1, textWidth, LineHeight(small));
  painter.drawText(secondLine, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(SubTitleText, Qt::ElideRight, textWidth));
  painter.restore();
}
