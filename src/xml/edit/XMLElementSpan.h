#pragma once

#include <QtGlobal>

#include <optional>

// Byte offsets of one element in UTF-8 XML source text. For an empty-element tag contentStart,
// contentEnd and finish are the same offset.
struct XMLElementSpan {
  std::optional<qint64> open;
  std::optional<qint64> contentStart;
  std::optional<qint64> contentEnd;
  std::optional<qint64> finish;
};
