// The database window's cell edits against SQLite itself: a BLOB's "base64:" text decodes to its
// bytes; a stored value read as a page row, turned into the record form's input and back into a
// value, is the value stored (same storage class, same value); quoted names, the stable row order
// and a table's specification are SQL that SQLite reads back as the same table.
#include "FuzzSupport.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cmath>
#include <cstring>

#include "core/InvalidArgumentException.h"
#include "sqlite/SQLIdentifier.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLRecordValue.h"
#include "sqlite/SQLTableQuery.h"
#include "sqlite/SQLTableSpecification.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/SQLValueType.h"

namespace {

constexpr const char* kName = "sqlcell";

struct Scratch {
  QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/norvalk-sqlcell-XXXXXX")};
  QString file;
  sqlite3* writer = nullptr;
  Scratch() {
    file = folder.filePath(QStringLiteral("cells.sqlite"));
    sqlite3_open_v2(QFile::encodeName(file).constData(), &writer, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_exec(writer, "PRAGMA synchronous = OFF; CREATE TABLE v(x);", nullptr, nullptr, nullptr);
  }
};

Scratch& Shared() {
  static Scratch scratch;
  return scratch;
}

void Exec(sqlite3* db, const QString& sql, const QString& what) {
  char* error = nullptr;
  const int code = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
  const QString message = QString::fromUtf8(error ? error : "");
  sqlite3_free(error);
  FUZZ_CHECK(code == SQLITE_OK, kName, what + QStringLiteral(": ") + message + QStringLiteral("\n") + sql);
}

// The rows of sqlite_schema that make up the schema, one line each (cells split by NUL, which
// no name holds); with tablesOnly the names of the tables.
QStringList Schema(sqlite3* db, bool tablesOnly = false) {
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db,
                     tablesOnly ? "SELECT name FROM sqlite_schema WHERE type = 'table' AND name <> 'v'"
                                : "SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE name <> 'v' ORDER BY name, type",
                     -1, &statement, nullptr);
  QStringList lines;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    QStringList cells;
    for (int i = 0; i < sqlite3_column_count(statement); ++i)
      cells << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
    lines << cells.join(QChar(0));
  }
  sqlite3_finalize(statement);
  return lines;
}

void BlobText(const QByteArray& bytes) {
  const QByteArray text = SQLDatabaseTasks::BlobText(bytes);
  FUZZ_CHECK(text.startsWith("base64:") && SQLDatabaseTasks::BlobFromText(text) == bytes, kName,
             QStringLiteral("a BLOB's text does not decode to its bytes"));
  // Any text after the prefix decodes to something whose own text decodes to it again.
  const QByteArray decoded = SQLDatabaseTasks::BlobFromText(QByteArrayLiteral("base64:") + bytes);
  FUZZ_CHECK(SQLDatabaseTasks::BlobFromText(SQLDatabaseTasks::BlobText(decoded)) == decoded, kName,
             QStringLiteral("a decoded BLOB text does not come back"));
}

