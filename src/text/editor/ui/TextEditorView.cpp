#include "text/editor/ui/TextEditorView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

#include <algorithm>

#include "text/editor/TextSpelling.h"

TextEditorView::TextEditorView(QWidget* parent) : QPlainTextEdit(parent) {
  // The window keeps the history of the kept text; the view's own would restore stand-ins.
  setUndoRedoEnabled(false);
  setTabChangesFocus(false);
  TextSpelling::Shared().WhenLoaded(this, [this] {
    if (CheckSpelling) viewport()->update();
  });
}

QChar TextEditorView::InvisibleMark(QChar unit) {
  switch (unit.unicode()) {
    case 0x0020:
      return QChar(0x00B7);
    case 0x0009:
      return QChar(0x2192);
    case 0x0085:
      return QChar(0x2424);
    case 0x00A0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return QChar(0x2420);
    default:
      return QChar();
  }
}

QChar TextEditorView::FirstInFont(std::initializer_list<char16_t> candidates, const QFont& font) {
  const QFontMetrics metrics(font);
  for (char16_t candidate : candidates)
    if (metrics.inFont(QChar(candidate))) return QChar(candidate);
  return candidates.size() > 0 ? QChar(*(candidates.end() - 1)) : QChar();
}

QChar TextEditorView::DrawnMark(QChar unit) const {
  if (font() != mMarkFont) {
    mMarkFont = font();
    mDrawnMarks.clear();
  }
  const auto known = mDrawnMarks.constFind(unit.unicode());
  if (known != mDrawnMarks.constEnd()) return known.value();
  // The control pictures are missing from many fonts: each mark has forms most fonts hold.
  QChar drawn;
  if (unit == QChar::LineFeed) {
    drawn = FirstInFont({0x240A, 0x00AC, u'|'}, mMarkFont);
  } else {
    switch (InvisibleMark(unit).unicode()) {
      case 0x00B7: drawn = FirstInFont({0x00B7, u'.'}, mMarkFont); break;
      case 0x2192: drawn = FirstInFont({0x2192, u'>'}, mMarkFont); break;
      case 0x2424: drawn = FirstInFont({0x2424, 0x2193, u'_'}, mMarkFont); break;
      case 0x2420: drawn = FirstInFont({0x2420, 0x2423, 0x00B0}, mMarkFont); break;
      default: break;
    }
  }
  mDrawnMarks.insert(unit.unicode(), drawn);
  return drawn;
}

namespace {

// Never shown and never deleted: a primed layout keeps it as its lead for as long as it lives.
QPlainTextEdit& PrimingView() {
  static QPlainTextEdit* view = [] {
    auto* made = new QPlainTextEdit;
    made->setReadOnly(true);
    made->setUndoRedoEnabled(false);
    return made;
  }();
  return *view;
}

}  // namespace

void TextEditorView::LayOutAt(QTextDocument* document, int width, LineWrapMode wrap, bool countJoined) const {
  QPlainTextEdit& primer = PrimingView();
  // The same text option as this view sets, so that taking the document changes none.
  primer.setLineWrapMode(wrap);
  primer.setWordWrapMode(wordWrapMode());
  // A hidden widget takes its size at once; Qt lays a document out at its viewport's width.
  primer.viewport()->resize(width, std::max(1, viewport()->height()));
  primer.setDocument(document);
  // Let go at once: the document's changes reach no view but those showing it.
  primer.setDocument(nullptr);
  // Laying out afresh counts every block as one line again.
  if (countJoined && HasJoins && HasJoins()) CountJoinedLines(document);
}

void TextEditorView::CountJoinedLines(QTextDocument* document) {
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    // A block already laid out has its count; a line separator always makes it more than one.
    if (block.lineCount() != 1) continue;
    // Each block keeps its count as its user state until its text changes: a resize then
    // reads no text.
    int lines = block.userState();
    if (lines < 1) {
      lines = 1 + int(block.text().count(QChar::LineSeparator));
      block.setUserState(lines);
    }
    if (lines > 1) block.setLineCount(lines);
  }
}

