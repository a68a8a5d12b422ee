#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include "windows/EditMenuTarget.h"

// The editor's text view. The window's kept text is the truth; the view only shows it: copy and
// drag take the kept text, paste and drop hand their text to the window, undo and redo run the
// window's own history, and invisible characters are painted as marks over the visible lines.
// The Edit menu's Cut, Copy, Paste, Delete and Select All are the view's; Undo and Redo are its
// window's, whose history they run.
class TextEditorView : public QPlainTextEdit, public EditMenuTarget {
  Q_OBJECT
 public:
  explicit TextEditorView(QWidget* parent = nullptr);

  // Set by the window.
  std::function<QString(qint64 start, qint64 length)> KeptSlice;
  std::function<void(const QString& text)> InsertFromUser;
  std::function<void()> UndoStep;
  std::function<void()> RedoStep;
  // Whether the separator at a position only divides a long line shown in pieces.
  std::function<bool(qint64 position)> IsPieceBreak;
  // Whether the line separator at a position joins two lines of the text into one block, and
  // whether the view's lines are joined at all.
  std::function<bool(qint64 position)> IsJoin;
  std::function<bool()> HasJoins;
  // Takes a key pressed while the view cannot edit yet; true when it was taken.
  std::function<bool(const QKeyEvent& event)> HoldKey;

  bool ShowInvisibles = true;
  bool CheckSpelling = true;
  bool SmartQuotes = false;

  // The gutter's walk.
  QTextBlock FirstVisibleBlock() const { return firstVisibleBlock(); }
  QRectF BlockGeometry(const QTextBlock& block) const {
    return blockBoundingGeometry(block).translated(contentOffset());
  }

  // A long text's document, filled away from the view: QPlainTextEdit gives every line of its
  // document a layout object each time it sets its layout's width, and it sets it whenever it
  // takes a document whose layout it leads. PrimeLayout gives an empty document's layout a hidden
  // view as its lead, which sets this view's width and wrap; TakeDocument then shows it filled
  // with no line laid out but those shown. From then on the width and the wrap are set through
  // the hidden view as well, on a resize and in SetLineWrap.
  // A document whose lines are joined keeps each block's count of lines set, as its layout will
  // have them unwrapped: the scroll bar then spans every line before any is laid out.
  void PrimeLayout(QTextDocument* empty);
  void TakeDocument(QTextDocument* document);
  // Gives each block holding line separators its count of lines, while none is laid out.
  static void CountJoinedLines(QTextDocument* document);
  // setLineWrapMode, also for a taken document.
  void SetLineWrap(LineWrapMode mode);

  // Scrolls the caret into view as ensureCursorVisible does, then keeps its whole row inside the
  // viewport with a margin (KeepCaretRowInView).
  void ShowCaret();

  // The mark drawn over a character when invisibles are shown; null when it has none.
  static QChar InvisibleMark(QChar unit);
  // That mark as drawn: the first of its forms the view's font has; null when it has none. A
  // line feed stands for the mark at each line's end.
  QChar DrawnMark(QChar unit) const;
  // The first candidate the font has a glyph for; the last one when it has none of them.
  static QChar FirstInFont(std::initializer_list<char16_t> candidates, const QFont& font);

 bool OwnsEditCommand(const QString& name) const override;
  bool HandleEditCommand(const QString& name) override;
  bool EditCommandEnabled(const QString& name) const override;

 public Q_SLOTS:
  void undo();
  void redo();

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Qt scrolls the caret's line into view with no margin and by its ink, ascent and descent, while
  // the layout gives each line that height rounded up to whole pixels, and it counts the top
  // line's offset from the ink of the line above: with a font whose ink height falls well short of
  // a whole pixel, the row ends flush with the frame or below it. This scrolls by whole rows until the caret's row, as laid out, stands
  // inside the viewport with the document's margin above and below it, where the text goes on
  // that far. A row Qt left wholly out of view stays so: that was no caret move of Qt's.
  void KeepCaretRowInView();
  // The caret's row as laid out, in the viewport's coordinates; empty without a layout.
  QRectF CaretRow() const;

  // Lays the document's lines out afresh at a width and wrap, through the hidden view.
  // An empty document being primed has no lines to count: its fill counts them, and a count
  // kept now would outlive the text it was made for.
  void LayOutAt(QTextDocument* document, int width, LineWrapMode wrap, bool countJoined = true) const;
  // The line of the text around a position of a block of joined lines: its start, and its end
  // past the break that ends it, as a triple click selects a block.
  std::pair<int, int> JoinedLineAround(int position) const;
  // A triple click selects a block; in a block of joined lines it selects the line instead,
  // and a drag after it goes on by lines.
  bool SelectsJoinedLines() const { return HasJoins && HasJoins() && IsJoin; }
  void SelectJoinedLinesTo(int position);
  // A line separator put over a selection that a join begins or ends would read as that join,
  // not as a character of its own: the selection goes first, as an edit of its own.
  void TakeSelectionBeforeSeparator();

  // The document primed last, with the width and wrap it was laid out at, and the document taken
  // last with its width.
  QPointer<QTextDocument> mPrimed;
  int mPrimedAt = -1;
  LineWrapMode mPrimedWrap = NoWrap;
  QPointer<QTextDocument> mTaken;
  int mTakenAt = -1;
  // The last double click, for the triple click after it, and the line a triple click selected
  // while its button is held.
  QElapsedTimer mDoubleClicked;
  QPointF mDoubleClickedAt;
  std::optional<std::pair<int, int>> mTripleLine;
  mutable QFont mMarkFont;
  mutable QHash<char16_t, QChar> mDrawnMarks;
};
