#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

#include "text/editor/TextEditHistory.h"
#include "text/editor/TextLineIndex.h"
#include "text/editor/TextViewPieces.h"

// The text editor's document without its view: the kept text, its character count and line
// index, the pieces the view cuts its long lines into, and the undo history, kept in step edit
// by edit. The view shows the kept text with stand-ins and separators of its own between pieces;
// this class maps positions across them and turns a change the view reports into an edit of the
// kept text. The window applies each edit to its view and keeps the pieces as it does.
class TextEditorDocument {
 public:
  const QString& Text() const { return mText; }
  // Code points of the kept text.
  qint64 Characters() const { return mCharacters; }
  const TextLineIndex& LineIndex() const { return mLineIndex; }
  const TextEditHistory& History() const { return mHistory; }
  const TextViewPieces& Pieces() const { return mPieces; }
  TextViewPieces& Pieces() { return mPieces; }

  // ---- changes of the kept text ----
  // A new document, in two steps, so the caller can start work between them that needs only
  // the text: the new text, which cannot be undone, the counts still the old text's; then its counts.
  void ResetText(const QString& text);
  void CountText();
  // The whole text becomes text as one named step; false, and nothing changes, when it already is.
  bool ReplaceAll(const QString& text, const QString& name, qint64 selectionStart, qint64 selectionLength);
  // Text the user pastes or drops over [start, start + length), line breaks made LF, as one
  // "Paste" step; none when it changes nothing.
  std::optional<TextEdit> Paste(qint64 start, qint64 length, QStringView text);
  // An edit the user typed into the view; coalesces with the typing before it.
  void Type(const TextEdit& edit, qint64 caret);
  // Reverts the last step, or applies the next again; the edit as applied and the step.
  struct HistoryMove {
    TextEdit applied;
    TextEditHistory::Step step;
  };
  std::optional<HistoryMove> Undo();
  std::optional<HistoryMove> Redo();
  // The text half of an edit: the kept text, its character count and its line index.
  void Apply(const TextEdit& edit);

  // ---- the history's saved point ----
  void MarkClean() { mHistory.MarkClean(); }
  void LoseClean() { mHistory.LoseClean(); }
  bool IsAtClean() const { return mHistory.IsAtClean(); }
  void BreakCoalescing() { mHistory.BreakCoalescing(); }

  // ---- find ----
  // Case-insensitive, as the find bar searches. The matches Find Next steps through, each after
  // the one before.
  qint64 CountMatches(const QString& search) const;
  // The first match at or after from, else the first in the text; -1 when none.
  qint64 FindFrom(const QString& search, qint64 from) const;
  // The last match starting before before, else the last in the text; -1 when none.
  qint64 FindBefore(const QString& search, qint64 before) const;

  // ---- the view ----
  // What a change the view reports comes to: the view's [viewFrom, viewTo) became
  // edit.inserted, edit.removed being the kept units behind it.
  struct ViewChange {
    TextEdit edit;
    qint64 viewFrom = 0;
    qint64 viewTo = 0;
  };
  // The view's [position, position + taken) now reads now, its block breaks as line feeds and
  // its joins as line separators.
  // Re-laid-out or re-formatted ranges come back unchanged: only what really differs is an
  // edit, so the kept characters behind a stand-in survive. The pieces follow the change (a
  // separator in the changed range goes with it); the kept text does not: the caller types the
  // edit. None when the range does not lie in the view as the kept text makes it.
  std::optional<ViewChange> ViewChanged(qint64 position, qint64 taken, QStringView now);

  qint64 ViewLength() const { return mText.size() + mPieces.Count(); }
  // The view's text as the kept text and its pieces make it, a separator read as a line feed,
  // a join as the line separator it is.
  QString ViewSlice(qint64 from, qint64 length) const;
  // The kept units behind the view's [from, from + length).
  QString KeptSlice(qint64 from, qint64 length) const;
  // The view's text for the whole kept text, cut afresh; the pieces become its cuts and, when
  // join says so, its joins (not shown in the text returned: Pieces().Joins() says where).
  QString LayOutView(bool join = false);
  // The view's text for kept [from, to), cut into pieces; the cuts' offsets in it go to breaks.
  QString ViewTextOf(qint64 from, qint64 to, QList<qint64>& breaks) const;
  // Code points of kept [start, start + length), clamped to the text.
  qint64 CharactersIn(qint64 start, qint64 length) const;

  // A private copy of the kept text, made elsewhere while the text was shared, takes its place;
  // the caller vouches that the text has not changed since.
  void AdoptCopy(QString copy);

 private:
  QString mText;
  qint64 mCharacters = 0;
  TextLineIndex mLineIndex;
  TextViewPieces mPieces;
  TextEditHistory mHistory;
};