// Stores the value, reads it as the window does and takes it through the form both ways.
void RoundTrip(unsigned kind, const QByteArray& bytes) {
  Scratch& s = Shared();
  sqlite3_stmt* insert = nullptr;
  sqlite3_exec(s.writer, "DELETE FROM v", nullptr, nullptr, nullptr);
  sqlite3_prepare_v2(s.writer, "INSERT INTO v VALUES (?)", -1, &insert, nullptr);
  double real = 0;
  switch (kind) {
    case 0: {
      qint64 integer = 0;
      std::memcpy(&integer, bytes.constData(), std::min<size_t>(size_t(bytes.size()), sizeof integer));
      sqlite3_bind_int64(insert, 1, integer);
      break;
    }
    case 1:
      std::memcpy(&real, bytes.constData(), std::min<size_t>(size_t(bytes.size()), sizeof real));
      if (std::isnan(real)) real = 0;  // SQLite stores NaN as NULL
      sqlite3_bind_double(insert, 1, real);
      break;
    case 2:
      sqlite3_bind_text(insert, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
      break;
    default:
      sqlite3_bind_blob(insert, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
      break;
  }
  FUZZ_CHECK(sqlite3_step(insert) == SQLITE_DONE, kName, QStringLiteral("the value was not stored"));
  sqlite3_finalize(insert);

  auto reader = SQLReadDatabase::Open(s.file, nullptr, false);
  auto rows = reader->SelectSQL(QStringLiteral("SELECT x FROM v"));
  quint64 total = 0;
  const SQLCell cell = SQLDatabaseTasks::ReadPageRow(*rows, total, 0).cells.value(0);
  rows->Close();
  reader->Close();
  const int storage = cell.storage;
  const QString input = SQLDatabaseTasks::RecordInput(cell.stored, storage);
  Dictionary value;
  try {
    value = SQLDatabaseTasks::RecordValue(SQLValueType::KindName(storage).toLower(), input);
  } catch (const InvalidArgumentException& refusal) {
    // Only an infinite REAL has no input the form takes back.
    FUZZ_CHECK(kind == 1 && std::isinf(real), kName,
               QStringLiteral("the form refuses its own input %1: %2").arg(input.left(80), refusal.Message()));
    return;
  }
  // Text that is not UTF-8 cannot be shown as it is; the form edits what it shows.
  if (kind == 2 && QString::fromUtf8(bytes).toUtf8() != bytes) return;

  QString expression = value.Value(QStringLiteral("expression")).toString();
  if (expression == QLatin1String("?")) expression = QStringLiteral("?1");  // the check uses it twice
  sqlite3_stmt* check = nullptr;
  const QString sql = QStringLiteral("SELECT typeof(x) = typeof(%1) AND x IS %1 FROM v").arg(expression);
  FUZZ_CHECK(sqlite3_prepare_v2(s.writer, sql.toUtf8().constData(), -1, &check, nullptr) == SQLITE_OK, kName,
             QStringLiteral("the value's expression is not SQL: ") + expression.left(80));
  if (expression == QLatin1String("?1")) {
    const QVariant v = value.Value(QStringLiteral("value"));
    switch (v.typeId()) {
      case QMetaType::LongLong: sqlite3_bind_int64(check, 1, v.toLongLong()); break;
      case QMetaType::Double: sqlite3_bind_double(check, 1, v.toDouble()); break;
      case QMetaType::QString: {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(check, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
      }
      default: break;  // NULL
    }
  }
  FUZZ_CHECK(sqlite3_step(check) == SQLITE_ROW && sqlite3_column_int(check, 0) == 1, kName,
             QStringLiteral("the form's value differs from the stored %1 value (input %2)")
                 .arg(SQLValueType::KindName(storage), input.left(80)));
  sqlite3_finalize(check);
  if (kind == 1 && real == 0)
    FUZZ_CHECK(std::signbit(value.Value(QStringLiteral("value")).toDouble()) == std::signbit(real), kName,
               QStringLiteral("the sign of a zero REAL is lost"));
}

// A table under fuzzed names, with a key, an index and a trigger: the names quote to the same
// objects, the row order prepares, and the specification builds the same schema in a new database.
void Names(const QString& table, const QString& first, const QString& second) {
  Scratch& s = Shared();
  using SQLDatabaseTasks::QuoteIdentifier;
  const QString qt = QuoteIdentifier(table);
  const QString q1 = QuoteIdentifier(first);
  const QString q2 = QuoteIdentifier(second);
  const bool two = first.compare(second, Qt::CaseInsensitive) != 0 && first.toLower() != second.toLower();
  for (const QString& old : Schema(s.writer, true))
    Exec(s.writer, QStringLiteral("DROP TABLE IF EXISTS ") + QuoteIdentifier(old), QStringLiteral("drop"));
  if (table.compare(QLatin1String("v"), Qt::CaseInsensitive) == 0 || table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
    return;
  QString create = QStringLiteral("CREATE TABLE ") + qt + QStringLiteral("(") + q1 + QStringLiteral(" TEXT");
  if (two) create += QStringLiteral(", ") + q2 + QStringLiteral(" INTEGER, PRIMARY KEY(") + q2 + QStringLiteral(")");
  create += QStringLiteral(")");
  Exec(s.writer, create, QStringLiteral("a quoted CREATE TABLE fails"));
  Exec(s.writer, QStringLiteral("CREATE INDEX ") + QuoteIdentifier(table + QStringLiteral(" index")) + QStringLiteral(" ON ") +
                     qt + QStringLiteral("(") + q1 + QStringLiteral(")"),
       QStringLiteral("a quoted CREATE INDEX fails"));
  Exec(s.writer, QStringLiteral("CREATE TRIGGER ") + QuoteIdentifier(table + QStringLiteral(" trigger")) +
                     QStringLiteral(" AFTER INSERT ON ") + qt + QStringLiteral(" BEGIN SELECT 1; END"),
       QStringLiteral("a quoted CREATE TRIGGER fails"));
  Exec(s.writer, QStringLiteral("INSERT INTO ") + qt + QStringLiteral("(") + q1 + QStringLiteral(") VALUES ('a'), ('b')"),
       QStringLiteral("a quoted INSERT fails"));

  auto reader = SQLReadDatabase::Open(s.file, nullptr, false);
  reader->ExecuteSQL(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
  QString alias;
  const QStringList columns = two ? QStringList{first, second} : QStringList{first};
  const QStringList keys = two ? QStringList{second} : QStringList();
  const SQLDatabaseTasks::TableSpecification schema = SQLDatabaseTasks::ReadTableSpecification(*reader, table, nullptr);
  const QStringList order = SQLDatabaseTasks::StableRowOrder(*reader, table, schema.type, columns, keys, alias);
  FUZZ_CHECK(!order.isEmpty(), kName, QStringLiteral("no row order"));
  auto rows = reader->SelectSQL(QStringLiteral("SELECT ") + q1 + QStringLiteral(" FROM ") + qt + QStringLiteral(" ORDER BY ") +
                                order.join(QStringLiteral(", ")));
  QStringList seen;
  for (; !rows->AfterLastRow(); rows->MoveToNextRow()) seen << rows->TextAt(0);
  rows->Close();
  FUZZ_CHECK(seen == (QStringList{QStringLiteral("a"), QStringLiteral("b")}), kName,
             QStringLiteral("the ordered rows are %1").arg(seen.join(QLatin1Char(','))));
  const QString specification = schema.Text();
  reader->ExecuteSQL(QStringLiteral("ROLLBACK"));
  reader->Close();

  sqlite3* fresh = nullptr;
  sqlite3_open_v2(":memory:", &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Exec(fresh, specification, QStringLiteral("the specification does not run"));
  const QStringList expected = Schema(s.writer);
  const QStringList built = Schema(fresh);
  sqlite3_close(fresh);
  FUZZ_CHECK(built == expected, kName,
             QStringLiteral("the specification builds another schema:\n%1\nnot\n%2").arg(built.join('\n'), expected.join('\n')));
}

// Names SQLite takes as they are: UTF-8 without NUL.
bool Usable(const QByteArray& bytes) {
  return !bytes.contains('\0') && QString::fromUtf8(bytes).toUtf8() == bytes && bytes.size() < 200;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned kind = FuzzSupport::Choice(data, size, 4);
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  BlobText(bytes);
  // Pieces split at the byte 0x1F: the value, then the table's and two columns' names.
  const QList<QByteArray> pieces = bytes.split('\x1F');
  RoundTrip(kind, pieces[0]);
  if (pieces.size() >= 4 && Usable(pieces[1]) && Usable(pieces[2]) && Usable(pieces[3]))
    Names(QString::fromUtf8(pieces[1]), QString::fromUtf8(pieces[2]), QString::fromUtf8(pieces[3]));
  return 0;
}
