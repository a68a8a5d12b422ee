/*
 * Makes one schema or record edit in a transaction of its own and commits it only if the database
 * is still the one the window showed. RunDatabaseMutation checks the name and the file's identity,
 * then ApplyDatabaseMutation opens the file, takes the write lock, compares the schema version,
 * builds the statements and runs them. For record edits RecordMutationSQL writes SQL that finds
 * the row by its shown values, and an edit that touches any number of rows but one is rolled back.
 * Errors travel up as exceptions, and on the way out the result gains a reason when the location
 * explains them.
 */
#include "sqlite/SQLValueText.h"
#include "sqlite/SQLDatabaseMutation.h"

#include <QLocale>
#include <QUuid>

#include <cctype>
#include "core/InvalidArgumentException.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLIdentifier.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLValueType.h"

#include <sqlite3.h>

namespace SQLDatabaseTasks {

namespace {

// SQLite folds ASCII letters only when it compares names.
QString AsciiLower(QString text) {
  // The distance from A to Z to their small letters is 32, so "A" (65) becomes "a" (97). A letter
  // such as "Ä" is left alone, because SQLite treats it as different from "ä".
  for (QChar& c : text) {
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  }
  return text;
}

QVariant Blob(const QByteArray& bytes) { return QVariant::fromValue(SQLBlobValue{bytes}); }

// The record form writes a validated blob as X'…'; it is bound like every other value.
bool BlobLiteral(const QString& expression, QByteArray& bytes) {
  // The shortest literal is X'' with three characters, an empty blob. X'4A6F' has seven, so the
  // middle four are taken as digits and give the two bytes 4A and 6F.
  if (expression.size() < 3 || !expression.startsWith(QLatin1String("X'"), Qt::CaseInsensitive) ||
      !expression.endsWith(QLatin1Char('\'')))
    return false;
  const QString digits = expression.mid(2, expression.size() - 3);
  if (digits.size() % 2 != 0) return false;
  for (QChar c : digits) {
    // Checked here because QByteArray::fromHex skips characters that are not hex digits instead of
    // failing, which would store a different blob without notice.
    if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1())) || c.unicode() > 0x7f) return false;
  }
  bytes = QByteArray::fromHex(digits.toLatin1());
  return true;
}

// Only "?" and a blob literal are accepted, and both end as bound values, so no expression text
// from the form becomes part of the SQL.
QVariant NewValue(const Dictionary& change) {
  const QString expression = change.Value(QStringLiteral("expression")).toString();
  if (expression == QLatin1String("?")) return change.Value(QStringLiteral("value"));
  QByteArray bytes;
  if (BlobLiteral(expression, bytes)) return Blob(bytes);
  throw InvalidArgumentException(QStringLiteral("The record form sent a value that cannot be stored."), 0);
}

}  // namespace

// Names are quoted into the SQL text, so spaces and punctuation are fine, but SQLite stops reading
// a statement at a NUL character.
bool IsUsableSQLiteName(const QString& name) { return !name.trimmed().isEmpty() && !name.contains(QChar(0)); }

// A STRICT table refuses NUMERIC and accepts INT as a type of its own, hence the two lists.
QStringList SQLiteColumnTypes(bool strict) {
  if (strict) return {"INTEGER", "INT", "REAL", "TEXT", "BLOB", "ANY"};
  return {"INTEGER", "REAL", "TEXT", "BLOB", "NUMERIC", "ANY"};
}

