#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

#include "sqlite/SQLValueType.h"

// A value bound as a BLOB. A plain QByteArray binds as TEXT bytes, so values read as TEXT go
// back unchanged; blob bytes must say what they are.
struct SQLBlobValue {
  QByteArray Bytes;
};
Q_DECLARE_METATYPE(SQLBlobValue)

struct sqlite3_mutex;
struct sqlite3_stmt;
class SQLReadDatabase;

// One value of the row a statement stands on: TEXT and BLOB bytes still inside SQLite (valid
// until the next step), an INTEGER or REAL as the cursor's text of it.
struct SQLRawValue {
  int type = 0;  // an SQLValueType code
  const char* data = nullptr;
  qsizetype size = 0;
  char number[64];

  QByteArrayView Bytes() const {
    const bool numeric = type == SQLValueType::Real || type == SQLValueType::Integer;
    return numeric ? QByteArrayView(number, size) : QByteArrayView(data, size);
  }
};

// The cursor over one prepared statement. Each step copies the whole row out of SQLite: TEXT
// and BLOB values as their exact bytes, INTEGER also as its 64-bit value, REAL as its fixed
// scientific text; VisitRows reads the rows after it in place instead. The statement itself
// belongs to the connection, which finalizes it.
class SQLReadRows {
 public:
  SQLReadRows(SQLReadDatabase* database, std::shared_ptr<SQLReadDatabase> keepAlive,
              sqlite3_stmt* statement, bool allowCancelled);
  ~SQLReadRows();

  SQLReadRows(const SQLReadRows&) = delete;
  SQLReadRows& operator=(const SQLReadRows&) = delete;

  bool AfterLastRow() const { return mAfterLast; }
  void BindValues(const QVariantList& values);
  // The stored bytes: a BLOB's bytes, a TEXT value's bytes exactly as SQLite returned them.
  QByteArray BlobAt(qint64 index) const;
  QByteArray BytesAt(qint64 index) const { return BlobAt(index); }
  qint64 ByteCountAt(qint64 index) const;
  void CheckColumn(qint64 index) const;
  void Close();
  qint64 ColumnCount() const { return mNames.size(); }
  int ColumnType(qint64 index) const;
  qint64 IndexOfColumn(const QString& name) const;
  qint64 IntegerAt(qint64 index) const;
  bool IsNullAt(qint64 index) const;
  void MoveToNextRow();
  QString NameAt(qint64 index) const;
  // The stored value as text; invalid UTF-8 is shown with replacement characters, so callers
  // that pass values on use BytesAt.
  QString TextAt(qint64 index) const;

  // Calls visit for the current row and every row after it, with nothing copied out of SQLite:
  // visit reads the row with ReadRawRow. Stops when visit returns false or after the last row.
  // The command is held and a stop looked for once per batch of rows instead of once per row;
  // a stop during a batch interrupts it.
  template <typename Visit>
  void VisitRows(Visit&& visit) {
    while (!mAfterLast) {
      BeginBatch();
      bool more = true;
      try {
        for (int i = 0; i < kBatchRows && more && !mAfterLast; ++i) {
          more = visit();
          if (more) StepInBatch();
        }
      } catch (...) {
        EndBatch();
        throw;
      }
      EndBatch();
      if (!more) return;
    }
  }
  // The values of the current row, with the same 16 MiB limit per row as a copied row. Only
  // inside VisitRows.
  void ReadRawRow(std::vector<SQLRawValue>& values) const;

  // The REAL text: one digit, ".", up to 16 digits, "E", sign and at least three digits.
  static QString FormatReal(double value);
  static QByteArray FormatRealBytes(double value);
  // The same into out, which holds at least 64 bytes; returns the length.
  static qsizetype FormatRealChars(double value, char* out);

 private:
  static constexpr int kBatchRows = 256;
  void BeginBatch();
  void EndBatch();
  void StepInBatch();
  void ReadCurrentRow();
  void RefreshColumnNames();

  bool mAfterLast = true;
  sqlite3_mutex* mBatchMutex = nullptr;
  bool mAllowCancelled = false;
  sqlite3_stmt* mCommand = nullptr;
  SQLReadDatabase* mDatabase = nullptr;
  std::shared_ptr<SQLReadDatabase> mKeepAlive;
  QList<qint64> mIntegers;
  QStringList mNames;
  bool mStarted = false;
  QList<int> mTypes;
  QList<QByteArray> mValues;
};
