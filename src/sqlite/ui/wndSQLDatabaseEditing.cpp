// The database window's editing: which tables may be edited, the schema edits and the one queue
// every change to the database goes through.
#include "sqlite/ui/wndSQLDatabase.h"

#include <utility>

#include "windows/AppShell.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "sqlite/SQLDatabaseMutation.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"
#include "windows/wndPrompt.h"

using Action = SQLDataWork::MutateAction;

// Gives an empty string when no valid row is selected. IsEditableTable refuses an empty name, so
// callers can pass the result straight on.
QString wndSQLDatabase::SelectedEditTable() const {
  const int row = mTables->SelectedRowIndex();
  if (row < 0 || row >= mTables->RowCount()) return QString();
  return mTables->CellTextAt(row, 0);
}

// The keys of mEditableTables are the editable table names; the value under each key is the strict
// flag that PromptSchemaEdit reads for a new column.
bool wndSQLDatabase::IsEditableTable(const QString& name) const { return !name.isEmpty() && mEditableTables.HasKey(name); }

bool wndSQLDatabase::IsDeleteKey(const QString& key) {
  // In ASCII, 8 is backspace and 127 is delete; 0xF728 lies in the Unicode private use area.
  return key == QString(QChar(8)) || key == QString(QChar(127)) || key == QString(QChar(0xF728));
}

// The conditions build on each other: a writeable database, then an editable table, then a
// selected column or a shown record. A catalog that needs a refresh makes canEdit false and so
// disables all nine buttons.
void wndSQLDatabase::UpdateDatabaseEditing(bool allowed, bool tableShown) {
  const bool canEdit = allowed && mDatabaseWriteable && !mWork.CatalogNeedsRefresh();
  const bool tableEditable = canEdit && tableShown && IsEditableTable(SelectedEditTable());
  const bool columnSelected = tableEditable && mWork.DataReady() && mStructure->SelectedRowIndex() >= 0;
  const bool recordShown = tableEditable && mWork.DataReady() && mWork.ShownRecord().has_value();
  // Adding a table is the one action that needs no selected table, so it depends on canEdit alone.
  mTableActions->SetEnabledByTag(SegmentedButtonBRV::kAddTag, canEdit);
  mTableActions->SetEnabledByTag(SegmentedButtonBRV::kEditTag, tableEditable);
  mTableActions->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, tableEditable);
  mColumnActions->SetEnabledByTag(SegmentedButtonBRV::kAddTag, tableEditable && mWork.DataReady());
  mColumnActions->SetEnabledByTag(SegmentedButtonBRV::kEditTag, columnSelected);
  mColumnActions->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, columnSelected);
  mRecordActions->SetEnabledByTag(SegmentedButtonBRV::kAddTag, tableEditable && mWork.DataReady());
  mRecordActions->SetEnabledByTag(SegmentedButtonBRV::kEditTag, recordShown);
  mRecordActions->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, recordShown);
}

// Returns true when the edit was accepted, either queued or deferred, not when it was carried out.
// False means nothing was kept and the caller may treat the request as refused.
bool wndSQLDatabase::QueueSchemaEdit(Action action) {
  SQLDatabaseWork& w = mWork;
  if (!w.DatabaseReady() || !mDatabaseWriteable || w.CatalogNeedsRefresh() || w.CloseWhenStopped() || QuitPending())
    return false;
  const QString table = SelectedEditTable();
  // Creating a table is exempt because it does not act on the selection. The other edits need an
  // editable table and are refused while a manual query is shown.
  if (action != Action::CreateTable && (w.ShowsManualQuery() || !IsEditableTable(table))) return false;
  QString column;
  if (action == Action::RenameColumn || action == Action::DropColumn) {
    const int row = mStructure->SelectedRowIndex();
    if (row < 0) return false;
    column = mStructure->CellTextAt(row, 0);
  }
  // Records what was selected at the moment of asking. RunQueuedSchemaEdit compares it with the
  // window's state before anything opens.
  const SchemaEditRequest request{action, w.DataGeneration(), table, column};
  if (!w.IsBusy()) {
    QueueWindowAction(1, QStringLiteral("EditSchema"), QVariant::fromValue(request));
    return true;
  }
  // Only a table rename or drop waits, and only for a table read.
  if (action != Action::RenameTable && action != Action::DropTable) return false;
  if (RecordFormOpen() || w.ModalDialogOpen() || w.ExportDialogOpen() || w.OpeningDatabase() || w.ExportActive()) return false;
  // With a worker running, its request must be a Query; a running change or any other work refuses
  // the edit. With no worker, a query that is still pending is accepted as the reason to wait.
  if (w.HasWorker()) {
    if (!std::holds_alternative<SQLDataWork::Query>(w.DataRequest()->Work)) return false;
  } else if (!w.QueryPending()) {
    return false;
  }
  w.DeferSchemaEdit(request);
  return true;
}

