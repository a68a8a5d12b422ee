#pragma once

#include <QByteArray>
#include <QtGlobal>

// What a JSON tree edit did to the source text, in terms a parsed tree of the old text can
// follow: one byte range replaced, and which values it added, removed or replaced. Offsets are
// those of the old text (without a byte-order mark); values are named by their first byte.
struct JSONSpliceNote {
  enum class Kind { Insert, Remove, Replace };
  Kind kind = Kind::Replace;
  qint64 start = 0;  // the bytes [start, end) of the old text became replacement
  qint64 end = 0;
  QByteArray replacement;
  // Insert: the container that gets one more entry at its end. Remove and Replace: the container
  // holding the entry, or -1 when the root value itself is replaced.
  qint64 container = -1;
  // Remove and Replace: the value taken out, from its first byte to one past its last.
  qint64 valueStart = -1;
  qint64 valueEnd = -1;
  // Insert: the scan's entry count and the end of its last value (the tree must agree).
  qint64 count = 0;
  qint64 lastEnd = 0;
  // The replacement parses on its own as wrapOpen + replacement + wrapClose; its values are the
  // nodes from firstNode on.
  QByteArray wrapOpen;
  QByteArray wrapClose;
  quint32 firstNode = 1;
};
