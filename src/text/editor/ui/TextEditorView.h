#pragma once

#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>

#include <functional>
#include <initializer_list>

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
  void PrimeLayout(QTextDocument* empty);
  void TakeDocument(QTextDocument* document);
  // setLineWrapMode, also for a taken document.
  void SetLineWrap(LineWrapMode mode);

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
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Lays the document's lines out afresh at a width and wrap, through the hidden view.
  void LayOutAt(QTextDocument* document, int width, LineWrapMode wrap) const;

  // The document primed last, with the width and wrap it was laid out at, and the document taken
  // last with its width.
  QPointer<QTextDocument> mPrimed;
  int mPrimedAt = -1;
  LineWrapMode mPrimedWrap = NoWrap;
  QPointer<QTextDocument> mTaken;
  int mTakenAt = -1;
  mutable QFont mMarkFont;
  mutable QHash<char16_t, QChar> mDrawnMarks;
};
