#include "sqlite/SQLFilterMatch.h"

#include <sqlite3.h>

#include <QChar>

#include <array>
#include <cstring>
#include <string>

namespace SQLDatabaseTasks {

namespace {

inline bool Continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// instr() tries the first byte and then only bytes that start a UTF-8 character; a needle that
// starts with a continuation byte can therefore only match at the start.
bool ContainsExact(const unsigned char* hay, size_t hayLength, const unsigned char* needle,
                   size_t needleLength) {
  if (needleLength == 0) return true;
  if (needleLength > hayLength) return false;
  if (Continues(needle[0])) return std::memcmp(hay, needle, needleLength) == 0;
  return memmem(hay, hayLength, needle, needleLength) != nullptr;
}

// One character of a text with its letter case folded (Unicode simple case folding), as UTF-8.
// A byte that does not begin a well-formed UTF-8 character stands for itself.
struct FoldedCharacter {
  unsigned char bytes[4];
  unsigned char size;      // bytes written
  unsigned char consumed;  // bytes read
};

constexpr auto kAsciiFolds = [] {
  std::array<unsigned char, 128> table{};
  for (int c = 0; c < 128; ++c) table[size_t(c)] = (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : (unsigned char)c;
  return table;
}();

// The code point of the well-formed character at text (no overlong forms, surrogates or values
// past U+10FFFF), with its length; 0 for a length when there is none.
inline char32_t Decode(const unsigned char* text, size_t left, unsigned& length) {
  const unsigned char lead = text[0];
  length = 0;
  char32_t code = 0;
  unsigned size = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (left < size) return 0;
  for (unsigned k = 1; k < size; ++k) {
    if (!Continues(text[k])) return 0;
    code = (code << 6) | (text[k] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  length = size;
  return code;
}

inline FoldedCharacter FoldAt(const unsigned char* text, size_t left) {
  FoldedCharacter folded{};
  if (text[0] < 0x80) {
    folded.bytes[0] = kAsciiFolds[text[0]];
    folded.size = folded.consumed = 1;
    return folded;
  }
  unsigned length = 0;
  const char32_t code = Decode(text, left, length);
  if (length == 0) {
    folded.bytes[0] = text[0];
    folded.size = folded.consumed = 1;
    return folded;
  }
  folded.consumed = (unsigned char)length;
  const char32_t fold = QChar::toCaseFolded(code);
  if (fold < 0x80) {
    folded.bytes[0] = (unsigned char)fold;
    folded.size = 1;
  } else if (fold < 0x800) {
    folded.bytes[0] = (unsigned char)(0xC0 | (fold >> 6));
    folded.bytes[1] = (unsigned char)(0x80 | (fold & 0x3F));
    folded.size = 2;
  } else if (fold < 0x10000) {
    folded.bytes[0] = (unsigned char)(0xE0 | (fold >> 12));
    folded.bytes[1] = (unsigned char)(0x80 | ((fold >> 6) & 0x3F));
    folded.bytes[2] = (unsigned char)(0x80 | (fold & 0x3F));
    folded.size = 3;
  } else {
    folded.bytes[0] = (unsigned char)(0xF0 | (fold >> 18));
    folded.bytes[1] = (unsigned char)(0x80 | ((fold >> 12) & 0x3F));
    folded.bytes[2] = (unsigned char)(0x80 | ((fold >> 6) & 0x3F));
    folded.bytes[3] = (unsigned char)(0x80 | (fold & 0x3F));
    folded.size = 4;
  }
  return folded;
}

std::string FoldText(const unsigned char* text, size_t length) {
  std::string folded;
  folded.reserve(length);
  for (size_t i = 0; i < length;) {
    const FoldedCharacter c = FoldAt(text + i, length - i);
    folded.append(reinterpret_cast<const char*>(c.bytes), c.size);
    i += c.consumed;
  }
  return folded;
}

// Whether the folded hay, read from a character at i, begins with the folded needle (which may
// end inside the hay's last compared character).
inline bool FoldedMatchAt(const unsigned char* hay, size_t hayLength, size_t i, const unsigned char* needle,
                          size_t needleLength) {
  size_t k = 0;
  while (k < needleLength) {
    if (i >= hayLength) return false;
    const unsigned char b = hay[i];
    if (b < 0x80) {
      if (kAsciiFolds[b] != needle[k]) return false;
      ++i, ++k;
      continue;
    }
    const FoldedCharacter c = FoldAt(hay + i, hayLength - i);
    for (unsigned n = 0; n < c.size && k < needleLength; ++n, ++k)
      if (c.bytes[n] != needle[k]) return false;
    i += c.consumed;
  }
  return true;
}

// needle is folded already. A match starts at a character of the hay, as with instr; the hay is
// read in place, and its ASCII bytes, the common case, take one table look-up each.
bool ContainsFolded(const unsigned char* hay, size_t hayLength, const unsigned char* needle,
                    size_t needleLength) {
  if (needleLength == 0) return true;
  const unsigned char first = needle[0];
  for (size_t i = 0; i < hayLength;) {
    const unsigned char b = hay[i];
    if (b < 0x80) {
      if (kAsciiFolds[b] == first && FoldedMatchAt(hay, hayLength, i, needle, needleLength)) return true;
      ++i;
      continue;
    }
    const FoldedCharacter c = FoldAt(hay + i, hayLength - i);
    if (c.bytes[0] == first && FoldedMatchAt(hay, hayLength, i, needle, needleLength)) return true;
    i += c.consumed;
  }
  return false;
}

// Every byte of the text SQLite gives an INTEGER or REAL value: digits, sign, point, exponent,
// and the words of an infinity or NaN ("Inf", "-Inf", "NaN", spelt out or in capitals by some
// builds). A generous set: a byte here only means the value is read.
constexpr auto kNumberBytes = [] {
  std::array<bool, 256> table{};
  for (const char* c = "0123456789+-.eEInfinityINFINITYNaN"; *c; ++c) table[(unsigned char)*c] = true;
  return table;
}();

// The same bytes as the folded side of a comparison sees them.
constexpr auto kFoldedNumberBytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 128; ++c)
    if (kNumberBytes[size_t(c)]) table[kAsciiFolds[size_t(c)]] = true;
  return table;
}();

bool MayBeInNumberText(const unsigned char* needle, size_t length, const std::array<bool, 256>& bytes) {
  for (size_t i = 0; i < length; ++i)
    if (!bytes[needle[i]]) return false;
  return true;
}

// The filter text as every row of a statement compares it, kept while its value stays bound
// (SQLite drops it when the value changes, and keeps none for a NULL, which matches nothing).
struct Needle {
  std::string text;      // as it stands with Match case, else folded
  bool numbers = false;  // whether the text of a number can hold it
};

void DeleteNeedle(void* needle) { delete static_cast<Needle*>(needle); }

template <bool MatchCase>
void Contains(sqlite3_context* context, int, sqlite3_value** arguments) {
  const int type = sqlite3_value_type(arguments[0]);
  if (type == SQLITE_NULL || type == SQLITE_BLOB) {
    sqlite3_result_int(context, 0);
    return;
  }
  Needle local;
  const auto* needle = static_cast<const Needle*>(sqlite3_get_auxdata(context, 1));
  if (!needle) {
    if (sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
      sqlite3_result_int(context, 0);
      return;
    }
    const auto* text = sqlite3_value_text(arguments[1]);
    const auto length = size_t(sqlite3_value_bytes(arguments[1]));
    if (!text && length) {
      sqlite3_result_error_nomem(context);
      return;
    }
    if constexpr (MatchCase)
      local.text.assign(reinterpret_cast<const char*>(text), length);
    else
      local.text = FoldText(text, length);
    local.numbers = MayBeInNumberText(reinterpret_cast<const unsigned char*>(local.text.data()), local.text.size(),
                                      MatchCase ? kNumberBytes : kFoldedNumberBytes);
    // SQLite may drop the copy at once; this call uses its own.
    sqlite3_set_auxdata(context, 1, new Needle(local), DeleteNeedle);
    needle = &local;
  }
  // Most of a filter over all columns would otherwise go on writing numbers out as text that a
  // filter with a letter of another kind can never be found in.
  if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && !needle->numbers) {
    sqlite3_result_int(context, 0);
    return;
  }
  const auto* hay = sqlite3_value_text(arguments[0]);
  const auto hayLength = size_t(sqlite3_value_bytes(arguments[0]));
  if (!hay && hayLength) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const auto* wanted = reinterpret_cast<const unsigned char*>(needle->text.data());
  if constexpr (MatchCase)
    sqlite3_result_int(context, ContainsExact(hay, hayLength, wanted, needle->text.size()));
  else
    sqlite3_result_int(context, ContainsFolded(hay, hayLength, wanted, needle->text.size()));
}

}  // namespace

int RegisterFilterMatch(sqlite3* handle) {
  constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  int code = sqlite3_create_function_v2(handle, "norvalk_contains", 2, flags, nullptr,
                                        Contains<false>, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK)
    code = sqlite3_create_function_v2(handle, "norvalk_contains_case", 2, flags, nullptr,
                                      Contains<true>, nullptr, nullptr, nullptr);
  return code;
}

}  // namespace SQLDatabaseTasks
