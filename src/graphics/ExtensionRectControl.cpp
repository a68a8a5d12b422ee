#include "graphics/ExtensionRectControl.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "core/NilObjectException.h"

namespace {

// The label's text as shown, and the font of its first character.
void ShownTextAndFont(const QLabel* label, QString& text, QFont& font) {
  font = label->font();
  text = label->text();
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
  if (!rich) return;
  QTextDocument document;
  document.setDefaultFont(label->font());
  document.setHtml(label->text());
  text = document.toPlainText();
  if (text.isEmpty()) return;
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
  font = cursor.charFormat().font();
}

}  // namespace

namespace ExtensionRectControl {

int GetBestHeightBRV(const QLabel* label) {
  if (!label) throw NilObjectException(QStringLiteral("No label to measure"));
  QString text;
  QFont font;
  ShownTextAndFont(label, text, font);
  const QFontMetricsF metrics(font);
  const double width = label->width();
  // Whole pixels up: a height with its fraction dropped cuts off descenders and underscores.
  int needed = 0;
  if (metrics.horizontalAdvance(text) <= width && !text.contains(QLatin1Char('\n'))) {
    needed = static_cast<int>(std::ceil(metrics.height()));
  } else {
    needed = static_cast<int>(
        std::ceil(metrics.boundingRect(QRectF(0, 0, width, 999999), Qt::TextWordWrap, text).height()));
  }
  // A wrapping label lays its lines out itself, with its own line spacing.
  if (label->wordWrap()) needed = std::max(needed, label->heightForWidth(label->width()));
  return needed;
}

QString PathToControlBRV(const QWidget* control) {
  if (!control) throw NilObjectException(QStringLiteral("No control to name"));
  QStringList names;
  const QWidget* current = control;
  // A window is no control: the walk stops at it.
  while (current && (current == control || !current->isWindow())) {
    names.prepend(current->objectName());
    const QWidget* parent = current->parentWidget();
    if (!parent) names.prepend(QString::fromLatin1(current->window()->metaObject()->className()));
    current = parent;
  }
  return names.join(QLatin1Char('.'));
}

}  // namespace ExtensionRectControl
