/*
 * Builds the ORDER BY terms that keep a row at the same position from one read to the next. Key
 * columns come first, then the first rowid alias that a probe query proves usable; with neither,
 * the columns themselves become the terms. The alias output is written only when one is found, so
 * the caller passes it in empty.
 */
#include "sqlite/SQLRowOrder.h"

#include <sqlite3.h>

#include "sqlite/DatabaseException.h"
#include "sqlite/SQLIdentifier.h"
#include "sqlite/SQLReadDatabase.h"

namespace SQLDatabaseTasks {

namespace {

bool LibraryHasTableList(const QString& version) {
  const QStringList parts = version.split(QLatin1Char('.'));
  if (parts.size() < 2) return false;
  const int major = parts.at(0).toInt();
  const int minor = parts.at(1).toInt();
  return major > 3 || (major == 3 && minor >= 37);
}

}  // namespace

QStringList StableRowOrder(SQLReadDatabase& db, const QString& tableName, const QString& objectType,
                           const QStringList& columns, const QStringList& keyColumns,
                           QString& rowIDAlias, bool* rowIDIsKey) {
  if (rowIDIsKey) *rowIDIsKey = false;
  QStringList terms;
  for (const QString& key : keyColumns) terms.append(QuoteIdentifier(key));
  const QString qt = QuoteIdentifier(tableName);

  bool candidate = objectType.compare(QLatin1String("table"), Qt::CaseInsensitive) == 0;
  // wr is nonzero for a WITHOUT ROWID table, which its key columns order alone. With an older
  // library the alias probe below has to find that out.
  if (candidate && LibraryHasTableList(QString::fromLatin1(sqlite3_libversion()))) {
    auto rows = db.SelectSQL(
        QStringLiteral(
            "SELECT wr FROM temp.pragma_table_list() WHERE schema = 'main' AND name = ?"),
        tableName);
    try {
      if (!rows->AfterLastRow() && rows->IntegerAt(0) != 0) candidate = false;
    } catch (...) {
      rows->Close();
      throw;
    }
    rows->Close();
  }
  if (candidate) {
    for (const QString& alias :
         {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
      bool hidden = false;
      for (const QString& column : columns)
        if (column.compare(alias, Qt::CaseInsensitive) == 0) hidden = true;
      // A real column of this name takes the alias over from the rowid, and its values need not be
      // unique.
      if (hidden) continue;
      const QString term = qt + QLatin1Char('.') + QuoteIdentifier(alias);
      QString probedName;
      try {
        // LIMIT 0 makes SQLite resolve the name without returning a row.
        auto rows = db.SelectSQL(QStringLiteral("SELECT ") + term + QStringLiteral(" FROM ") + qt +
                                 QStringLiteral(" LIMIT 0"));
        try {
          probedName = rows->NameAt(0);
        } catch (...) {
          rows->Close();
          throw;
        }
        rows->Close();
      } catch (const DatabaseException& e) {
        // Error 1 is SQLite's general error, so the message has to tell a missing rowid from other
        // failures, which go on to the caller.
        if (e.ErrorNumber() == 1 &&
            e.Message().left(15).compare(QLatin1String("no such column:"), Qt::CaseInsensitive) ==
                0)
          continue;
        throw;
      }
      rowIDAlias = alias;
      terms.append(term);
      // For "id INTEGER PRIMARY KEY" the probe's column is named id, which matches the key; for a
      // text key it is not, and the flag stays false.
      if (rowIDIsKey)
        *rowIDIsKey = keyColumns.size() == 1 && probedName.compare(keyColumns.first(), Qt::CaseInsensitive) == 0;
      return terms;
    }
  }
  // The bytewise collation replaces a column's own, under which "a" and "A" could tie.
  if (terms.isEmpty())
    for (const QString& column : columns)
      terms.append(QuoteIdentifier(column) + QStringLiteral(" COLLATE BINARY"));
  return terms;
}

}  // namespace SQLDatabaseTasks
