#include "windows/MessageBoxLayout.h"

#include <QRegularExpression>

#include <algorithm>

namespace MessageBoxLayout {

MessageText SplitMessage(const QString& message, bool quote) {
  QString text = message;
  if (quote) text.replace(QLatin1Char('\''), QLatin1Char('"'));
  static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r|\n"));
  text.replace(lineEnds, QStringLiteral("\n"));
  const QString separator = QStringLiteral("\n\n");
  const qsizetype at = text.indexOf(separator);
  if (at < 0) return {text, QString()};
  return {text.left(at), text.mid(at + separator.size())};
}

Layout Compute(bool hasHeader, int headerBest, int descriptionBest, qint64 windowTop,
               const std::optional<QRect>& available) {
  Layout layout;
  if (hasHeader) {
    layout.headerVisible = true;
    layout.headerHeight = headerBest;
    layout.descriptionTop = kHeaderTop + headerBest + 8;
  } else {
    layout.descriptionTop = kHeaderTop;
  }
  layout.descriptionHeight = descriptionBest;
  layout.buttonTop = std::max(layout.descriptionTop + layout.descriptionHeight + 12, kIconTop + kIconHeight + 12);
  layout.windowHeight = layout.buttonTop + kButtonHeight + 20;
  if (available) {
    const qint64 usableBottom = qint64(available->top()) + available->height() - 20;
    if (usableBottom < windowTop + layout.windowHeight) {
      const qint64 room = usableBottom - windowTop - (layout.descriptionTop + kButtonHeight + 20);
      // A room of zero or less leaves the description no height at all, never a negative one.
      layout.descriptionHeight = int(std::max<qint64>(0, std::min<qint64>(room, descriptionBest)));
      layout.buttonTop = layout.descriptionTop + layout.descriptionHeight + 12;
      layout.windowHeight = layout.buttonTop + kButtonHeight + 20;
    }
  }
  return layout;
}

}  // namespace MessageBoxLayout
