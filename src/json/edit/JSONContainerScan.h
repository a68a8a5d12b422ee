#pragma once

#include "json/edit/JSONEntrySpan.h"

#include <optional>

// What one pass over a JSON object or array found.
struct JSONContainerScan {
  qint64 first = 0;    // first byte after the opening bracket that is not white space
  qint64 lastEnd = 0;  // end of the last entry's value; 0 when there are no entries
  qint64 count = 0;
  std::optional<JSONEntrySpan> match;
  bool duplicateKey = false;
};
