// The CSV of the database window: each cell, as text or as stored bytes, and a line of them
// parse back under RFC 4180 to the values; an export's base name holds no separator, control
// or bidi-control character and keeps its limits.
#include "FuzzSupport.h"

#include "sqlite/SQLCSVFormat.h"

#include <QStringList>

namespace {

constexpr const char* kName = "csv";

// The cells of one CSV record (RFC 4180); false when it is not one record.
bool ParseRecord(const QByteArray& line, QList<QByteArray>& cells) {
  cells.clear();
  qsizetype i = 0;
  for (;;) {
    QByteArray cell;
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) return false;
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell += line[i++];
      }
    } else {
      while (i < line.size() && line[i] != ',') {
        if (line[i] == '"' || line[i] == '\r' || line[i] == '\n') return false;
        cell += line[i++];
      }
    }
    cells.append(cell);
    if (i == line.size()) return true;
    if (line[i] != ',') return false;
    ++i;
  }
}

bool Unsafe(char32_t c) {
  if (QChar::category(c) == QChar::Other_Control) return true;
  // Unicode's Bidi_Control characters.
  if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
    return true;
  return c == '/' || c == '\\' || c == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // Cells split at the byte 0x1F, so one input makes a line of several.
  const QList<QByteArray> values = bytes.split('\x1F');
  QByteArray line;
  QList<QByteArray> expected;
  for (const QByteArray& value : values) {
    const QByteArray cell = SQLDatabaseTasks::CSVCellBytes(value);
    QList<QByteArray> cells;
    FUZZ_CHECK(ParseRecord(cell, cells) && cells.size() == 1 && cells[0] == value, kName,
               QStringLiteral("a cell of bytes does not parse back"));
    const QString text = QString::fromUtf8(value);
    FUZZ_CHECK(ParseRecord(SQLDatabaseTasks::CSVCell(text).toUtf8(), cells) && cells.size() == 1 &&
                   cells[0] == text.toUtf8(),
               kName, QStringLiteral("a text cell does not parse back"));
    if (!line.isEmpty() || !expected.isEmpty()) line += ',';
    SQLDatabaseTasks::AppendCSVCell(line, value);
    expected.append(value);
  }
  QList<QByteArray> cells;
  FUZZ_CHECK(ParseRecord(line, cells) && cells == expected, kName, QStringLiteral("a line does not parse back"));

  const QString name = SQLDatabaseTasks::SafeCSVBaseName(QString::fromUtf8(bytes));
  FUZZ_CHECK(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."), kName,
             QStringLiteral("an empty base name"));
  FUZZ_CHECK(name.toUtf8().size() <= 120 && name.toUcs4().size() <= 80, kName, QStringLiteral("a base name too long"));
  for (const char32_t c : name.toUcs4())
    FUZZ_CHECK(!Unsafe(c), kName, QStringLiteral("the base name keeps U+%1").arg(quint32(c), 4, 16, QLatin1Char('0')));
  return 0;
}
