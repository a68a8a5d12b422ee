#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <variant>

#include "core/Dictionary.h"
#include "files/HeldValue.h"
#include "sqlite/SQLPageRow.h"
#include "sqlite/SQLValueType.h"

// One column of a page's structure: its name, its declared type (a SELECT's columns say
// "Result"), and for a table whether it is hidden or generated (not 0), so the record form
// leaves it read-only.
struct SQLColumnFact {
  QString name;
  QString type;
  qint64 hidden = 0;
  bool operator==(const SQLColumnFact&) const = default;
};
Q_DECLARE_METATYPE(SQLColumnFact)

// The record view's filter as the window's controls set it: handed on with each read, applied
// by the worker, and kept by the window as the one its shown page answers.
struct RecordFilter {
  QString text;
  // Every column, or the one named.
  bool allColumns = true;
  QString column;
  bool matchCase = false;
  bool operator==(const RecordFilter&) const = default;
};

// The database window's worker messages: one struct per operation, each holding what the
// operation reads, and its own result type.
namespace SQLDataWork {

// What every result carries: the failure, if any, the step it happened in, and whether a write
// was published.
struct Outcome {
  QString error;
  bool cancelled = false;
  bool saved = false;
  QString phase = QStringLiteral("Starting the operation");
  qint64 errorNumber = 0;
  QString diagnostic;
  bool operator==(const Outcome&) const = default;
};

// The OPEN result: schema version, tables and views, which of them are editable tables (the
// value says STRICT), whether the user may write the file, and its identity.
struct OpenResult : Outcome {
  qint64 schemaVersion = 0;
  QStringList tables;
  Dictionary editableTables;
  bool writeable = false;
  QString sourceIdentity;
  bool operator==(const OpenResult&) const = default;
};

// OPEN: the database file, and the identity it must still have when the list is read again.
struct Open {
  QString path;
  std::optional<QString> sourceIdentity;
  qint64 generation = 0;  // the window's; the worker never reads it
  using Result = OpenResult;
};

// The EXPORT_PREPARE result: the destination's snapshot (a missing one when nothing is there)
// and its name for the question before a replace.
struct ExportPrepareResult : Outcome {
  Files::HeldSnapshot destinationSnapshot;
  QString destinationName;
};

// The EXPORT result: how many records were written.
struct ExportResult : Outcome {
  qint64 written = 0;
};

// EXPORT_PREPARE: the database file and the export's destination, checked before anything is
// written. What is written is one of: a specification's "text", the "selected" lines of one
// record (numbered from "0"; bytes are written as they are) under its "header", or the rows of
// "sql" with its "parameters".
struct ExportPrepare {
  QString path;
  QString sourceIdentity;
  qint64 generation = 0;  // the window's; the worker never reads it
  QString destinationPath;
  std::optional<QString> text;
  std::optional<Dictionary> selected;
  QString header;
  QString sql;
  QVariantList parameters;
  using Result = ExportPrepareResult;
};

// EXPORT: the write, published only while the destination matches the preflight's snapshot.
struct Export : ExportPrepare {
  Files::HeldSnapshot destinationSnapshot;
  using Result = ExportResult;
};

// The EXPORT_DATABASE result: the new folder's name, the records written over every table, the
// tables listed in "Tables.csv", and those left out because the library lacks their module.
struct ExportDatabaseResult : Outcome {
  QString folderName;
  qint64 written = 0;
  qint64 tables = 0;
  QStringList skippedTables;
};

// EXPORT_DATABASE: every table of the database file as CSV, in a new folder inside "parentPath".
struct ExportDatabase {
  QString path;
  QString sourceIdentity;
  qint64 generation = 0;  // the window's; the worker never reads it
  QString parentPath;
  using Result = ExportDatabaseResult;
};

// The MUTATE result: why the file cannot be written, when that is why the edit failed, and the
// rowid of an inserted row of a table that has one.
struct MutateResult : Outcome {
  QString readOnly;
  std::optional<qint64> insertedRowID;
};

// The edit a MUTATE makes: a schema edit, or (the last three) a record edit.
enum class MutateAction { CreateTable, RenameTable, DropTable, AddColumn, RenameColumn, DropColumn, Insert, Update, Delete };

constexpr bool IsRecordEdit(MutateAction action) {
  return action == MutateAction::Insert || action == MutateAction::Update || action == MutateAction::Delete;
}

// MUTATE: one schema edit (the table, the new "name", the "column" and the new column's "type")
// or record edit (the table's column "names", the "changes"
// by column number, each an "expression" ("?" binds its "value", X'…' a blob), and the shown
// "record" with the name of its "rowID" column), made only while the file and its schema version are the
// window's. "selection", "formRows" and "generation" are the window's; the worker never reads them.
struct Mutate {
  QString path;
  QString sourceIdentity;
  qint64 schemaVersion = 0;
  MutateAction action = MutateAction::CreateTable;
  QString table;
  QString name;
  QString column;
  QString type;
  QStringList names;
  Dictionary changes;
  std::optional<SQLPageRow> record;
  QString rowID;
  QString selection;
  std::optional<QVariantList> formRows;  // the record form's rows, to reopen it after a refusal
  qint64 generation = 0;
  using Result = MutateResult;
};

// What a page read answers: the schema version it saw (none when it failed before reading
// it), the column "names", the "structure" (one entry per column, in their order), the "rows" (at most one record), where it stands
// ("offset") among "count" records of "allCount" in all, and the "sql" with its "parameters"
// that an export of the shown records runs.
struct PageResult : Outcome {
  std::optional<qint64> schemaVersion;
  QStringList names;
  QList<SQLColumnFact> structure;
  QList<SQLPageRow> rows;
  qint64 count = 0;
  qint64 allCount = 0;
  qint64 offset = 0;
  QString sql;
  QVariantList parameters;
  bool operator==(const PageResult&) const = default;
};

// The QUERY result: the column that names each record's row id (empty for a view or a table
// without one), the table's specification, and, on a first page published while the records
// or matches are still counted, "countPending" with the count so far, and "allCountPending" while
// the whole table is not counted yet either. "pagePublished" marks a result of a read that
// published its first page before: its page is that one, only its counts are new.
struct QueryResult : PageResult {
  QString rowID;
  std::optional<QString> specification;
  bool countPending = false;
  bool allCountPending = false;
  bool pagePublished = false;
  bool operator==(const QueryResult&) const = default;
};

// The MANUAL result: whether the SELECT has a record after the one shown.
struct ManualResult : PageResult {
  bool hasMore = false;
  bool operator==(const ManualResult&) const = default;
};

// A page read: what QUERY and MANUAL both carry. The window's filter (none for MANUAL), the record
// position ("offset") and the typed SELECT ("manualSQL", empty for a table); the record view
// has no sort choice, so nothing here orders the records. "insertedRowID" is
// the row id of a record just inserted, for the view to open on it. "generation" is the
// window's; the worker never reads it.
struct PageRead {
  QString path;
  QString sourceIdentity;
  qint64 generation = 0;
  QString table;
  RecordFilter filter;
  qint64 offset = 0;
  QString manualSQL;
  std::optional<qint64> insertedRowID;
};

// QUERY: one record of the selected table or view, filtered, with its counts.
struct Query : PageRead {
  using Result = QueryResult;
};

// MANUAL: one record of the typed read-only SELECT.
struct Manual : PageRead {
  using Result = ManualResult;
};

using Operation = std::variant<Open, ExportPrepare, Export, ExportDatabase, Mutate, Query, Manual>;
// The answer to an Operation: the alternative of the same place.
using Reply =
    std::variant<OpenResult, ExportPrepareResult, ExportResult, ExportDatabaseResult, MutateResult, QueryResult, ManualResult>;

}  // namespace SQLDataWork
