#pragma once

#include <QtGlobal>

// Byte spans of one entry of a JSON object or array in its source text. Offsets are 0-based,
// ends exclusive; an array item has keyEnd == entryStart == valueStart.
struct JSONEntrySpan {
  qint64 entryStart = 0;
  qint64 keyEnd = 0;
  qint64 valueStart = 0;
  qint64 valueEnd = 0;
  qint64 commaBefore = -1;
  qint64 commaAfter = -1;

  bool operator==(const JSONEntrySpan&) const = default;
};