// Drops the request silently if the data or selection moved on. If a drop was asked for on table
// "a" and "b" is selected by the time this runs, nothing happens, instead of the edit landing on
// "b".
void wndSQLDatabase::RunQueuedSchemaEdit(const SchemaEditRequest& request) {
  if (request.generation != mWork.DataGeneration() || request.table != SelectedEditTable()) return;
  const Action action = request.action;
  if (action == Action::RenameColumn || action == Action::DropColumn) {
    const int row = mStructure->SelectedRowIndex();
    // The column name is compared, not just the row, because the same row can hold another column
    // after a reload.
    if (row < 0 || mStructure->CellTextAt(row, 0) != request.column) return;
  }
  EditSchema(action);
}

// Checks the state again because it may have changed since the edit was queued, and reads table
// and column afresh. The prompt only builds a request; the change starts in QueueDatabaseMutation
// after the dialog has ended.
void wndSQLDatabase::EditSchema(Action action) {
  SQLDatabaseWork& w = mWork;
  if (w.IsBusy() || w.CatalogNeedsRefresh() || !w.DatabaseReady() || !mDatabaseWriteable || QuitPending()) return;
  const QString table = SelectedEditTable();
  if (action != Action::CreateTable && (w.ShowsManualQuery() || !IsEditableTable(table))) return;
  QString column;
  if (action == Action::RenameColumn || action == Action::DropColumn) {
    const int row = mStructure->SelectedRowIndex();
    if (row < 0) return;
    column = mStructure->CellTextAt(row, 0);
  }
  const qint64 generation = w.DataGeneration();
  std::optional<SQLDataWork::Mutate> request;
  BeginDatabaseDialog();
  try {
    request = PromptSchemaEdit(action, table, column);
  } catch (const std::exception& error) {
    // The message is held and appears after EndDatabaseDialog; the request stays empty, so no
    // change follows.
    ShowDataMessage(QStringLiteral("The database edit dialog could not open.\n\n") + MessageOf(error));
  }
  EndDatabaseDialog();
  // The answer counts only for the data it was asked about. If the generation changed while the
  // prompt was open, it is discarded.
  if (request && w.DataGeneration() == generation) QueueDatabaseMutation(*request);
}

// Reports the bad name itself, so callers only have to stop.
bool wndSQLDatabase::ValidSQLiteName(const QString& name) {
  if (SQLDatabaseTasks::IsUsableSQLiteName(name)) return true;
  ShowDataMessage(QStringLiteral("Enter a name for the table or column."));
  return false;
}

