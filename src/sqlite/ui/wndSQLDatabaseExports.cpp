// The database window's exports: CSV of the records, of one record and of the whole database, and
// the table's specification.
#include "sqlite/ui/wndSQLDatabase.h"

#include <QApplication>

#include "files/FileSnapshot.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderDialogOptionsBRV.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "sqlite/SQLCSVFormat.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"
#include "windows/FocusReturn.h"

// Carries an export from its command to its end. Each starting method notes the data generation,
// opens a dialog with the export-dialog flag on, and then hands a payload to the worker or gives
// the controls back. An ExportPrepare comes back to CompleteCSVPreflight, which asks before a file
// is replaced and starts the Export itself. FinishExport closes the run: it takes back the
// export-active flag and the opener that the starting method set. Data that changed meanwhile, or
// a window about to close, stops the export at these steps.
QString wndSQLDatabase::ChooseSaveFile(const QString& title, const QString& suggestedName) {
  if (SaveFileChooser) return SaveFileChooser(title, suggestedName);
  FolderDialogOptionsBRV options;
  options.Title = title;
  options.SaveFileName = suggestedName;
  options.StartDirectory = FolderItemExtension::Parent(mWork.SourceFile());
  // The preflight asks before an existing file is replaced, after it has checked the file.
  options.ConfirmReplace = false;
  return FolderItemExtension::GetSaveMasterDialogBRV(options);
}

void wndSQLDatabase::GiveBackAfterDialog(FocusReturn& opener) {
  // Nothing was chosen and no work starts: the controls are on again, the opener has the keys.
  if (mWork.IsClosed() || mWork.CloseWhenStopped()) return;
  // The actions are updated first: a disabled widget cannot take the keyboard focus.
  UpdateDataActions();
  opener.Return();
}

// The generation noted here is what CompleteCSVPreflight later compares with the window's, so a
// request must be built for the data it exports.
SQLDataWork::ExportPrepare wndSQLDatabase::ExportRequest() const {
  SQLDataWork::ExportPrepare prepare;
  prepare.path = mWork.SourceFile();
  prepare.sourceIdentity = mWork.SourceIdentity();
  prepare.generation = mWork.DataGeneration();
  return prepare;
}

// Exports what the shown page was read with (the applied SQL, parameters and filter), not what the
// filter controls hold now. A null selection means all those records; otherwise it holds one
// record's fields.
void wndSQLDatabase::BeginCSVExport(const Dictionary* selection) {
  SQLDatabaseWork& w = mWork;
  // The applied SQL is empty after the details are cleared or a page failed to display, so there
  // is nothing to export then.
  if (!w.DataReady() || w.IsBusy() || w.QueryPending() || w.ExportDialogOpen() || w.CloseWhenStopped() ||
      w.SourceFile().isEmpty() || mAppliedSQL.isEmpty())
    return;
  // Noted before the dialog, because the data can change while it is open.
  const qint64 generation = w.DataGeneration();
  // A listed name can hold "/" or characters other file systems refuse.
  const QString base = w.ShowsManualQuery() ? QStringLiteral("Query Results")
                                                 : SQLDatabaseTasks::SafeCSVBaseName(SelectedTableName());
  SQLDataWork::ExportPrepare payload = ExportRequest();
  payload.sql = mAppliedSQL;
  payload.parameters = mAppliedParameters;
  payload.header = CSVHeader();
  QString title;
  QString suggested = base + QStringLiteral(".csv");
  if (selection) {
    Dictionary selected;
    // The fields are keyed by position as text: three fields are read under "0", "1" and "2". The
    // keys must run from 0 without a gap.
    for (qsizetype i = 0; i < selection->Count(); ++i)
      selected.SetValue(QString::number(i), selection->Value(QString::number(i)));
    payload.selected = selected;
    title = QStringLiteral("Export Current Record as CSV");
    // A base of "Orders" suggests "Orders - Record.csv", apart from the "Orders.csv" of a full
    // export.
    suggested = base + QStringLiteral(" - Record.csv");
  } else {
    title = mAppliedFilter.text.isEmpty() ? QStringLiteral("Export All Records as CSV")
                                         : QStringLiteral("Export Matching Records as CSV");
  }
  FocusReturn opener(this);
  // While this is on, ReloadTable does nothing and a second CSV export is refused. A failing
  // dialog is caught below, so the flag is cleared on that path too.
  w.SetExportDialogOpen(true);
  UpdateDataActions();
  QString chosen;
  QString failure;
  try {
    chosen = ChooseSaveFile(title, suggested);
  } catch (const std::exception& error) {
    failure = MessageOf(error);
    chosen.clear();
  }
  w.SetExportDialogOpen(false);
  UpdateDataActions();
  // A close asked for during the dialog is carried out now, before any message or new work.
  if (w.CloseWhenStopped()) {
    CloseBRV();
    return;
  }
  if (!failure.isEmpty()) ShowDataMessage(QStringLiteral("The save dialog could not be opened.\n\n") + failure);
  // The payload was filled before the dialog. If the generation went from 7 to 8 meanwhile, its
  // SQL belongs to data no longer shown, and the export is dropped without a message.
  if (chosen.isEmpty() || w.DataGeneration() != generation) {
    GiveBackAfterDialog(opener);
    return;
  }
  payload.destinationPath = FolderItemExtension::NativePath(chosen);
  w.SetExportActive(true);
  // The export outlives this call, so the opener is kept for FinishExport to use.
  mExportOpener = opener;
  SetFilterStatus(QString());
  w.StartWorker(payload);
  UpdateDataActions();
}

