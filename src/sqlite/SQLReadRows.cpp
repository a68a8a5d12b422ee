/*
 * Runs one prepared SQLite statement and hands out its rows, either copied into Qt lists or read
 * in place. BindValues comes first, then MoveToNextRow, which claims the command on the
 * connection, steps, and has ReadCurrentRow fill three parallel lists that the accessors read by
 * column index. VisitRows carries on from a row already reached and works in batches: BeginBatch,
 * then ReadRawRow and StepInBatch for the rows, then EndBatch. Both paths share mAfterLast, the
 * text form of numbers and the row limit. Close gives the statement back to the connection, and
 * the destructor calls it too.
 */
#include "sqlite/SQLReadRows.h"
#include "core/DocumentText.h"

#include <algorithm>

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/InvalidArgumentException.h"
#include "core/OutOfBoundsException.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLReadDatabase.h"

namespace {

// 16 * 1024 * 1024 bytes. For a row it bounds the sum over its columns; in BindValues it bounds
// each parameter by itself.
constexpr qint64 kRowLimit = 16777216;
const QString kRowTooLarge = QStringLiteral("A database row exceeds the 16 MiB viewing/export limit.");

}  // namespace

// Runs nothing yet. mAfterLast starts true while mStarted is false, so the accessors and VisitRows
// find no row until MoveToNextRow has made the first step.
SQLReadRows::SQLReadRows(SQLReadDatabase* database, std::shared_ptr<SQLReadDatabase> keepAlive,
                         sqlite3_stmt* statement, bool allowCancelled)
    : mAfterLast(true),
      mAllowCancelled(allowCancelled),
      mCommand(statement),
      mDatabase(database),
      mKeepAlive(std::move(keepAlive)) {}

// An exception leaving a destructor would end the program, so a failed close is only printed.
// Callers that need to know about the failure call Close themselves.
SQLReadRows::~SQLReadRows() {
  try {
    Close();
  } catch (const RuntimeException& e) {
    std::fprintf(stderr, "SQL result cleanup: %s\n", e.Message().toUtf8().constData());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "SQL result cleanup: %s\n", e.what());
  }
}

// Turns the output of to_chars into the fixed form by rewriting its exponent: 1.5 is written as
// "1.5e+00" and becomes "1.5E+000", and 1e-7 becomes "1E-007". The result has no terminating zero;
// the returned length is the only end mark.
qsizetype SQLReadRows::FormatRealChars(double value, char* buffer) {
  auto copy = [buffer](const char* text, qsizetype size) {
    std::memcpy(buffer, text, size_t(size));
    return size;
  };
  if (std::isnan(value)) return copy("NaN", 3);
  if (std::isinf(value)) return value < 0 ? copy("-Inf", 4) : copy("Inf", 3);
  // The shortest digits that read back as the same double: never more than 17 significant
  // digits, so never more than the pattern's 16 fraction digits. Built in place: exports
  // format every REAL of a table.
  const auto written = std::to_chars(buffer, buffer + 40, value, std::chars_format::scientific);
  char* e = std::find(buffer, written.ptr, 'e');
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus sign, so a plus is stepped over. The exponent
  // must be parsed before the next lines, which overwrite the same bytes.
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), written.ptr, exponent);
  char* out = e;
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = std::abs(exponent);
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude);
  // Pads to three digits: exponent 7 has one digit and gets two zeros, while 308 gets none.
  for (qsizetype pad = 3 - (end.ptr - digits); pad > 0; --pad) *out++ = '0';
  for (const char* d = digits; d < end.ptr; ++d) *out++ = *d;
  return out - buffer;
}

QByteArray SQLReadRows::FormatRealBytes(double value) {
  char buffer[64];
  return QByteArray(buffer, FormatRealChars(value, buffer));
}

QString SQLReadRows::FormatReal(double value) { return QString::fromLatin1(FormatRealBytes(value)); }

