/*
 * Keeps the text, its undo history, character count and line index in step, and maps between the
 * text and the view, where extra separators and joins are shown. Paste, Type, Undo and Redo pass
 * through Apply, which updates the count and index incrementally. ViewChanged turns a change seen
 * in the view into an edit of the kept text without applying it.
 */
#include "text/editor/TextEditorDocument.h"

#include <algorithm>

#include "text/TextCounting.h"
#include "text/editor/TextCaselessSearch.h"
#include "text/editor/TextEditorFormat.h"

// Old steps hold positions in the old text, so they go. The count and line index stay stale until
// CountText runs.
void TextEditorDocument::ResetText(const QString& text) {
  mText = text;
  mHistory.Clear();
}

void TextEditorDocument::CountText() {
  mCharacters = TextCounting::CharacterCount(mText);
  mLineIndex.Rebuild(mText);
}

// Records the swap as one edit at 0 holding both texts in full. Equal text returns false and
// leaves the redo steps alone.
bool TextEditorDocument::ReplaceAll(const QString& text, const QString& name, qint64 selectionStart,
                                    qint64 selectionLength) {
  if (text == mText) return false;
  mHistory.BreakCoalescing();
  mHistory.RecordNamed(TextEdit{0, mText, text}, name, selectionStart, selectionLength);
  mText = text;
  mCharacters = TextCounting::CharacterCount(mText);
  mLineIndex.Rebuild(mText);
  return true;
}

std::optional<TextEdit> TextEditorDocument::Paste(qint64 start, qint64 length, QStringView text) {
  start = std::clamp<qint64>(start, 0, mText.size());
  // Uses the clamped start: in a text of 10 units, start 12 and length 5 become 10 and 0, a plain
  // insertion at the end.
  length = std::clamp<qint64>(length, 0, mText.size() - start);
  TextEdit edit{start, mText.mid(start, length), TextEditorFormat::NormalizeLineBreaks(text)};
  if (edit.removed.isEmpty() && edit.inserted.isEmpty()) return std::nullopt;
  mHistory.RecordNamed(edit, QStringLiteral("Paste"), start, length);
  Apply(edit);
  return edit;
}

void TextEditorDocument::Type(const TextEdit& edit, qint64 caret) {
  // Recording an empty edit would drop the redo steps for nothing.
  if (edit.removed.isEmpty() && edit.inserted.isEmpty()) return;
  mHistory.RecordTyping(edit, caret, 0);
  Apply(edit);
}

std::optional<TextEditorDocument::HistoryMove> TextEditorDocument::Undo() {
  if (!mHistory.CanUndo()) return std::nullopt;
  HistoryMove move{TextEdit{}, mHistory.TakeUndo()};
  // The inverse swaps the two texts: a step that inserted "ab" at 5 is undone by removing "ab" at
  // 5.
  move.applied = TextEdit{move.step.edit.position, move.step.edit.inserted, move.step.edit.removed};
  Apply(move.applied);
  return move;
}

std::optional<TextEditorDocument::HistoryMove> TextEditorDocument::Redo() {
  if (!mHistory.CanRedo()) return std::nullopt;
  HistoryMove move{TextEdit{}, mHistory.TakeRedo()};
  move.applied = move.step.edit;
  Apply(move.applied);
  return move;
}

void TextEditorDocument::Apply(const TextEdit& edit) {
  // The count changes by the units in and out, corrected by the surrogate pairs the edit broke
  // or made at its edges.
  const qint64 pairsBefore = TextCounting::SurrogatePairsAround(mText, edit.position, edit.removed.size());
  mText.replace(edit.position, edit.removed.size(), edit.inserted);
  // Replacing a lone surrogate pair by "a" adds 1 - 2 + 1 - 0 = 0: one character before, one
  // after.
  mCharacters += edit.inserted.size() - edit.removed.size() + pairsBefore -
                 TextCounting::SurrogatePairsAround(mText, edit.position, edit.inserted.size());
  // The index gets the text after the edit, together with the length that was removed from the old
  // one.
  mLineIndex.ApplyEdit(mText, edit.position, edit.removed.size(), edit.inserted.size());
}