void TextEditorView::PrimeLayout(QTextDocument* empty) {
  mPrimed = empty;
  mPrimedAt = viewport()->width();
  mPrimedWrap = lineWrapMode();
  LayOutAt(empty, mPrimedAt, mPrimedWrap, false);
  // Setting the width made the width itself the layout's widest line, kept under the first
  // line's number: the first line laid out narrower would have it measure every line, giving
  // each a layout object. Laid out once here, while it is the only line, the first line is the
  // widest instead.
  (void)empty->documentLayout()->blockBoundingRect(empty->begin());
}

void TextEditorView::TakeDocument(QTextDocument* document) {
  // A block whose text changed counts its lines afresh.
  connect(document, &QTextDocument::contentsChange, document, [document](int from, int, int added) {
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= from + added;
         block = block.next())
      block.setUserState(-1);
  });
  // The view's width or wrap may have changed while the document was filled.
  const int width = viewport()->width();
  if (document != mPrimed || mPrimedAt != width || mPrimedWrap != lineWrapMode()) LayOutAt(document, width, lineWrapMode());
  mPrimed = nullptr;
  mTaken = document;
  mTakenAt = width;
  setDocument(document);
}

void TextEditorView::resizeEvent(QResizeEvent* event) {
  // First, so that Qt finds the width set and lays out nothing twice.
  if (mTaken && mTaken == document() && mTakenAt != viewport()->width()) {
    mTakenAt = viewport()->width();
    LayOutAt(mTaken, mTakenAt, lineWrapMode());
  }
  QPlainTextEdit::resizeEvent(event);
}

void TextEditorView::SetLineWrap(LineWrapMode mode) {
  if (mode == lineWrapMode()) return;
  // The new wrap with its lines laid out afresh, which Qt leaves to the layout's lead.
  if (mTaken && mTaken == document()) {
    mTakenAt = viewport()->width();
    LayOutAt(mTaken, mTakenAt, mode);
  }
  setLineWrapMode(mode);
}

void TextEditorView::ShowCaret() {
  ensureCursorVisible();
  KeepCaretRowInView();
}

QRectF TextEditorView::CaretRow() const {
  const QTextCursor cursor = textCursor();
  const QTextBlock block = cursor.block();
  const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
  if (!layout || layout->lineCount() == 0) return {};
  const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
  if (!line.isValid()) return {};
  const QRectF box = BlockGeometry(block);
  return {box.left(), box.top() + line.y(), box.width(), line.height()};
}

void TextEditorView::KeepCaretRowInView() {
  QScrollBar* bar = verticalScrollBar();
  const qreal margin = document()->documentMargin();
  const qreal height = viewport()->height();
  QRectF row = CaretRow();
  if (row.isEmpty() || row.bottom() <= 0 || row.top() >= height) return;
  // A row a step; the view can never need more steps than it has rows.
  for (int steps = int(height / row.height()) + 2; steps > 0; --steps) {
    if (row.bottom() > height - margin && row.top() - row.height() >= margin && bar->value() < bar->maximum())
      bar->setValue(bar->value() + 1);
    else if (row.top() < margin && row.bottom() + row.height() <= height - margin && bar->value() > bar->minimum())
      bar->setValue(bar->value() - 1);
    else
      return;
    row = CaretRow();
    if (row.isEmpty()) return;
  }
}

void TextEditorView::undo() {
  if (UndoStep) UndoStep();
}

void TextEditorView::redo() {
  if (RedoStep) RedoStep();
}

QMimeData* TextEditorView::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  const qint64 start = cursor.selectionStart();
  const qint64 length = cursor.selectionEnd() - start;
  data->setText(KeptSlice ? KeptSlice(start, length) : cursor.selectedText());
  return data;
}

bool TextEditorView::canInsertFromMimeData(const QMimeData* source) const { return source && source->hasText(); }

void TextEditorView::insertFromMimeData(const QMimeData* source) {
  if (!source || !source->hasText() || isReadOnly()) return;
  if (InsertFromUser) InsertFromUser(source->text());
}