// Appends the values in the order of the question marks in the returned SQL, so the two must be
// changed together. The caller passes an empty list.
QString RecordMutationSQL(const SQLDataWork::Mutate& payload, const QString& target, QVariantList& parameters) {
  const QStringList& names = payload.names;
  const SQLDataWork::MutateAction action = payload.action;

  QStringList columns;
  QStringList markers;
  QStringList assignments;
  if (action != SQLDataWork::MutateAction::Delete) {
    // An insert of a row of defaults may come without changes.
    const Dictionary& changes = payload.changes;
    for (qsizetype i = 0; i < changes.Count(); ++i) {
      bool ok = false;
      // The keys are column numbers written as text. With the names "id" and "title", key "1" sets
      // "title", while "2" or "x" is refused.
      const qsizetype index = changes.Keys().at(i).toLongLong(&ok);
      if (!ok || index < 0 || index >= names.size())
        throw InvalidArgumentException(QStringLiteral("The record form named a column the table does not have."), 0);
      const QString q = QuoteIdentifier(names.at(index));
      columns.append(q);
      markers.append(QStringLiteral("?"));
      assignments.append(q + QStringLiteral(" = ?"));
      parameters.append(NewValue(changes.ValueAt(i).value<Dictionary>()));
    }
  }

  if (action == SQLDataWork::MutateAction::Insert) {
    // SQLite has no form of INSERT with an empty column list, so a row made wholly of defaults
    // needs its own statement.
    if (columns.isEmpty()) return QStringLiteral("INSERT INTO ") + target + QStringLiteral(" DEFAULT VALUES");
    return QStringLiteral("INSERT INTO ") + target + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + markers.join(QStringLiteral(", ")) + QStringLiteral(")");
  }

  if (!payload.record || names.isEmpty())
    throw DatabaseException(QStringLiteral("The selected record is no longer available."), 0);
  const SQLPageRow& record = *payload.record;

  QStringList terms;
  const QString& rowID = payload.rowID;
  // The row id finds the row; the cell tests below still follow, so a row whose values were
  // changed by someone else no longer matches.
  if (!rowID.isEmpty()) {
    terms.append(QuoteIdentifier(rowID) + QStringLiteral(" IS ?"));
    parameters.append(record.rowID.value_or(0));
  }
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString q = QuoteIdentifier(names.at(i));
    // A column the record does not hold compares as NULL.
    const SQLCell cell = record.cells.value(i);
    const QByteArray& stored = cell.stored;
    // The storage type is compared as well as the value, because SQLite treats 1 and 1.0 as equal
    // and an edit would otherwise accept a row whose stored type has changed.
    switch (cell.storage) {
      case SQLValueType::Null:
        terms.append(q + QStringLiteral(" IS NULL"));
        break;
      case SQLValueType::Real:
        terms.append(QStringLiteral("typeof(") + q + QStringLiteral(") = 'real' AND ") + q + QStringLiteral(" IS ?"));
        // The C locale always reads a point as the decimal separator, whatever the user's settings
        // are.
        parameters.append(QLocale::c().toDouble(QString::fromUtf8(stored)));
        break;
      case SQLValueType::Blob: {
        // The snapshot keeps blobs as "base64:" + Base64; compared as bytes, so no hex text
        // doubles the size of what is bound.
        terms.append(QStringLiteral("typeof(") + q + QStringLiteral(") = 'blob' AND ") + q + QStringLiteral(" = ?"));
        parameters.append(Blob(BlobFromText(stored)));
        break;
      }
      case SQLValueType::Integer:
        terms.append(QStringLiteral("typeof(") + q + QStringLiteral(") = 'integer' AND ") + q + QStringLiteral(" IS ?"));
        parameters.append(QString::fromUtf8(stored).toLongLong());
        break;
      default:
        // BINARY overrides the column's own collation; in a NOCASE column "abc" would otherwise
        // match a record that now holds "ABC".
        terms.append(QStringLiteral("typeof(") + q + QStringLiteral(") = 'text' AND ") + q +
                     QStringLiteral(" COLLATE BINARY IS ?"));
        // Stored bytes go back unchanged, even when they are not valid UTF-8.
        parameters.append(QVariant(stored));
        break;
    }
  }
  // For row id 3 with the cells 7 and NULL there are three terms but only two values, 3 and 7,
  // since IS NULL binds nothing. An update of one column binds its new value before those two. The
  // list cannot be empty, as names was checked above.
  const QString where = QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
  if (action == SQLDataWork::MutateAction::Delete) return QStringLiteral("DELETE FROM ") + target + where;
  // The update's new values come first, then the row's identity.
  return QStringLiteral("UPDATE ") + target + QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) + where;
}

