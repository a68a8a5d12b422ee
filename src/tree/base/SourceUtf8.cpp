#include "tree/base/SourceUtf8.h"
#include "core/ThreadShares.h"
#include <QThread>
#include <simdjson.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace SourceUtf8 {

size_t FirstInvalid(const char* data, size_t length) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < length) {
    // ASCII eight bytes at a time.
    while (length - i >= 8) {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= length) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Shortest forms only, no surrogates, nothing past U+10FFFF.
    size_t n;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return i;
    }
    if (length - i < n || p[i + 1] < low || p[i + 1] > high) return i;
    for (size_t k = 2; k < n; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return i;
    i += n;
  }
  return length;
}

// Where the first piece of the text that simdjson's check refuses begins (length when none
// is), a large text in pieces at once: cut before a byte that starts a character, valid pieces
// make a valid whole and a valid whole gives valid pieces, and the pieces before a refused one
// end with whole characters.
static size_t RefusedPieceAt(const char* data, size_t length) {
  constexpr size_t kPiece = size_t(16) << 20;
  const size_t pieces = std::min<size_t>(size_t(std::clamp(QThread::idealThreadCount(), 1, 8)), length / kPiece);
  if (pieces < 2) return simdjson::validate_utf8(data, length) ? length : 0;
  std::vector<size_t> cuts{0};
  for (size_t k = 1; k < pieces; ++k) {
    size_t at = length / pieces * k;
    // At most three bytes carry on a character; a longer run is refused by the piece after it.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(data[at]) & 0xC0) == 0x80; ++back) --at;
    cuts.push_back(at);
  }
  cuts.push_back(length);
  std::vector<char> valid(pieces, 0);
  ThreadShares::Run(static_cast<int>(pieces), [&](int share) {
    const auto k = static_cast<size_t>(share);
    valid[k] = simdjson::validate_utf8(data + cuts[k], cuts[k + 1] - cuts[k]);
  });
  const auto refused = std::find(valid.begin(), valid.end(), char(0));
  return refused == valid.end() ? length : cuts[static_cast<size_t>(refused - valid.begin())];
}

size_t InvalidAt(const char* data, size_t length) {
  const size_t from = RefusedPieceAt(data, length);
  if (from == length) return length;
  return from + FirstInvalid(data + from, length - from);
}

bool Valid(const char* data, size_t length) { return RefusedPieceAt(data, length) == length; }

}  // namespace SourceUtf8