// Turns the user's answer into a request without touching the database. An empty result covers a
// cancelled prompt, an unusable name, an unchanged name and an action that has no prompt here.
std::optional<SQLDataWork::Mutate> wndSQLDatabase::PromptSchemaEdit(Action action, const QString& table, const QString& column) {
  SQLDataWork::Mutate request;
  request.action = action;
  request.table = table;
  request.column = column;
  // Names the table to select after the edit, which FinishDatabaseMutation passes to
  // NoteSchemaEdited. Renaming "a" to "b" gives table "a", name "b" and selection "b"; a column
  // edit keeps the selection on its table.
  request.selection = table;
  // A name that cannot be used is refused in the prompt itself, which stays open with what was
  // typed; the checks after it stand for prompts that do not judge their answers.
  const wndPrompt::AnswerCheck usableName = [](const PromptFields& answer, QString& reason) {
    if (SQLDatabaseTasks::IsUsableSQLiteName(answer.name.trimmed())) return true;
    reason = QStringLiteral("Enter a name for the table or column.");
    return false;
  };
  const auto askName = [&](const QString& title, const QString& label, const QString& value,
                           const QString& button) -> std::optional<PromptFields> {
    if (NamePrompt) return NamePrompt(title, label, value);
    return wndPrompt::AskFields(this, title, label, value, QString(), QString(), button, QString(), usableName);
  };
  if (action == Action::CreateTable || action == Action::RenameTable || action == Action::RenameColumn) {
    const bool create = action == Action::CreateTable;
    const bool renameColumn = action == Action::RenameColumn;
    const QString start = create ? QString() : renameColumn ? column : table;
    const std::optional<PromptFields> answer =
        askName(create ? QStringLiteral("New Table") : renameColumn ? QStringLiteral("Rename Column") : QStringLiteral("Rename Table"),
                renameColumn ? QStringLiteral("Column name") : QStringLiteral("Table name"), start,
                create ? QStringLiteral("Create") : QStringLiteral("Rename"));
    if (!answer) return std::nullopt;
    const QString name = answer->name.trimmed();
    // The comparison uses the trimmed text, so renaming "a" to " a " ends quietly with no request,
    // and no write is started for a name that stays the same.
    if (!ValidSQLiteName(name) || name == start) return std::nullopt;
    request.name = name;
    if (!renameColumn) request.selection = name;
    return request;
  }
  if (action == Action::DropTable || action == Action::DropColumn) {
    const bool dropTable = action == Action::DropTable;
    const QString message = QStringLiteral("Delete ") + (dropTable ? QStringLiteral("table ") : QStringLiteral("column ")) +
                            SQLDatabaseTasks::DisplayName(dropTable ? table : column) + QStringLiteral("?");
    if (!ConfirmDatabaseAction(message, QStringLiteral("This permanently removes its data from the database."),
                               QStringLiteral("Delete"), QStringLiteral("Cancel")))
      return std::nullopt;
    // The dropped table no longer exists, so there is nothing to select afterwards.
    if (dropTable) request.selection.clear();
    return request;
  }
  if (action == Action::AddColumn) {
    // The strict flag decides which column types are offered.
    const bool strict = mEditableTables.Value(table).toBool();
    const QStringList types = SQLDatabaseTasks::SQLiteColumnTypes(strict);
    const std::optional<PromptFields> answer =
        ColumnPrompt ? ColumnPrompt(QStringLiteral("New Column"), types)
                     : wndPrompt::AskChoiceFields(this, QStringLiteral("New Column"), QStringLiteral("Column name"), QString(),
                                                  QStringLiteral("Type"), QStringLiteral("TEXT"), QStringLiteral("Add"), types,
                                                  false, usableName);
    if (!answer) return std::nullopt;
    const QString name = answer->name.trimmed();
    if (!ValidSQLiteName(name)) return std::nullopt;
    request.name = name;
    request.type = answer->value;
    return request;
  }
  return std::nullopt;
}

// The last gate before the worker, passed without a message when it refuses. The payload is taken
// by value because the file path, source identity and schema version are filled in here from the
// current state; the prompt leaves them unset.
void wndSQLDatabase::QueueDatabaseMutation(SQLDataWork::Mutate payload) {
  SQLDatabaseWork& w = mWork;
  if (w.IsBusy() || w.CloseWhenStopped() || w.CatalogNeedsRefresh() || !mDatabaseWriteable || w.SourceFile().isEmpty()) return;
  if (QuitPending()) return;
  payload.path = w.SourceFile();
  payload.sourceIdentity = w.SourceIdentity();
  payload.schemaVersion = w.SchemaVersion();
  w.StartWorker(payload);
}