namespace {

void ApplyDatabaseMutation(const DatabaseSource& source, const SQLDataWork::Mutate& payload,
                           const std::shared_ptr<SQLDataRequest>& request, SQLDataWork::MutateResult& result) {
  std::shared_ptr<SQLReadDatabase> db = SQLReadDatabase::Open(source.file, request, true);
  // True only between BEGIN and a successful COMMIT; it tells cleanUp whether there is a
  // transaction to roll back.
  bool open = false;
  auto cleanUp = [&] {
    if (request) request->DetachDatabase(db.get());
    if (open) {
      // An exception from here would replace the one that ended the edit, so the rollback's own
      // failure is swallowed.
      try {
        db->ExecuteSQL(QStringLiteral("ROLLBACK"));
      } catch (...) {
        // The close below ends the transaction all the same.
      }
    }
    try {
      db->Close();
    } catch (...) {
    }
  };

  try {
    if (request) request->AttachDatabase(db);
    VerifyDatabaseConnection(*db, source.look, false);
    // IMMEDIATE takes the write lock now, so no other connection can change the schema or the
    // record between the checks below and the edit.
    db->ExecuteSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"));
    open = true;

    {
      auto rows = db->SelectSQL(QStringLiteral("PRAGMA schema_version"));
      const qint64 version = rows->IntegerAt(0);
      rows->Close();
      // SQLite changes this number with each change to the schema, so column numbers and names
      // taken from an older structure are not applied to a new one.
      if (version != payload.schemaVersion)
        throw DatabaseException(QStringLiteral("The database structure changed. Reopen the database before editing it."), 0);
    }

    using Action = SQLDataWork::MutateAction;
    const Action action = payload.action;
    const QString& table = payload.table;
    const QString target = QStringLiteral("main.") + QuoteIdentifier(table);

    bool strict = false;
    if (action != Action::CreateTable) {
      auto rows = db->SelectSQL(
          QStringLiteral("SELECT type, strict FROM temp.pragma_table_list() WHERE schema = 'main' AND name = ?"), table);
      // The end-of-rows test must come before TextAt, since a table that has gone gives no row.
      // Views, virtual tables and SQLite's own "sqlite_" tables are refused.
      const bool editable = !table.toLower().startsWith(QLatin1String("sqlite_")) && !rows->AfterLastRow() &&
                            rows->TextAt(0) == QLatin1String("table");
      if (editable) strict = rows->IntegerAt(1) != 0;
      rows->Close();
      if (!editable) throw DatabaseException(QStringLiteral("The selected object is not an editable table."), 0);
    }

    QVariantList parameters;
    QStringList statements;
    bool recordEdit = false;
    auto name = [&payload] { return QuoteIdentifier(payload.name); };
    auto column = [&payload] { return QuoteIdentifier(payload.column); };
    switch (action) {
      case Action::CreateTable:
        statements << QStringLiteral("CREATE TABLE main.") + name() + QStringLiteral(" (id INTEGER PRIMARY KEY)");
        break;
      case Action::RenameTable: {
        const QString& newName = payload.name;
        // Renaming "Users" to "users" takes two statements, through a name with a random part.
        // Both run in the one transaction, so a failure of the second also undoes the first.
        if (newName != table && AsciiLower(newName) == AsciiLower(table)) {
          // SQLite sees a name that differs only in letter case as taken; go through a free one.
          const QString between = QStringLiteral("norvalk_rename_") + QUuid::createUuid().toString(QUuid::Id128);
          statements << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" RENAME TO ") + QuoteIdentifier(between);
          statements << QStringLiteral("ALTER TABLE main.") + QuoteIdentifier(between) + QStringLiteral(" RENAME TO ") +
                            QuoteIdentifier(newName);
        } else {
          statements << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" RENAME TO ") + QuoteIdentifier(newName);
        }
        break;
      }
      case Action::DropTable:
        statements << QStringLiteral("DROP TABLE ") + target;
        break;
      case Action::AddColumn: {
        const QString& type = payload.type;
        // The type goes into the statement unquoted, so it has to match one of the listed words;
        // letter case does not matter.
        if (!SQLiteColumnTypes(strict).contains(type, Qt::CaseInsensitive))
          throw InvalidArgumentException(QStringLiteral("This table does not support that column type."), 0);
        statements << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" ADD COLUMN ") + name() +
                          QStringLiteral(" ") + type;
        break;
      }
      case Action::RenameColumn:
        statements << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" RENAME COLUMN ") + column() +
                          QStringLiteral(" TO ") + name();
        break;
      case Action::DropColumn:
        statements << QStringLiteral("ALTER TABLE ") + target + QStringLiteral(" DROP COLUMN ") + column();
        break;
      case Action::Insert:
      case Action::Update:
      case Action::Delete:
        statements << RecordMutationSQL(payload, target, parameters);
        recordEdit = true;
        break;
      default:
        throw InvalidArgumentException(QStringLiteral("Unknown database edit."), 0);
    }

    result.phase = QStringLiteral("Applying the database edit");
    for (const QString& statement : statements) db->ExecuteEdit(statement, recordEdit ? parameters : QVariantList());

    if (recordEdit) {
      // changes() reports on the latest statement that modified rows on this connection, so it is
      // read directly after the edit. Rows changed by triggers are not counted.
      auto rows = db->SelectSQL(QStringLiteral("SELECT changes(), last_insert_rowid()"));
      const qint64 changed = rows->IntegerAt(0);
      const qint64 inserted = rows->IntegerAt(1);
      rows->Close();
      // Zero means the record no longer has the shown values; two or more means identical rows
      // that no row id tells apart. Throwing here rolls the edit back.
      if (changed != 1)
        throw DatabaseException(QStringLiteral("The record changed on disk or could not be uniquely identified. "
                                               "Refresh the table and try again."),
                                0);
      // A table without a row id leaves last_insert_rowid() at an earlier value, so the number is
      // passed on only when the window named a row id column.
      if (action == Action::Insert && !payload.rowID.isEmpty()) result.insertedRowID = inserted;
    }

    // Checked again as late as possible, so the edit is not committed to a file that the path no
    // longer leads to.
    CheckedDatabaseSource(payload.path, payload.sourceIdentity);

    // If BeginPublication refuses, the commit is skipped without an exception; cleanUp rolls back
    // and saved stays false.
    if (!request || request->BeginPublication()) {
      if (request) request->DetachDatabase(db.get());
      db->ExecuteSQL(QStringLiteral("COMMIT"));
      // Cleared only after COMMIT has returned. If it throws, for instance because the database is
      // busy, the flag is still set and cleanUp rolls back.
      open = false;
      result.saved = true;
    }
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

}  // namespace