// Compares the old view text with the new and narrows the change to its differing middle. The
// pieces move on here but mText does not, so the returned edit must be applied before positions
// are mapped again.
std::optional<TextEditorDocument::ViewChange> TextEditorDocument::ViewChanged(qint64 position, qint64 taken,
                                                                              QStringView now) {
  if (position < 0 || taken < 0 || position + taken > ViewLength()) return std::nullopt;
  const QString before = ViewSlice(position, taken);
  qsizetype prefix = 0;
  while (prefix < before.size() && prefix < now.size() && before[prefix] == now[prefix]) ++prefix;
  qsizetype suffix = 0;
  // The suffix may not reach into the prefix: "aa" becoming "aaa" has prefix 2 and suffix 0, an
  // insertion of one "a".
  while (suffix < before.size() - prefix && suffix < now.size() - prefix &&
         before[before.size() - 1 - suffix] == now[now.size() - 1 - suffix])
    ++suffix;
  // The differing view range in the kept text; separators of pieces in it went with it.
  ViewChange change;
  // At position 10, "abcd" becoming "abXd" has prefix 2 and suffix 1, so view range 12 to 13 is
  // replaced by "X".
  change.viewFrom = position + prefix;
  change.viewTo = position + before.size() - suffix;
  const qint64 keptFrom = mPieces.ToKept(change.viewFrom);
  const qint64 keptTo = mPieces.ToKept(change.viewTo);
  change.edit = TextEdit{keptFrom, mText.mid(keptFrom, keptTo - keptFrom),
                         now.mid(prefix, now.size() - prefix - suffix).toString()};
  // Must follow both ToKept calls, which need the mapping from before the change.
  mPieces.Replace(change.viewFrom, change.viewTo, change.edit.inserted.size());
  return change;
}

QString TextEditorDocument::ViewSlice(qint64 from, qint64 length) const {
  const qint64 keptFrom = mPieces.ToKept(from);
  QString slice = TextEditorFormat::ForView(QStringView(mText).mid(keptFrom, mPieces.ToKept(from + length) - keptFrom));
  const auto& breaks = mPieces.Breaks();
  // Breaks are view positions in ascending order, so each insertion shifts the rest into place:
  // from 10 with length 6, breaks 12 and 15 go in at 2 and 5, turning 4 kept units into 6.
  for (auto it = std::lower_bound(breaks.cbegin(), breaks.cend(), from); it != breaks.cend() && *it < from + length; ++it)
    slice.insert(*it - from, QLatin1Char('\n'));
  // Comes after the separators, because joins are view positions as well.
  TextViewPieces::ShowJoins(slice, from, mPieces.Joins());
  return slice;
}

// Maps both ends, so the result has no view separators and can be shorter than length.
QString TextEditorDocument::KeptSlice(qint64 from, qint64 length) const {
  const qint64 keptFrom = mPieces.ToKept(from);
  return mText.mid(keptFrom, mPieces.ToKept(from + length) - keptFrom);
}

QString TextEditorDocument::LayOutView(bool join) {
  QList<qint64> breaks;
  QString shown = TextViewPieces::Split(TextEditorFormat::ForView(mText), breaks);
  // The joins are looked for in the text already split, so their positions count the separators.
  mPieces.Reset(std::move(breaks), join ? TextViewPieces::JoinLines(shown) : QList<qint64>());
  return shown;
}

QString TextEditorDocument::ViewTextOf(qint64 from, qint64 to, QList<qint64>& breaks) const {
  return TextViewPieces::Split(TextEditorFormat::ForView(QStringView(mText).mid(from, to - from)), breaks);
}

qint64 TextEditorDocument::CharactersIn(qint64 start, qint64 length) const {
  const qint64 size = mText.size();
  if (length <= 0) return 0;
  const qint64 from = std::clamp<qint64>(start, 0, size);
  return TextCounting::CharacterCount(QStringView(mText).mid(from, std::min<qint64>(length, size - from)));
}

void TextEditorDocument::AdoptCopy(QString copy) {
  // Just the length is compared. The copy must hold the same text, since history, count, index and
  // pieces are kept.
  if (copy.size() == mText.size()) mText = std::move(copy);
}

qint64 TextEditorDocument::CountMatches(const QString& search) const {
  return TextCaselessSearch(search).CountIn(mText);
}

qint64 TextEditorDocument::FindFrom(const QString& search, qint64 from) const {
  const TextCaselessSearch caseless(search);
  qsizetype found = caseless.IndexIn(mText, from);
  // Past the end it goes on from the start, up to the first start already searched; a negative
  // from counts from the end, as Qt's does, so the wrap searches it all.
  const qint64 searched = from < 0 ? mText.size() : std::min<qint64>(from + search.size() - 1, mText.size());
  // With from 10 and a search of 3 units, the first 12 units are searched, which allows starts up
  // to 9.
  if (found < 0) found = caseless.IndexIn(QStringView(mText).left(searched), 0);
  return found;
}

qint64 TextEditorDocument::FindBefore(const QString& search, qint64 before) const {
  const TextCaselessSearch caseless(search);
  // The match must start before the given position; at 0 there is none, and the search goes
  // straight to the wrap.
  qsizetype found = before > 0 ? caseless.LastIndexIn(mText, before - 1) : -1;
  // The wrap covers the whole text, so a sole match starting at before is found again.
  if (found < 0) found = caseless.LastIndexIn(mText, mText.size() - 1);
  return found;
}
