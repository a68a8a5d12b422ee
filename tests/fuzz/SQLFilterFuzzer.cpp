// The record filter's two SQL functions against what they stand for, for every storage class of
// value: instr over the value's text; and without Match case a search of the case-folded needle
// in the case-folded text (Unicode simple folding per character, other bytes as they stand) from
// one of its characters, which for ASCII text is instr over lower() of both sides.
#include "FuzzSupport.h"

#include "sqlite/SQLFilterMatch.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kName = "sqlfilter";

sqlite3* Database() {
  static sqlite3* db = [] {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SQLDatabaseTasks::RegisterFilterMatch(handle);
    return handle;
  }();
  return db;
}

// The reference folding, kept apart from the one under test: a character is the shortest run of
// bytes that Qt reads as one code point and writes back the same.
struct FoldedText {
  QByteArray bytes;
  QList<qsizetype> starts;  // where each character's folded form begins
};

FoldedText Folded(const QByteArray& text) {
  FoldedText folded;
  for (qsizetype i = 0; i < text.size();) {
    folded.starts.append(folded.bytes.size());
    qsizetype length = 1;
    bool found = false;
    char32_t code = 0;
    for (; length <= 4 && i + length <= text.size(); ++length) {
      const QByteArray piece = text.mid(i, length);
      const QString decoded = QString::fromUtf8(piece);
      const QList<uint> points = decoded.toUcs4();
      if (points.size() == 1 && decoded.toUtf8() == piece) {
        code = char32_t(points.first());
        found = true;
        break;
      }
    }
    if (!found) {
      folded.bytes.append(text.at(i));
      ++i;
      continue;
    }
    const char32_t fold = QChar::toCaseFolded(code);
    folded.bytes.append(QString::fromUcs4(&fold, 1).toUtf8());
    i += length;
  }
  return folded;
}

bool FoldedContains(const QByteArray& hay, const QByteArray& needle) {
  const QByteArray wanted = Folded(needle).bytes;
  if (wanted.isEmpty()) return true;
  const FoldedText text = Folded(hay);
  for (const qsizetype start : text.starts)
    if (text.bytes.mid(start, wanted.size()) == wanted) return true;
  return false;
}

bool IsAscii(const QByteArray& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned kind = FuzzSupport::Choice(data, size, 5);
  // The first NUL splits the value from the text looked for.
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t valueSize = split ? size_t(split - data) : size;
  const char* value = reinterpret_cast<const char*>(data);
  const char* needle = split ? reinterpret_cast<const char*>(split + 1) : "";
  const int needleSize = split ? int(size - valueSize - 1) : 0;

  static sqlite3_stmt* statement = [] {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(Database(),
                       "SELECT norvalk_contains_case(?1, ?2), instr(CAST(?1 AS TEXT), ?2) > 0, "
                       "norvalk_contains(?1, ?2), instr(lower(CAST(?1 AS TEXT)), lower(?2)) > 0, typeof(?1), "
                       "CAST(?1 AS TEXT)",
                       -1, &s, nullptr);
    return s;
  }();
  FUZZ_CHECK(statement, kName, QStringLiteral("the statement does not prepare"));
  sqlite3_reset(statement);
  switch (kind) {
    case 0: sqlite3_bind_text(statement, 1, value, int(valueSize), SQLITE_TRANSIENT); break;
    case 1: sqlite3_bind_blob(statement, 1, value, int(valueSize), SQLITE_TRANSIENT); break;
    case 2: {
      qint64 integer = 0;
      std::memcpy(&integer, value, std::min(valueSize, sizeof integer));
      sqlite3_bind_int64(statement, 1, integer);
      break;
    }
    case 3: {
      double real = 0;
      std::memcpy(&real, value, std::min(valueSize, sizeof real));
      sqlite3_bind_double(statement, 1, real);
      break;
    }
    default: sqlite3_bind_null(statement, 1); break;
  }
  sqlite3_bind_text(statement, 2, needle, needleSize, SQLITE_TRANSIENT);
  FUZZ_CHECK(sqlite3_step(statement) == SQLITE_ROW, kName, QStringLiteral("the statement gives no row"));
  const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 4)));
  const bool counted = type != QLatin1String("null") && type != QLatin1String("blob");
  const auto answer = [&](int column) { return sqlite3_column_type(statement, column) == SQLITE_NULL ? -1 : sqlite3_column_int(statement, column); };
  const int exact = answer(0);
  const int folded = answer(2);
  FUZZ_CHECK(exact == 0 || exact == 1, kName, QStringLiteral("the exact match answers %1").arg(exact));
  FUZZ_CHECK(folded == 0 || folded == 1, kName, QStringLiteral("the folded match answers %1").arg(folded));
  if (counted) {
    FUZZ_CHECK(exact == answer(1), kName, QStringLiteral("the exact match differs from instr for a %1").arg(type));
    const QByteArray text(reinterpret_cast<const char*>(sqlite3_column_text(statement, 5)), sqlite3_column_bytes(statement, 5));
    const QByteArray wanted(needle, needleSize);
    FUZZ_CHECK(folded == int(FoldedContains(text, wanted)), kName,
               QStringLiteral("the folded match differs from a search of the folded text for a %1").arg(type));
    if (IsAscii(text) && IsAscii(wanted))
      FUZZ_CHECK(folded == answer(3), kName, QStringLiteral("the folded match differs from instr(lower()) for a %1").arg(type));
  } else {
    FUZZ_CHECK(exact == 0 && folded == 0, kName, QStringLiteral("a %1 matched").arg(type));
  }
  sqlite3_reset(statement);
  return 0;
}
