#include "controls/AccessibleNames.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace AccessibleNames {

void NameAfterLabel(QWidget* control, const QLabel* label) {
  if (!control || !label) return;
  QString text = label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())
                     ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                     : label->text();
  // "&&" stands for a shown ampersand, a single "&" marks the access key.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  text = text.simplified();
  if (text.endsWith(QLatin1Char(':'))) text.chop(1);
  control->setAccessibleName(text.trimmed());
  // A scrolled control's bars belong to it: a reader hears whose they are.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
      if (bar) bar->setAccessibleName(control->accessibleName());
  }
}

}  // namespace AccessibleNames
