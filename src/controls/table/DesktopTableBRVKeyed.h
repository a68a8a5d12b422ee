#pragma once

#include <optional>

#include "controls/table/DesktopTableBRV.h"
#include "core/Dictionary.h"

// The table's settings kept by key, each missing until first set.
struct DesktopTableBRV::Keyed {
  // Points of a column's cell pictures by column identifier.
  std::optional<Dictionary> CellPictureSizes;
  // The column minimums the table set itself, by column key: one that differs was set by someone else.
  std::optional<Dictionary> DefaultColumnMinimums;
  // What a source list changed of the table's look, to be given back when it ends.
  std::optional<Dictionary> SourceListPreviousAppearance;
  // Whether a column sorts by its cells' sort values, by column key.
  std::optional<Dictionary> SortValueColumns;
};
