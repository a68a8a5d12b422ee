#include "sqlite/SQLFilterMatch.h"

#include <sqlite3.h>

#include <cstring>
#include <string>

namespace SQLDatabaseTasks {

namespace {

inline unsigned char Fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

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

// needle is folded already.
bool ContainsFolded(const unsigned char* hay, size_t hayLength, const unsigned char* needle,
                    size_t needleLength) {
  if (needleLength == 0) return true;
  if (needleLength > hayLength) return false;
  const unsigned char first = needle[0];
  const size_t last = hayLength - needleLength;
  const size_t end = Continues(first) ? 0 : last;
  for (size_t i = 0; i <= end; ++i) {
    if (Fold(hay[i]) != first) continue;
    size_t k = 1;
    while (k < needleLength && Fold(hay[i + k]) == needle[k]) ++k;
    if (k == needleLength) return true;
  }
  return false;
}

void DeleteFolded(void* folded) { delete static_cast<std::string*>(folded); }

template <bool MatchCase>
void Contains(sqlite3_context* context, int, sqlite3_value** arguments) {
  const int type = sqlite3_value_type(arguments[0]);
  if (type == SQLITE_NULL || type == SQLITE_BLOB || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
    sqlite3_result_int(context, 0);
    return;
  }
  const auto* needle = sqlite3_value_text(arguments[1]);
  const auto needleLength = size_t(sqlite3_value_bytes(arguments[1]));
  const auto* hay = sqlite3_value_text(arguments[0]);
  const auto hayLength = size_t(sqlite3_value_bytes(arguments[0]));
  if ((!needle && needleLength) || (!hay && hayLength)) {
    sqlite3_result_error_nomem(context);
    return;
  }
  if constexpr (MatchCase) {
    sqlite3_result_int(context, ContainsExact(hay, hayLength, needle, needleLength));
  } else {
    // The folded filter text is kept with the statement while its value stays bound.
    std::string local;
    const auto* folded = static_cast<const std::string*>(sqlite3_get_auxdata(context, 1));
    if (!folded) {
      local.assign(reinterpret_cast<const char*>(needle), needleLength);
      for (char& c : local) c = char(Fold((unsigned char)c));
      // SQLite may drop the copy at once; this call uses its own.
      sqlite3_set_auxdata(context, 1, new std::string(local), DeleteFolded);
      folded = &local;
    }
    sqlite3_result_int(context,
                       ContainsFolded(hay, hayLength,
                                      reinterpret_cast<const unsigned char*>(folded->data()),
                                      folded->size()));
  }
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
