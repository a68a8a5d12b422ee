/*
 * Checks the source and the typed SELECT, then reads the record at the given offset within one
 * read scope and fills the caller's result. The phase is set ahead of each stage, so after an
 * exception it names the stage that failed. Cancellation is polled before the row is read and
 * before the last source check.
 */
#include "sqlite/SQLManualQuery.h"

#include <QStringList>

#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLIdentifier.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLSelectCheck.h"
#include "sqlite/SQLValueText.h"

namespace SQLDatabaseTasks {

void RunManualQuery(const SQLDataWork::Manual& payload, const std::shared_ptr<SQLDataRequest>& request,
                    SQLDataWork::ManualResult& result) {
  auto cancelled = [&request] { return request && request->IsCancelled(); };

  result.phase = QStringLiteral("Checking the source");
  const DatabaseSource source = CheckedDatabaseSource(payload.path, payload.sourceIdentity);
  const QString text = CheckedSelectSQL(payload.manualSQL);
  SQLReadScope read(source, request);
  result.schemaVersion = read.SchemaVersion();

  const QString statement = QStringLiteral("SELECT * FROM (") + text + QStringLiteral(") AS ") +
                            QuoteIdentifier(QStringLiteral("Norvalk_Query"));
  // The statement keeps its own order: the record view offers no sort.
  const qint64 position = std::max<qint64>(payload.offset, 0);

  result.phase = QStringLiteral("Running the SELECT query");
  // The second row is never put into the page; its presence alone tells that another record
  // follows.
  read.rows = read.Connection().SelectSQL(statement + QStringLiteral(" LIMIT ? OFFSET ?"), qint64(2), position);
  SQLReadRows& rows = *read.rows;

  QStringList names;
  QList<SQLColumnFact> structure;
  for (qint64 i = 0; i < rows.ColumnCount(); ++i) {
    names.append(rows.NameAt(i));
    structure.append({rows.NameAt(i), QStringLiteral("Result")});
  }

  QList<SQLPageRow> page;
  if (!rows.AfterLastRow() && !cancelled()) {
    quint64 byteTotal = 0;
    page.append(ReadPageRow(rows, byteTotal, 0));
    rows.MoveToNextRow();
  }

  // The full total is not known here, so this counts up to the shown record: offset 5 gives 6 with
  // a row, 5 without.
  const qint64 count = position + page.size();
  result.hasMore = !rows.AfterLastRow();
  result.names = names;
  result.structure = structure;
  result.rows = page;
  result.sql = statement;
  result.offset = position;
  result.count = count;
  result.allCount = count;

  // The returned source is dropped; the call repeats the opening check once the rows are read.
  if (!cancelled()) CheckedDatabaseSource(payload.path, payload.sourceIdentity);
}

}  // namespace SQLDatabaseTasks
