/*
 * Reads the CREATE statements of a table or view, with those of its indexes and triggers, from
 * SQLite's schema table. ReadTableSpecification gathers them as trimmed pieces up to a size limit,
 * and Text joins them later. Going over the limit is only flagged while reading, so the object's
 * type stays usable, and the error is raised when Text is called. A cancelled request ends the
 * reading early and leaves the pieces gathered so far.
 */
#include "sqlite/SQLTableSpecification.h"

#include <QStringList>

#include "sqlite/DatabaseException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadDatabase.h"

namespace SQLDatabaseTasks {

namespace {

// Strips just the six ASCII characters listed here; other Unicode spaces stay.
QString TrimmedPiece(const QString& text) {
  auto space = [](QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r') || c == QLatin1Char('\f') || c == QLatin1Char('\v');
  };
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && space(text.at(start))) ++start;
  while (end > start && space(text.at(end - 1))) --end;
  return text.mid(start, end - start);
}

}  // namespace

QString TableSpecification::Text() const {
  if (tooLarge)
    throw DatabaseException(QStringLiteral("The table specification exceeds 1 MB and could not be displayed."), 0);
  return pieces.join(QStringLiteral("\n\n"));
}

TableSpecification ReadTableSpecification(SQLReadDatabase& connection, const QString& table,
                                          const std::shared_ptr<SQLDataRequest>& request) {
  // The name is bound twice: once for the object's own entry, once for the tbl_name of its indexes
  // and triggers. Entries without SQL, such as the indexes SQLite makes itself for UNIQUE, are
  // left out.
  auto rows = connection.SelectSQL(
      QStringLiteral(
          "SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND ((name = ? AND "
          "type IN ('table', 'view')) OR (tbl_name = ? AND type IN ('index', 'trigger'))) ORDER BY "
          "CASE type WHEN 'table' THEN 0 WHEN 'view' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, name "
          "COLLATE BINARY"),
      table, table);
  TableSpecification specification;
  qint64 total = 0;
  try {
    // The object's own entry sorts first.
    if (!rows->AfterLastRow() && rows->TextAt(1) == table) {
      const QString type = rows->TextAt(0);
      if (type == QLatin1String("table") || type == QLatin1String("view")) specification.type = type;
    }
    while (!rows->AfterLastRow() && !(request && request->IsCancelled())) {
      QString text = TrimmedPiece(rows->TextAt(2));
      if (!text.isEmpty()) {
        if (!text.endsWith(QLatin1Char(';'))) text += QLatin1Char(';');
        // Counts UTF-8 bytes with the added semicolon, but not the empty lines between pieces; a
        // total of exactly 1048576 still passes.
        total += text.toUtf8().size();
        // Said where the text is asked for; nothing more is kept.
        if (total > 1048576) {
          specification.tooLarge = true;
          specification.pieces.clear();
          break;
        }
        specification.pieces.append(text);
      }
      rows->MoveToNextRow();
    }
  } catch (...) {
    rows->Close();
    throw;
  }
  rows->Close();
  return specification;
}

}  // namespace SQLDatabaseTasks