void wndSQLDatabase::ExportCurrentRecord() {
  // The export was scheduled for one generation; if the data changed before this runs, the record
  // on show may be another one and nothing is exported.
  if (!mWork.DataReady() || mWork.IsBusy() || !mWork.ShownRecord() || mWork.CloseWhenStopped() ||
      mScheduledExportGeneration != mWork.DataGeneration())
    return;
  // A local is enough: BeginCSVExport reads the fields into its payload before the dialog and
  // keeps no pointer to them.
  const Dictionary record = CurrentRecordCSV();
  BeginCSVExport(&record);
}

// Needs an open database but no shown page, so the applied SQL and filter play no part.
void wndSQLDatabase::BeginDatabaseCSVExport() {
  SQLDatabaseWork& w = mWork;
  if (w.IsBusy() || !w.DatabaseReady() || w.SourceFile().isEmpty() || w.CloseWhenStopped()) return;
  const qint64 generation = w.DataGeneration();
  FocusReturn opener(this);
  w.SetExportDialogOpen(true);
  UpdateDataActions();
  QString folder;
  QString failure;
  try {
    if (FolderChooser) {
      folder = FolderChooser();
    } else {
      FolderDialogOptionsBRV options;
      options.Title = QStringLiteral("Export Database as CSV");
      options.Prompt = QStringLiteral("Choose a folder for a new database export folder.");
      options.AllowFileSelection = false;
      options.AllowFolderSelection = true;
      options.AllowMultipleSelection = false;
      options.StartDirectory = FolderItemExtension::Parent(w.SourceFile());
      const QStringList chosen = FolderItemExtension::GetOpenMasterDialogBRV(options);
      folder = chosen.isEmpty() ? QString() : chosen.first();
    }
  } catch (const std::exception& error) {
    failure = MessageOf(error);
  }
  w.SetExportDialogOpen(false);
  // A cancelled dialog gives an empty folder and leaves the same way as an unusable outcome: no
  // worker starts.
  if (!DialogOutcomeUsable(failure, generation) || folder.isEmpty()) {
    GiveBackAfterDialog(opener);
    return;
  }
  SQLDataWork::ExportDatabase payload;
  payload.path = w.SourceFile();
  payload.sourceIdentity = w.SourceIdentity();
  payload.generation = w.DataGeneration();
  payload.parentPath = FolderItemExtension::NativePath(folder);
  w.SetExportActive(true);
  mExportOpener = opener;
  SetFilterStatus(QString());
  w.StartWorker(payload);
}

