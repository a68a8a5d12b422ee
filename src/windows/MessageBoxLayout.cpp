/*
 * Turns a message, measured text heights and a screen area into plain values, touching no widget
 * and keeping no state between calls. The caller splits the message first, measures the two parts,
 * then passes the heights to Compute and applies the result.
 */
#include "windows/MessageBoxLayout.h"

#include <QRegularExpression>

#include <algorithm>

namespace MessageBoxLayout {

MessageText SplitMessage(const QString& message, bool quote) {
  QString text = message;
  if (quote) text.replace(QLatin1Char('\''), QLatin1Char('"'));
  // "\r\n" comes first so that it becomes one "\n"; taken as two line ends it would look like a
  // blank line and split the message.
  static const QRegularExpression lineEnds(QStringLiteral("\r\n|\r|\n"));
  text.replace(lineEnds, QStringLiteral("\n"));
  const QString separator = QStringLiteral("\n\n");
  const qsizetype at = text.indexOf(separator);
  // Without a blank line the whole message is the header.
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
  // The icon sets a floor for the button: with no header and a 20-pixel description, 15 + 20 + 12
  // = 47 loses to 15 + 64 + 12 = 91, and the window becomes 131 high.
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

namespace MessageBoxLayout {

QStringList WithMnemonics(const QStringList& captions) {
  QStringList result;
  QString taken;
  for (const QString& caption : captions) {
    // Earlier captions choose first: for "Save" and "Skip", the first takes S and the second, with
    // no other word start, falls to k.
    qsizetype chosen = -1;
    auto free = [&](qsizetype i) {
      const QChar c = caption.at(i);
      return c.isLetterOrNumber() && !taken.contains(c.toLower());
    };
    // First letters of words, left to right, then every other letter.
    for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
      if ((i == 0 || caption.at(i - 1).isSpace()) && free(i)) chosen = i;
    for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
      if (free(i)) chosen = i;
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
      if (i == chosen) text += QLatin1Char('&');
      text += caption.at(i);
      // A doubled "&" is drawn as a plain one; it is neither letter nor number, so it is never the
      // chosen character.
      if (caption.at(i) == QLatin1Char('&')) text += QLatin1Char('&');
    }
    if (chosen >= 0) taken += caption.at(chosen).toLower();
    result.append(text);
  }
  return result;
}

}  // namespace MessageBoxLayout