// Saves the filter and record position for the reload that follows a column edit. With a filter on
// "city", renaming that column to "town" leaves the filter on "town", while dropping it turns the
// filter into a search of all columns. Adding a column leaves the filter unchanged.
void wndSQLDatabase::KeepViewAfterColumnEdit(const SQLDataWork::Mutate& edit) {
  // Cleared first, so an edit that keeps no view cannot pick up one saved by an earlier edit.
  mViewAfterEdit.reset();
  const bool columnEdit = edit.action == Action::AddColumn || edit.action == Action::RenameColumn ||
                          edit.action == Action::DropColumn;
  if (!columnEdit || mWork.ShowsManualQuery() || SelectedEditTable() != edit.table) return;
  RecordFilter filter = CurrentView().filter;
  // A filter on the edited column follows it to its new name; on a dropped one it searches every column.
  if (!filter.allColumns && filter.column == edit.column) {
    if (edit.action == Action::RenameColumn) {
      filter.column = edit.name;
    } else if (edit.action == Action::DropColumn) {
      filter.allColumns = true;
      filter.column.clear();
    }
  }
  mViewAfterEdit = ViewAfterEdit{edit.table, filter, mWork.CurrentRecord()};
}

// Takes the outcome of a change: saved, cancelled or failed. A null result means the operation
// ended without reporting one, and is treated as a failure.
void wndSQLDatabase::FinishDatabaseMutation(const SQLDataWork::Mutate& payload, const SQLDataWork::MutateResult* result) {
  SQLDatabaseWork& w = mWork;
  const bool saved = result && result->saved;
  const bool recordEdit = SQLDataWork::IsRecordEdit(payload.action);
  // Taken for every outcome but acted on only after a successful save, so a failed save does not
  // quit the application.
  const bool quitAfterSave = mAfterSave.Take().quit;
  if (saved && quitAfterSave) AppShell::RequestQuitSoon();
  if (saved) {
    // What the edit changed is noted whatever happens next, so a quit that is cancelled later
    // never leaves an old list or record on screen; only the reload waits for a window that stays.
    const bool staying = !w.CloseWhenStopped() && !QuitPending() && !quitAfterSave;
    if (recordEdit) {
      w.MarkDataStale();
      if (!staying) return;
      w.QueueDataQuery(false, CurrentView());
      // The new row is remembered only if the query was really accepted, since it is that reload
      // which should lead to the row. Edits that insert nothing carry no row ID.
      if (w.QueryPending() && result->insertedRowID) w.RememberInsertedRow(*result->insertedRowID);
    } else {
      w.NoteSchemaEdited(payload.selection);
      if (!staying) return;
      // Must come before the catalog refresh, because it reads the filter and record position that
      // are on screen now.
      KeepViewAfterColumnEdit(payload);
      w.RefreshDatabaseCatalog();
    }
    return;
  }
  // A cancelled change is no failure, so it ends without a message.
  if (result && result->cancelled) return;
  // What keeps the file from being written (read-only, a name with no room for the journal's) is
  // said first; SQLite's own words follow as details.
  const QString readOnly = result ? result->readOnly : QString();
  const QString message = QStringLiteral("Could not save the database change.\n\n") +
                          (readOnly.isEmpty() ? QString() : readOnly + QStringLiteral("\n\n")) +
                          (result ? SQLDatabaseTasks::DatabaseFailureDetails(*result)
                                  : QStringLiteral("The database operation ended before a result was available."));
  // A failed record edit goes back to its form with the entered values and the message together,
  // so the message is not shown separately as well. When the window is closing or a quit is
  // pending, the form is not reopened and the plain message path is used.
  if (payload.formRows && !w.CloseWhenStopped() && !QuitPending()) {
    QueueWindowAction(1, QStringLiteral("RetryRecordForm"),
                      QVariant::fromValue(SQLDatabaseWindowInternal::RecordFormRetry{payload, message}));
    return;
  }
  ShowDataMessage(message);
}
