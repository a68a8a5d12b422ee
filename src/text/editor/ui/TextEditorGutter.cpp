/*
 * Paints line numbers beside a text view and turns a press into a line selection. A block of the
 * view need not be one line of the text: a long line may be split over several blocks, and one
 * block may hold several joined lines. Painting therefore has the editor turn a view position into
 * a kept one and looks up the number in its line index. The width measurement shares its font and
 * margins with the painting, so the numbers fit.
 */
#include "text/editor/ui/TextEditorGutter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"

TextEditorGutter::TextEditorGutter(wndTextEditor* editor, QWidget* parent) : QWidget(parent), mEditor(editor) {
  setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
}

namespace {
constexpr int kRightMargin = 6;
constexpr int kLeftMargin = 8;
}  // namespace

QFont TextEditorGutter::NumberFont(bool bold) const {
  QFont numbers = font();
  numbers.setPointSize(11);
  numbers.setBold(bold);
  return numbers;
}

int TextEditorGutter::WidthForLines(qint64 lineCount) const {
  // A count of zero still gets room for one digit; 1200 lines give four, measured from "0000" to
  // "9999".
  const int digits = int(QString::number(std::max<qint64>(1, lineCount)).size());
  // Measured bold, as the caret's line is drawn, with the font's widest digit.
  const QFontMetricsF metrics(NumberFont(true));
  qreal widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit)
    widest = std::max(widest, metrics.horizontalAdvance(QString(digits, QLatin1Char(digit))));
  // Rounded up so that no part of a digit is lost: a widest number of 28.3 gives 8 + 29 + 6 = 43.
  return kLeftMargin + int(std::ceil(widest)) + kRightMargin;
}

void TextEditorGutter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.fillRect(0, 0, w, h, palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(w - 1, 0, w - 1, h);
  TextEditorView* view = mEditor->TextView();
  if (!view || !isVisible()) return;
  const QFont regular = NumberFont(false);
  const QFont bold = NumberFont(true);
  const QColor label = palette().color(QPalette::WindowText);
  QColor secondary = label;
  secondary.setAlphaF(0.55f);
  const bool wrapping = view->lineWrapMode() != QPlainTextEdit::NoWrap;
  const TextLineIndex& index = mEditor->LineIndex();
  const qint64 caretLine = mEditor->CaretLine();
  const QRect viewport = view->viewport()->geometry();
  // Matches no line number, so the first line met is not taken for one already drawn.
  qint64 lastDrawn = -1;
  for (QTextBlock block = view->FirstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = view->BlockGeometry(block).translated(0, viewport.top());  // the gutter and the view share their top edge
    if (box.top() > h) break;
    if (!block.isVisible()) continue;
    QTextLayout* layout = block.layout();
    const int lines = layout ? std::max(1, layout->lineCount()) : 1;
    qint64 number = index.LineIndexForCharIndex(mEditor->KeptPosition(block.position())) + 1;
    // A later piece of a long line goes on with its line's number.
    const bool continues = block.position() > 0 && mEditor->IsPieceBreak(block.position() - 1);
    if (continues) lastDrawn = number;
    const QString blockText = lines > 1 ? block.text() : QString();
    for (int i = 0; i < lines; ++i) {
      const QTextLine line = layout && layout->lineCount() > 0 ? layout->lineAt(i) : QTextLine();
      const qreal lineTop = box.top() + (line.isValid() ? line.y() : 0);
      const qreal lineHeight = line.isValid() ? line.height() : box.height();
      if (lineTop + lineHeight < 0) continue;
      if (lineTop > h) break;
      // In a block of joined lines, a line of the text starts after each join.
      const int start = line.isValid() ? line.textStart() : 0;
      const bool joined = i > 0 && start > 0 && blockText[start - 1] == QChar::LineSeparator &&
                          mEditor->IsJoin(block.position() + start - 1);
      // Looked up afresh, not counted up from the row before, because rows above the top edge are
      // skipped before they reach this line.
      if (joined) number = index.LineIndexForCharIndex(mEditor->KeptPosition(block.position() + start)) + 1;
      QString text;
      if ((i == 0 || joined) && lastDrawn != number) {
        text = QString::number(number);
        painter.setFont(number == caretLine ? bold : regular);
        painter.setPen(number == caretLine ? label : secondary);
        lastDrawn = number;
      } else if (wrapping) {
        text = QString(QChar(0x21B3));
        painter.setFont(regular);
        painter.setPen(secondary);
      } else {
        continue;
      }
      const QFontMetricsF metrics(painter.font());
      const qreal x = w - metrics.horizontalAdvance(text) - kRightMargin;
      // The point given is the baseline: in a row 20 high, a font of height 14 and ascent 11 is
      // drawn 3 + 11 = 14 below the row's top.
      painter.drawText(QPointF(x, lineTop + (lineHeight - metrics.height()) / 2 + metrics.ascent()), text);
    }
  }
}

void TextEditorGutter::mousePressEvent(QMouseEvent* event) {
  mEditor->SelectLineAtY(int(event->position().y()));
  event->accept();
}