namespace {

bool IsCommand(const QString& name, const char* command) {
  return name.compare(QLatin1String(command), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool TextEditorView::OwnsEditCommand(const QString& name) const {
  for (const char* command : {"EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
    if (IsCommand(name, command)) return true;
  return false;
}

bool TextEditorView::HandleEditCommand(const QString& name) {
  if (!OwnsEditCommand(name)) return false;
  if (!EditCommandEnabled(name)) return true;
  if (IsCommand(name, "EditCut")) cut();
  else if (IsCommand(name, "EditCopy")) copy();
  else if (IsCommand(name, "EditPaste")) paste();
  else if (IsCommand(name, "EditSelectAll")) selectAll();
  // As the Delete key does with a selection: the change reaches the kept text like typing.
  else if (IsCommand(name, "EditClear")) textCursor().removeSelectedText();
  return true;
}

bool TextEditorView::EditCommandEnabled(const QString& name) const {
  const QTextCursor cursor = textCursor();
  const bool selection = cursor.hasSelection();
  if (IsCommand(name, "EditCut") || IsCommand(name, "EditClear")) return !isReadOnly() && selection;
  if (IsCommand(name, "EditCopy")) return selection;
  if (IsCommand(name, "EditPaste")) return !isReadOnly() && canPaste();
  if (IsCommand(name, "EditSelectAll")) {
    const int end = document()->characterCount() - 1;
    return end > 0 && !(cursor.selectionStart() == 0 && cursor.selectionEnd() == end);
  }
  return false;
}

void TextEditorView::TakeSelectionBeforeSeparator() {
  if (!IsJoin || isReadOnly() || !textCursor().hasSelection()) return;
  QTextCursor cursor = textCursor();
  if (IsJoin(cursor.selectionStart()) || IsJoin(cursor.selectionEnd() - 1)) {
    cursor.removeSelectedText();
    setTextCursor(cursor);
  }
}

void TextEditorView::inputMethodEvent(QInputMethodEvent* event) {
  // Qt takes the selection and puts the commit in one edit, reported as one change.
  if (event->commitString().contains(QChar::LineSeparator)) TakeSelectionBeforeSeparator();
  QPlainTextEdit::inputMethodEvent(event);
  if (!event->commitString().isEmpty() || !event->preeditString().isEmpty()) KeepCaretRowInView();
}

void TextEditorView::keyPressEvent(QKeyEvent* event) {
  if (HoldKey && HoldKey(*event)) {
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier)) {
    // Tab is text here; Ctrl+Tab and Ctrl+Shift+Tab move the focus on, as in Qt's own editors.
    QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  if (event == QKeySequence::Undo) {
    undo();
    return;
  }
  if (event == QKeySequence::Redo) {
    redo();
    return;
  }
  if (((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ShiftModifier)) ||
      event->text().contains(QChar::LineSeparator))
    TakeSelectionBeforeSeparator();
  if (IsPieceBreak && !isReadOnly() && event->modifiers() == Qt::NoModifier &&
      (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && !textCursor().hasSelection()) {
    // The separator between two pieces holds no character: the key takes the one beyond it.
    QTextCursor cursor = textCursor();
    const int at = cursor.position();
    const bool back = event->key() == Qt::Key_Backspace;
    if (back ? at > 0 && IsPieceBreak(at - 1) : IsPieceBreak(at)) {
      cursor.setPosition(back ? at - 1 : at + 1);
      setTextCursor(cursor);
    }
  }
  const QString typed = event->text();
  if (SmartQuotes && !isReadOnly() && (typed == QStringLiteral("\"") || typed == QStringLiteral("'")) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    // Opening after a break, white space or an opening bracket; closing otherwise.
    const QTextCursor cursor = textCursor();
    int before = cursor.selectionStart() - 1;
    if (before > 0 && IsPieceBreak && IsPieceBreak(before)) --before;
    const QChar previous = before >= 0 ? document()->characterAt(before) : QChar();
    const bool opening = previous.isNull() || previous.isSpace() || previous == QChar::ParagraphSeparator ||
                         QStringLiteral("([{<\u201C\u2018").contains(previous);
    const bool isDouble = typed == QStringLiteral("\"");
    insertPlainText(QString(QChar(isDouble ? (opening ? 0x201C : 0x201D) : (opening ? 0x2018 : 0x2019))));
    KeepCaretRowInView();
    return;
  }
  // Qt makes the caret visible after a key that moves it or edits; the page keys scroll even
  // where the caret cannot move.
  const int caretBefore = textCursor().position();
  const int revisionBefore = document()->revision();
  QPlainTextEdit::keyPressEvent(event);
  if (textCursor().position() != caretBefore || document()->revision() != revisionBefore ||
      event == QKeySequence::MoveToNextPage || event == QKeySequence::MoveToPreviousPage ||
      event == QKeySequence::SelectNextPage || event == QKeySequence::SelectPreviousPage)
    KeepCaretRowInView();
}

std::pair<int, int> TextEditorView::JoinedLineAround(int position) const {
  const QTextBlock block = document()->findBlock(position);
  const int blockStart = block.position();
  const QString text = block.text();
  const int at = std::clamp(position - blockStart, 0, int(text.size()));
  const auto joinAt = [&](int i) { return text[i] == QChar::LineSeparator && IsJoin(blockStart + i); };
  int start = 0;
  for (int i = at - 1; i >= 0; --i)
    if (joinAt(i)) {
      start = i + 1;
      break;
    }
  int end = int(text.size());
  for (int i = at; i < text.size(); ++i)
    if (joinAt(i)) {
      end = i;
      break;
    }
  // Past the break, as a triple click takes a block's: a join, or the block's own separator.
  if (end < text.size() || block.next().isValid()) ++end;
  return {blockStart + start, blockStart + end};
}

void TextEditorView::SelectJoinedLinesTo(int position) {
  const auto [from, to] = *mTripleLine;
  const auto [lineFrom, lineTo] = JoinedLineAround(position);
  QTextCursor cursor(document());
  if (lineFrom >= from) {
    cursor.setPosition(from);
    cursor.setPosition(lineTo, QTextCursor::KeepAnchor);
  } else {
    cursor.setPosition(to);
    cursor.setPosition(lineFrom, QTextCursor::KeepAnchor);
  }
  setTextCursor(cursor);
}

void TextEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseDoubleClickEvent(event);
  mDoubleClicked.start();
  mDoubleClickedAt = event->position();
}

void TextEditorView::mousePressEvent(QMouseEvent* event) {
  const bool triple = event->button() == Qt::LeftButton && mDoubleClicked.isValid() &&
                      mDoubleClicked.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                      (event->position() - mDoubleClickedAt).manhattanLength() < QApplication::startDragDistance();
  mDoubleClicked.invalidate();
  mTripleLine.reset();
  if (!triple || !SelectsJoinedLines()) {
    QPlainTextEdit::mousePressEvent(event);
    return;
  }
  // Read before the view scrolls to the end of the block it selects.
  const int clicked = cursorForPosition(event->position().toPoint()).position();
  const int scrolled = verticalScrollBar()->value();
  QPlainTextEdit::mousePressEvent(event);
  // Only once the view took it as a triple click, selecting the block clicked.
  const QTextCursor selected = textCursor();
  const QTextBlock block = document()->findBlock(selected.selectionStart());
  const int blockEnd = block.position() + block.length() - (block.next().isValid() ? 0 : 1);
  if (selected.selectionStart() != block.position() || selected.selectionEnd() != blockEnd) return;
  mTripleLine = JoinedLineAround(clicked);
  verticalScrollBar()->setValue(scrolled);
  SelectJoinedLinesTo(clicked);
}

void TextEditorView::mouseMoveEvent(QMouseEvent* event) {
  if (!mTripleLine || !(event->buttons() & Qt::LeftButton) || !SelectsJoinedLines()) {
    QPlainTextEdit::mouseMoveEvent(event);
    return;
  }
  const int under = cursorForPosition(event->position().toPoint()).position();
  const int scrolled = verticalScrollBar()->value();
  QPlainTextEdit::mouseMoveEvent(event);
  verticalScrollBar()->setValue(scrolled);
  SelectJoinedLinesTo(under);
}

void TextEditorView::mouseReleaseEvent(QMouseEvent* event) {
  QPlainTextEdit::mouseReleaseEvent(event);
  if (!(event->buttons() & Qt::LeftButton)) mTripleLine.reset();
}

void TextEditorView::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  TextSpelling& spelling = TextSpelling::Shared();
  const bool spell = CheckSpelling && spelling.IsReady();
  if (!ShowInvisibles && !spell) return;
  QPainter painter(viewport());
  QColor color = palette().color(QPalette::Text);
  color.setAlphaF(0.3f);  // the tertiary label colour
  QPen marks(color);
  QPen squiggle(QColor(220, 40, 40));
  squiggle.setWidthF(1.0);
  painter.setFont(font());
  const QRect area = event->rect();
  for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
    const QRectF box = BlockGeometry(block);
    if (box.top() > area.bottom()) break;
    if (!block.isVisible() || box.bottom() < area.top()) continue;
    QTextLayout* layout = block.layout();
    if (!layout) continue;
    const QString text = block.text();
    // The lines of the block on screen, widened to whole lines of the text: a block of joined
    // lines is mostly off screen, and no word spans a line separator.
    qsizetype from = 0, to = text.size();
    if (layout->lineCount() > 1) {
      int first = 0, last = layout->lineCount() - 1;
      while (first < last && box.top() + layout->lineAt(first).rect().bottom() < area.top()) ++first;
      while (last > first && box.top() + layout->lineAt(last).rect().top() > area.bottom()) --last;
      from = layout->lineAt(first).textStart();
      to = layout->lineAt(last).textStart() + layout->lineAt(last).textLength();
      while (from > 0 && text[from - 1] != QChar::LineSeparator) --from;
      while (to > 0 && to < text.size() && text[to - 1] != QChar::LineSeparator) ++to;
    }
    const QStringView shown = QStringView(text).mid(from, to - from);
    if (spell) {
      // A wavy line under each misspelled word of the lines on screen.
      painter.setPen(squiggle);
      for (auto [start, length] : spelling.Misspellings(shown)) {
        start += from;
        const QTextLine line = layout->lineForTextPosition(int(start));
        if (!line.isValid()) continue;
        const qreal x0 = box.left() + line.cursorToX(int(start));
        const QTextLine endLine = layout->lineForTextPosition(int(start + length));
        const qreal x1 = box.left() + (endLine.lineNumber() == line.lineNumber() ? line.cursorToX(int(start + length))
                                                                                 : line.naturalTextWidth() + line.x());
        const qreal y = box.top() + line.y() + line.ascent() + 2;
        QPainterPath path;
        path.moveTo(x0, y);
        for (qreal x = x0; x < x1; x += 2) path.lineTo(x + 2, y + ((int(x - x0) / 2) % 2 ? -1.0 : 1.0));
        painter.drawPath(path);
      }
    }
    if (!ShowInvisibles) continue;
    painter.setPen(marks);
    for (int i = int(from); i < to; ++i) {
      // A join ends a line of the text: the line feed's mark.
      const bool join = text[i] == QChar::LineSeparator && IsJoin && IsJoin(block.position() + i);
      const QChar mark = DrawnMark(join ? QChar(QChar::LineFeed) : text[i]);
      if (mark.isNull()) continue;
      const QTextLine line = layout->lineForTextPosition(i);
      if (!line.isValid()) continue;
      const qreal x = box.left() + line.cursorToX(i);
      painter.drawText(QPointF(x, box.top() + line.y() + line.ascent()), QString(mark));
    }
    const bool pieceEnds = IsPieceBreak && IsPieceBreak(block.position() + block.length() - 1);
    if (block.next().isValid() && !pieceEnds && layout->lineCount() > 0) {
      const QTextLine last = layout->lineAt(layout->lineCount() - 1);
      painter.drawText(QPointF(box.left() + last.naturalTextWidth() + last.x(), box.top() + last.y() + last.ascent()),
                       QString(DrawnMark(QChar::LineFeed)));
    }
  }
}