void RunDatabaseMutation(const SQLDataWork::Mutate& payload, const std::shared_ptr<SQLDataRequest>& request,
                         SQLDataWork::MutateResult& result) {
  RequireSourceIdentity(payload.sourceIdentity);
  // The edits that give a name; a column being renamed or dropped keeps whatever name it has.
  using Action = SQLDataWork::MutateAction;
  const Action action = payload.action;
  if ((action == Action::CreateTable || action == Action::RenameTable || action == Action::AddColumn ||
       action == Action::RenameColumn) &&
      !IsUsableSQLiteName(payload.name))
    throw InvalidArgumentException(QStringLiteral("Enter a name for the table or column."), 0);
  const DatabaseSource source = CheckedDatabaseSource(payload.path, payload.sourceIdentity);
  const QString& file = source.file;
  // SQLite's words for a file or folder that became read-only since it was opened ("attempt to
  // write a readonly database", an access mode refused) do not say which: the result says it.
  // Nor does "unable to open database file" say that the journal's name is too long.
  const auto explain = [&](int errorNumber) {
    const QString readOnly = ReadOnlyDatabaseLocation(file);
    if (!readOnly.isEmpty()) result.readOnly = readOnly;
    else if ((errorNumber & 0xFF) == SQLITE_CANTOPEN) result.readOnly = JournalNameTooLong(file);
  };
  try {
    ApplyDatabaseMutation(source, payload, request, result);
  } catch (const RuntimeException& error) {
    // Only adds the reason to the result; the exception goes on unchanged, so RunTyped still
    // records SQLite's message and number.
    explain(error.ErrorNumber());
    throw;
  } catch (...) {
    // Without an error number only the read-only check can apply, as 0 does not match
    // SQLITE_CANTOPEN.
    explain(0);
    throw;
  }
}

}  // namespace SQLDatabaseTasks
