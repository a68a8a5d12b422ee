#include "sqlite/SQLTableQuery.h"

#include <QStringList>

#include "core/RuntimeException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLPayload.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLRowOrder.h"
#include "sqlite/SQLTableSpecification.h"
#include "sqlite/SQLValueText.h"

namespace SQLDatabaseTasks {

void RunTableQuery(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request,
                   Dictionary& result) {
  auto cancelled = [&request] { return request && request->IsCancelled(); };
  auto phase = [&result](const char* text) {
    result.SetValue(QStringLiteral("phase"), QString::fromLatin1(text));
  };

  std::shared_ptr<SQLReadDatabase> connection;
  std::unique_ptr<SQLReadRows> rows;       // the record or count cursor
  std::unique_ptr<SQLReadRows> structure;  // the structure cursor
  bool begun = false;
  auto cleanUp = [&] {
    for (auto* cursor : {&rows, &structure}) {
      if (!*cursor) continue;
      try {
        (*cursor)->Close();
      } catch (...) {
      }
    }
    if (!connection) return;
    if (begun) {
      try {
        connection->ExecuteSQL(QStringLiteral("ROLLBACK"));
      } catch (...) {
      }
    }
    try {
      if (request) request->DetachDatabase(connection.get());
      connection->Close();
    } catch (...) {
    }
  };

  try {
    phase("Checking the source");
    const QString file = CheckedDatabaseSource(payload);

    phase("Opening the read-only database");
    connection = OpenDatabaseForReading(file, request);
    connection->ExecuteSQL(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
    begun = true;

    const QString table = RequiredValue(payload, QStringLiteral("table")).toString();
    const QString q = QuoteIdentifier(table);
    QStringList names;
    QStringList keyColumns;
    Dictionary structureInfo;

    phase("Reading the table structure");
    structure = connection->SelectSQL(
        QStringLiteral("SELECT name AS ColumnName, type AS DeclaredType, pk AS IsPrimary, hidden "
                       "FROM temp.pragma_table_xinfo(?, 'main') ORDER BY cid"),
        table);
    qint64 primaryColumn = -1;
    for (qint64 i = 0; i < structure->ColumnCount(); ++i)
      if (structure->NameAt(i).compare(QLatin1String("IsPrimary"), Qt::CaseInsensitive) == 0) {
        primaryColumn = i;
        break;
      }
    qint64 ordinal = 0;
    while (!structure->AfterLastRow()) {
      const QString name = structure->TextAt(structure->IndexOfColumn(QStringLiteral("ColumnName")));
      Dictionary column;
      column.SetValue(QStringLiteral("name"), name);
      column.SetValue(QStringLiteral("type"),
                      structure->TextAt(structure->IndexOfColumn(QStringLiteral("DeclaredType"))));
      column.SetValue(QStringLiteral("hidden"),
                      structure->IntegerAt(structure->IndexOfColumn(QStringLiteral("hidden"))));
      structureInfo.SetValue(QString::number(ordinal++), column.ToVariant());
      if (primaryColumn >= 0 && structure->IntegerAt(primaryColumn) != 0) keyColumns.append(name);
      structure->MoveToNextRow();
    }
    structure->Close();
    structure.reset();

    phase("Reading column names");
    rows = connection->SelectSQL(QStringLiteral("SELECT * FROM ") + q + QStringLiteral(" LIMIT 0"));
    for (qint64 i = 0; i < rows->ColumnCount(); ++i) names.append(rows->NameAt(i));
    rows->Close();
    rows.reset();

    QVariantList parameters;
    phase("Preparing the filter");
    const QString filter = RequiredValue(payload, QStringLiteral("filter")).toString();
    const bool filterAll = RequiredValue(payload, QStringLiteral("filterAll")).toBool();
    const QString filterColumn = RequiredValue(payload, QStringLiteral("filterColumn")).toString();
    const bool matchCase = RequiredValue(payload, QStringLiteral("matchCase")).toBool();
    const QString where =
        BuildFilterWhere(names, filter, filterAll, filterColumn, matchCase, parameters);
    QString base = QStringLiteral("SELECT * FROM ") + q + where;

    QString rowID;
    const QStringList terms = StableRowOrder(*connection, table, names, keyColumns, rowID);
    result.SetValue(QStringLiteral("rowID"), rowID);
    const QString order =
        terms.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
    base += order;

    if (!cancelled()) {
      phase("Counting records");
      rows = connection->SelectSQL(QStringLiteral("SELECT COUNT(*) FROM ") + q);
      const qint64 allCount = rows->IntegerAt(0);
      rows->Close();
      rows.reset();
      qint64 count = allCount;
      if (!where.isEmpty() && !cancelled()) {
        phase("Counting matching records");
        rows = connection->SelectSQLWithValues(QStringLiteral("SELECT COUNT(*) FROM ") + q + where,
                                               parameters);
        count = rows->IntegerAt(0);
        rows->Close();
        rows.reset();
      }
      result.SetValue(QStringLiteral("allCount"), allCount);
      result.SetValue(QStringLiteral("count"), count);

      qint64 position =
          std::max<qint64>(RequiredValue(payload, QStringLiteral("offset")).toLongLong(), 0);

      if (!rowID.isEmpty() && payload.HasKey(QStringLiteral("insertedRowID")) && !cancelled()) {
        phase("Finding the new record");
        QVariantList values = parameters;
        values.append(payload.Value(QStringLiteral("insertedRowID")));
        rows = connection->SelectSQLWithValues(
            QStringLiteral("SELECT result_offset FROM (SELECT ") + q + QLatin1Char('.') +
                QuoteIdentifier(rowID) + QStringLiteral(" AS result_id, ROW_NUMBER() OVER (") +
                order.mid(1) + QStringLiteral(") - 1 AS result_offset FROM ") + q + where +
                QStringLiteral(") WHERE result_id = ?"),
            values);
        if (!rows->AfterLastRow()) position = rows->IntegerAt(0);
        rows->Close();
        rows.reset();
      }

      if (position >= count) position = std::max<qint64>(count - 1, 0);
      result.SetValue(QStringLiteral("offset"), position);

      if (!cancelled()) {
        QVariantList values = parameters;
        values.append(qint64(1));
        values.append(position);
        phase("Reading the record");
        QString statement = base;
        if (!rowID.isEmpty())
          statement.replace(0, 8, QStringLiteral("SELECT *, ") + q + QLatin1Char('.') +
                                      QuoteIdentifier(rowID));
        statement += QStringLiteral(" LIMIT ? OFFSET ?");
        rows = connection->SelectSQLWithValues(statement, values);
        Dictionary page;
        if (!rows->AfterLastRow() && !cancelled()) {
          quint64 byteTotal = 0;
          Dictionary record = ReadPageRow(*rows, byteTotal, rowID.isEmpty() ? 0 : 1);
          if (!rowID.isEmpty())
            record.SetValue(QStringLiteral("rowID"), rows->IntegerAt(rows->ColumnCount() - 1));
          page.SetValue(QStringLiteral("0"), record.ToVariant());
        }
        result.SetValue(QStringLiteral("rows"), page.ToVariant());
      }
      result.SetValue(QStringLiteral("names"), names);
      result.SetValue(QStringLiteral("structure"), structureInfo.ToVariant());
      result.SetValue(QStringLiteral("specification"),
                      ReadTableSpecification(*connection, table, request));
      result.SetValue(QStringLiteral("sql"), base);
      result.SetValue(QStringLiteral("parameters"), parameters);
    }

    phase("Verifying the source");
    if (!cancelled()) CheckedDatabaseSource(payload);
  } catch (const RuntimeException& e) {
    cleanUp();
    result.SetValue(QStringLiteral("error"),
                    e.Message().isEmpty() ? QStringLiteral("The table could not be read.")
                                          : e.Message());
    result.SetValue(QStringLiteral("errorNumber"), qint64(e.ErrorNumber()));
    return;
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

}  // namespace SQLDatabaseTasks