// Binds values by position, the first value to parameter 1. The count must match exactly, as
// SQLite would treat an unbound parameter as NULL without complaint. A refusal part way leaves the
// earlier parameters bound.
void SQLReadRows::BindValues(const QVariantList& values) {
  const int count = sqlite3_bind_parameter_count(mCommand);
  if (count != values.size())
    throw DatabaseException(
        QStringLiteral("The SQL statement and its parameter values do not match."), 0);
  // Only anonymous "?" markers are bound: a named one would take values by name.
  for (int i = 1; i <= count; ++i) {
    // SQLite also reports a name for numbered markers such as "?2", so those are refused here as
    // well.
    if (sqlite3_bind_parameter_name(mCommand, i) != nullptr)
      throw DatabaseException(QStringLiteral("Named SQL parameters are not supported."), 0);
  }
  for (int i = 0; i < count; ++i) {
    const QVariant& value = values.at(i);
    const int index = i + 1;
    int code = SQLITE_OK;
    // Tested ahead of the switch because a registered custom type has no case there and would end
    // in the default refusal.
    if (value.userType() == qMetaTypeId<SQLBlobValue>()) {
      const QByteArray bytes = value.value<SQLBlobValue>().Bytes;
      if (bytes.size() > kRowLimit)
        throw DatabaseException(QStringLiteral("A SQL parameter exceeds the 16 MiB limit."), 0);
      // SQLITE_TRANSIENT makes SQLite take its own copy; the local array is gone before the
      // statement is stepped. An empty array still has a non-null data pointer, so it binds as an
      // empty BLOB and not as NULL.
      code = sqlite3_bind_blob64(mCommand, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
      if (code != SQLITE_OK) mDatabase->CheckResult(code);
      continue;
    }
    switch (value.typeId()) {
      case QMetaType::UnknownType:
      case QMetaType::Nullptr:
        code = sqlite3_bind_null(mCommand, index);
        break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::LongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Long:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar:
        code = sqlite3_bind_int64(mCommand, index, value.toLongLong());
        break;
      case QMetaType::ULongLong:
      case QMetaType::ULong: {
        const qulonglong unsignedValue = value.toULongLong();
        // SQLite integers are signed 64-bit. 9223372036854775807 still fits; one more would turn
        // negative in the cast, so it is refused.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
          throw InvalidArgumentException(
              QStringLiteral("This SQL parameter type is not supported."), 0);
        code = sqlite3_bind_int64(mCommand, index, qint64(unsignedValue));
        break;
      }
      case QMetaType::Bool:
        code = sqlite3_bind_int64(mCommand, index, value.toBool() ? 1 : 0);
        break;
      case QMetaType::Double:
      case QMetaType::Float:
        code = sqlite3_bind_double(mCommand, index, value.toDouble());
        break;
      case QMetaType::QString:
      // A null QString ends up here too and binds as empty text. Only an invalid QVariant or a
      // nullptr value binds as NULL.
      case QMetaType::QByteArray: {
        // Bytes are bound as they are (TEXT read from the database goes back unchanged).
        const QByteArray bytes = value.typeId() == QMetaType::QString
                                     ? value.toString().toUtf8()
                                     : value.toByteArray();
        if (bytes.size() > kRowLimit)
          throw DatabaseException(QStringLiteral("A SQL parameter exceeds the 16 MiB limit."), 0);
        code = sqlite3_bind_text64(mCommand, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      }
      default:
        throw InvalidArgumentException(QStringLiteral("This SQL parameter type is not supported."),
                                       0);
    }
    if (code != SQLITE_OK) mDatabase->CheckResult(code);
  }
}

// The bound is the size of the copied row, not the number of column names. Close and BeginBatch
// empty that copy, so the accessors raise afterwards instead of returning values of an earlier
// row.
void SQLReadRows::CheckColumn(qint64 index) const {
  if (!mCommand || mAfterLast || index < 0 || index >= mTypes.size()) throw OutOfBoundsException();
}

QByteArray SQLReadRows::BlobAt(qint64 index) const {
  CheckColumn(index);
  return mValues.at(index);
}

// For INTEGER and REAL this is the length of their text, not the storage size: a REAL 1.5 counts 8
// bytes, for "1.5E+000".
qint64 SQLReadRows::ByteCountAt(qint64 index) const {
  CheckColumn(index);
  return mValues.at(index).size();
}

int SQLReadRows::ColumnType(qint64 index) const {
  CheckColumn(index);
  return mTypes.at(index);
}

// The type code is what tells NULL from an empty TEXT or BLOB; all of them have an empty byte
// array in mValues.
bool SQLReadRows::IsNullAt(qint64 index) const {
  CheckColumn(index);
  return mTypes.at(index) == SQLValueType::Null;
}

QString SQLReadRows::TextAt(qint64 index) const {
  CheckColumn(index);
  return DocumentText::FromUtf8(mValues.at(index));
}

// Converts leniently and does not raise for a value that is no number. An INTEGER comes back
// exactly; other types go through their text, so "12.9" gives 12, a REAL stored as "1.5E+003"
// gives 1500, and "12abc" or NULL gives 0.
qint64 SQLReadRows::IntegerAt(qint64 index) const {
  CheckColumn(index);
  switch (mTypes.at(index)) {
    case SQLValueType::Integer:
      return mIntegers.at(index);
    case SQLValueType::Null:
      return 0;
    default: {
      const QByteArray text = mValues.at(index).trimmed();
      bool ok = false;
      const qint64 whole = text.toLongLong(&ok);
      if (ok) return whole;
      const double real = text.toDouble(&ok);
      if (!ok || std::isnan(real)) return 0;
      // The constant is 2^63, the first double above the qint64 range. Casting a double outside
      // that range is undefined in C++, so such values are clamped before the cast.
      if (real >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
      if (real <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
      return qint64(real);
    }
  }
}

// With duplicate names the leftmost column wins. The names are filled by the first step, so before
// it every lookup raises.
qint64 SQLReadRows::IndexOfColumn(const QString& name) const {
  for (qsizetype i = 0; i < mNames.size(); ++i)
    if (mNames.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
  throw DatabaseException(QStringLiteral("The column “") + name + QStringLiteral("” was not returned."),
                          0);
}

// Needs no current row: the names outlast the end of the result and also Close.
QString SQLReadRows::NameAt(qint64 index) const {
  if (index < 0 || index >= mNames.size()) throw OutOfBoundsException();
  return mNames.at(index);
}

void SQLReadRows::RefreshColumnNames() {
  mNames.clear();
  const int count = sqlite3_column_count(mCommand);
  for (int i = 0; i < count; ++i) mNames.append(DocumentText::FromUtf8(sqlite3_column_name(mCommand, i)));
}

// Steps once and replaces the copied row. Calling it again after the last row does nothing.
// Cancellation is checked before, during and after the command unless the cursor was made with
// mAllowCancelled.
void SQLReadRows::MoveToNextRow() {
  if (!mCommand || !mDatabase || !mDatabase->IsOpen())
    throw DatabaseException(QStringLiteral("The result is closed."), 0);
  if (!mAllowCancelled) mDatabase->CheckCancelled();
  // mStarted tells a finished cursor from a fresh one, which also has mAfterLast set. Without this
  // return, another sqlite3_step could run the finished statement from its start again.
  if (mStarted && mAfterLast) return;

  sqlite3_stmt* statement = mCommand;
  mDatabase->BeginCommand(statement);
  try {
    // Checked again now that the command is held, since a stop may have come between the first
    // check and BeginCommand.
    if (!mAllowCancelled) mDatabase->CheckCancelled();
    const int stepped = sqlite3_step(statement);
    if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) mDatabase->CheckResult(stepped);
    // Done for an empty result too, so its columns can still be listed when there are no rows.
    if (!mStarted) RefreshColumnNames();
    mStarted = true;
    mAfterLast = stepped == SQLITE_DONE;
    mTypes.clear();
    mValues.clear();
    mIntegers.clear();
    if (!mAfterLast) ReadCurrentRow();
  } catch (...) {
    mDatabase->EndCommand(statement);
    throw;
  }
  mDatabase->EndCommand(statement);
  // Comes after EndCommand, so that raising here does not leave the command claimed.
  if (!mAllowCancelled) mDatabase->CheckCancelled();
}

// Must be paired with EndBatch. When VisitRows is stopped early the statement stays on the last
// visited row, but its copy is gone; the accessors work again after the next MoveToNextRow reaches
// a row.
void SQLReadRows::BeginBatch() {
  if (!mCommand || !mDatabase || !mDatabase->IsOpen())
    throw DatabaseException(QStringLiteral("The result is closed."), 0);
  if (!mAllowCancelled) mDatabase->CheckCancelled();
  mDatabase->BeginCommand(mCommand);
  // Held for the batch, so the calls inside it re-enter the connection's lock instead of taking
  // it for every value. An interrupt does not need it.
  mBatchMutex = sqlite3_db_mutex(sqlite3_db_handle(mCommand));
  if (mBatchMutex) sqlite3_mutex_enter(mBatchMutex);
  // The copied row is not kept in step with the statement while rows are visited.
  mTypes.clear();
  mValues.clear();
  mIntegers.clear();
}

// Releases in the reverse order of BeginBatch. VisitRows also calls this while handling an
// exception; if the cancellation check raises then, that exception replaces the first one.
void SQLReadRows::EndBatch() {
  if (mBatchMutex) sqlite3_mutex_leave(mBatchMutex);
  mBatchMutex = nullptr;
  if (mDatabase && mCommand) mDatabase->EndCommand(mCommand);
  if (!mAllowCancelled && mDatabase) mDatabase->CheckCancelled();
}

// Assumes the command is already claimed by BeginBatch. It leaves the names and mStarted alone,
// since VisitRows does nothing before a first MoveToNextRow has found a row.
void SQLReadRows::StepInBatch() {
  const int stepped = sqlite3_step(mCommand);
  if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) mDatabase->CheckResult(stepped);
  mAfterLast = stepped == SQLITE_DONE;
}

// Fills the caller's vector in place, so passing the same one for each row reuses its storage.
// TEXT and BLOB entries point into SQLite's memory; numbers are written into the entry itself.
void SQLReadRows::ReadRawRow(std::vector<SQLRawValue>& values) const {
  if (!mCommand || mAfterLast) throw OutOfBoundsException();
  const int count = sqlite3_column_count(mCommand);
  values.resize(size_t(count));
  qint64 total = 0;
  for (int i = 0; i < count; ++i) {
    SQLRawValue& value = values[size_t(i)];
    value.data = nullptr;
    value.size = 0;
    // One call into the statement per value; the value itself is read while the batch holds the
    // connection's lock, which is what makes reading it safe from this thread.
    sqlite3_value* stored = sqlite3_column_value(mCommand, i);
    const int storage = sqlite3_value_type(stored);
    switch (storage) {
      case SQLITE_INTEGER: {
        value.type = SQLValueType::Integer;
        const auto end = std::to_chars(value.number, value.number + sizeof value.number,
                                       qint64(sqlite3_value_int64(stored)));
        value.size = end.ptr - value.number;
        break;
      }
      case SQLITE_FLOAT:
        value.type = SQLValueType::Real;
        value.size = FormatRealChars(sqlite3_value_double(stored), value.number);
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        const void* data = storage == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(stored))
                                                  : sqlite3_value_blob(stored);
        // Asked for after the text or blob pointer, because fetching the text may convert its
        // encoding and so change the byte count.
        const int bytes = sqlite3_value_bytes(stored);
        if (bytes < 0 || bytes > kRowLimit || total + bytes > kRowLimit)
          throw DatabaseException(kRowTooLarge, 0);
        // A null pointer is normal for a zero-length BLOB; with a positive length it means SQLite
        // could not supply the bytes.
        if (bytes > 0 && !data)
          throw DatabaseException(QStringLiteral("A database value could not be read."), 0);
        value.type = storage == SQLITE_TEXT ? SQLValueType::Text : SQLValueType::Blob;
        value.data = static_cast<const char*>(data);
        value.size = bytes;
        break;
      }
      case SQLITE_NULL:
        value.type = SQLValueType::Null;
        break;
      default:
        throw DatabaseException(
            QStringLiteral("The database returned an unsupported SQLite value type."), 0);
    }
    // Counted as a copied row counts them: numbers by their text.
    total += value.size;
    if (total > kRowLimit) throw DatabaseException(kRowTooLarge, 0);
  }
}

// Appends to the three lists together, so one index fits them all; mIntegers holds 0 for columns
// that are not INTEGER.
void SQLReadRows::ReadCurrentRow() {
  const int count = sqlite3_column_count(mCommand);
  qint64 total = 0;
  mTypes.reserve(count);
  mValues.reserve(count);
  mIntegers.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Read before the value, as the type SQLite reports is no longer defined once a column access
    // has converted it.
    const int storage = sqlite3_column_type(mCommand, i);
    int code = 0;
    QByteArray value;
    qint64 integer = 0;
    switch (storage) {
      case SQLITE_INTEGER:
        integer = sqlite3_column_int64(mCommand, i);
        value = QByteArray::number(integer);
        code = SQLValueType::Integer;
        break;
      case SQLITE_FLOAT:
        value = FormatRealBytes(sqlite3_column_double(mCommand, i));
        code = SQLValueType::Real;
        break;
      case SQLITE_TEXT:
      case SQLITE_BLOB: {
        const void* data = storage == SQLITE_TEXT
                               ? static_cast<const void*>(sqlite3_column_text(mCommand, i))
                               : sqlite3_column_blob(mCommand, i);
        const int bytes = sqlite3_column_bytes(mCommand, i);
        // Checked before the copy is made, so an oversized value is not allocated first. With 10
        // MiB already counted, a 7 MiB value is refused although it would fit alone.
        if (bytes < 0 || bytes > kRowLimit || total + bytes > kRowLimit)
          throw DatabaseException(kRowTooLarge, 0);
        if (bytes > 0 && !data)
          throw DatabaseException(QStringLiteral("A database value could not be read."), 0);
        if (bytes > 0) value = QByteArray(static_cast<const char*>(data), bytes);
        code = storage == SQLITE_TEXT ? SQLValueType::Text : SQLValueType::Blob;
        break;
      }
      case SQLITE_NULL:
        code = SQLValueType::Null;
        break;
      default:
        throw DatabaseException(
            QStringLiteral("The database returned an unsupported SQLite value type."), 0);
    }
    total += value.size();
    if (total > kRowLimit) throw DatabaseException(kRowTooLarge, 0);
    mTypes.append(code);
    mValues.append(value);
    mIntegers.append(integer);
  }
}

// May be called repeatedly: the members are cleared before CloseCommand runs, so a second call
// finds nothing to do even if the first one raised.
void SQLReadRows::Close() {
  SQLReadDatabase* database = mDatabase;
  sqlite3_stmt* statement = mCommand;
  mCommand = nullptr;
  mDatabase = nullptr;
  mAfterLast = true;
  mValues.clear();
  mTypes.clear();
  mIntegers.clear();
  // Held in a local until the function returns. This may be the last reference, and dropping it
  // earlier could destroy the connection before CloseCommand uses it.
  std::shared_ptr<SQLReadDatabase> keepAlive = std::move(mKeepAlive);
  mKeepAlive.reset();
  if (database && statement) database->CloseCommand(statement);
}