// The text comes ready from the caller, so no page has to be shown, unlike for a CSV of records.
void wndSQLDatabase::BeginSpecificationExport(const QString& text, const QString& tableName) {
  SQLDatabaseWork& w = mWork;
  if (w.IsBusy() || w.CloseWhenStopped() || w.SourceFile().isEmpty()) return;
  const qint64 generation = w.DataGeneration();
  FocusReturn opener(this);
  w.SetExportDialogOpen(true);
  UpdateDataActions();
  QString chosen;
  QString failure;
  try {
    chosen = ChooseSaveFile(QStringLiteral("Export Table Specification"),
                            SQLDatabaseTasks::SafeCSVBaseName(tableName) + QStringLiteral(".sql"));
  } catch (const std::exception& error) {
    failure = MessageOf(error);
    chosen.clear();
  }
  w.SetExportDialogOpen(false);
  if (!DialogOutcomeUsable(failure, generation) || chosen.isEmpty()) {
    GiveBackAfterDialog(opener);
    return;
  }
  SQLDataWork::ExportPrepare payload = ExportRequest();
  payload.destinationPath = FolderItemExtension::NativePath(chosen);
  // Sent as an ExportPrepare with text in place of SQL, so it passes the same preflight and
  // replace question as a CSV.
  payload.text = text + QLatin1Char('\n');
  w.SetExportActive(true);
  mExportOpener = opener;
  w.StartWorker(payload);
}

void wndSQLDatabase::CompleteCSVPreflight(const SQLDataWork::ExportPrepare& prepare,
                                          const std::shared_ptr<SQLDataRequest>& request,
                                          const SQLDataWork::ExportPrepareResult* result) {
  const QString details =
      result ? SQLDatabaseTasks::DatabaseFailureDetails(*result) : QStringLiteral("The destination could not be verified.");
  // Asked twice, before and after the replace question, since the data or the window's state can
  // change while the question is open.
  const auto current = [&] { return prepare.generation == mWork.DataGeneration() && !mWork.CloseWhenStopped(); };
  // Checked before the failure details, so an export that was cancelled or overtaken ends without
  // an error message.
  if (!current() || request->IsCancelled()) {
    FinishExport(false, QString(), false);
    return;
  }
  if (!result || !details.isEmpty()) {
    FinishExport(false, details, true);
    return;
  }
  const Files::FileSnapshot snapshot = result->destinationSnapshot;
  bool go = !snapshot.Exists();
  if (!go) {
    // Each way out of the question, answered or failed, must reach EndDatabaseDialog.
    BeginDatabaseDialog();
    try {
      go = ConfirmDatabaseAction(QStringLiteral("Replace ") +
                                     SQLDatabaseTasks::DisplayName(result->destinationName) +
                                     QStringLiteral("?"),
                                 QStringLiteral("The existing file will be replaced by the exported records."),
                                 QStringLiteral("Replace"), QStringLiteral("Cancel"));
    } catch (const std::exception& error) {
      // The question itself failed: the export ends here, reported, instead of running on.
      EndDatabaseDialog();
      FinishExport(false, MessageOf(error), true);
      return;
    }
    EndDatabaseDialog();
    // A yes counts only if the data is still the same and no close is waiting.
    go = go && current();
  }
  if (!go) {
    FinishExport(false, QString(), false);
    UpdateDataStatus();
    UpdateDataActions();
    return;
  }
  // The snapshot taken by the preflight goes along, so the worker has the state of the destination
  // that the user's answer was about.
  SQLDataWork::Export next{prepare, snapshot};
  mWork.StartWorker(next);
}

void wndSQLDatabase::FinishExport(bool saved, const QString& message, bool report) {
  // Cleared first, so the updates below already see the export as over.
  mWork.SetExportActive(false);
  UpdateDataStatus();
  UpdateDataActions();
  if (mExportOpener) {
    // The controls were off while the export ran, which took the keys from its button; the
    // dialog that chose the destination left the window inactive.
    FocusReturn opener = *mExportOpener;
    // Emptied before the opener is used, so the next export cannot return to an old one.
    mExportOpener.reset();
    // Only when no window of the application is active, so the focus is not pulled from another of
    // its windows.
    if (!QApplication::activeWindow() && isVisible() && !mWork.IsClosed() && !mWork.CloseWhenStopped()) activateWindow();
    GiveBackAfterDialog(opener);
  }
  // A message needs all three conditions: a failure with report on and a text is shown, while
  // FinishExport(false, QString(), false) ends silently. It comes last, when the controls are
  // already back.
  if (report && !saved && !message.isEmpty()) ShowDataMessage(QStringLiteral("The export could not finish.\n\n") + message);
}
