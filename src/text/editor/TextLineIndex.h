#pragma once

#include <QList>
#include <QStringView>

// Where each line of a text begins, in UTF-16 offsets. A line ends at LF, at a CR not followed
// by LF, or at a CR LF pair; nothing else ends one. Entry 0 is always 0; a text ending with a
// break has a last entry equal to its length. Kept up to date edit by edit, so a keystroke in a
// long text costs a splice, not a rescan.
class TextLineIndex {
 public:
  TextLineIndex();

  // From the whole text.
  void Rebuild(QStringView text);
  // After [position, position + removed) of the old text became added units of text (the text
  // as it is now). Equal to Rebuild(text) for any edit.
  void ApplyEdit(QStringView text, qint64 position, qint64 removed, qint64 added);

  const QList<qint64>& Starts() const { return mStarts; }
  qint64 LineCount() const { return mStarts.size(); }
  qint64 LineStart(qint64 lineIndex) const { return mStarts.value(lineIndex, 0); }
  // The 0-based line holding position: a break belongs to the line it ends; positions at or
  // past the end to the last line; negative positions to line 0.
  qint64 LineIndexForCharIndex(qint64 position) const;

  // The breaks' rule over text[from, to), appending the start after each break to starts; a
  // CR at to - 1 looks at text[to].
  static void ScanStarts(QStringView text, qint64 from, qint64 to, QList<qint64>& starts);

 private:
  QList<qint64> mStarts;
};
