/*
 * Runs the window that shows one SQLite database: its table list, filter, single-record view,
 * exports and record form. Reading and writing go through mWork, whose state this code consults to
 * decide which controls are on, whether a record step is allowed and when the window may close. A
 * close passes through RequestClose and the shared DocumentClosing flow, which sees the window
 * through a ClosingView, and Closing then takes the window's parts down. OpenDatabaseFile is the
 * way in, and it reuses a window that already shows the file.
 */
#include "sqlite/ui/wndSQLDatabase.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>

#include <exception>
#include <utility>

#include "windows/AppShell.h"
#include "controls/CheckboxBRV.h"
#include "controls/PopupMenuBRV.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/TextFieldUndo.h"
#include "controls/split/BRVAutoSplitManager.h"
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "core/DocumentRegistry.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/SmartFolderItemBRV.h"
#include "graphics/ExtensionMenu.h"
#include "prefs/CoreBasicUI.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLCSVFormat.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"
#include "sqlite/ui/wndSQLQuery.h"
#include "windows/AppWindows.h"
#include "windows/MessageBoxes.h"
#include "windows/wndPrompt.h"

namespace SQLDatabaseWindowInternal {

QString MessageOf(const std::exception& error) { return RuntimeException::MessageOf(error); }

bool QuitPending() { return AppShell::QuitPending(); }

}  // namespace SQLDatabaseWindowInternal

// The controls must exist before they are connected, chained for the Tab key or cleared, so
// BuildControls comes first and ClearTableDetails last. mWork receives a reference to the window
// while the window is still being built.
wndSQLDatabase::wndSQLDatabase(QWidget* parent) : WindowBRV(parent), mWork(*this) {
  setWindowTitle(QStringLiteral("Untitled"));
  resize(800, 500);
  setMinimumSize(800, 400);
  setMaximumSize(32000, 32000);
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("contentArea"));
  central->resize(800, 500);
  setCentralWidget(central);

  BuildControls(central);
  ConnectControls();
  SetupDatabaseMenu();
  ChainTabOrder();
  // The lists are off while the database opens; the keys start in the table list all the same,
  // and a box opened before any control had them would have none to give them back to.
  mTablesFocus.TakeFirstFocus();

  // The timer is only set up here, not started. It repeats until it is stopped, which Closing
  // does.
  tmrDeferredActions.setInterval(1);
  tmrDeferredActions.setSingleShot(false);
  connect(&tmrDeferredActions, &QTimer::timeout, this,
          [this] { Guarded("Database deferred action: ", [this] { RunDeferredAction(); }); });
  ClearTableDetails();
}

// Closing unregisters the window too; this covers a window destroyed without going through it.
wndSQLDatabase::~wndSQLDatabase() { DocumentRegistry::Unregister(this); }

// ---- Window events ------------------------------------------------------------------------

void wndSQLDatabase::showEvent(QShowEvent* event) {
  WindowBRV::showEvent(event);
  PlaceDatabaseMenu();
  // A show event that arrives after the close must not put the window back into the registry.
  if (!ClosedForSureBRV) DocumentRegistry::Register(this);
}

void wndSQLDatabase::Activated() { DocumentRegistry::BringToFront(this); }

// Undoes what Closing switched off, so that window actions are accepted again. The split manager
// is created once and kept over repeated calls; Closing resets it, and the next Opening then makes
// a new one.
void wndSQLDatabase::Opening() {
  mWindowActionsClosed = false;
  SetupSQLToolbar();
  Relayout();
  if (!mSplitMgr) {
    mSplitMgr = BRVAutoSplitManager::ForWindow(this);
    mSplitMgr->Kickstart();
  }
  UpdateDataActions();
}

void wndSQLDatabase::Resized() { Relayout(); }
void wndSQLDatabase::Resizing() { Relayout(); }

bool wndSQLDatabase::eventFilter(QObject* watched, QEvent* event) {
  // The content area can change size without the window doing so, hence the watch on it. The event
  // is only observed and still goes on to the base class.
  if (event->type() == QEvent::Resize && watched == centralWidget()) Relayout();
  return WindowBRV::eventFilter(watched, event);
}

// ---- Closing ------------------------------------------------------------------------------

// The window as the one closing flow sees it. The database takes each edit as it is made, so
// there is no document to ask about; an open record form is settled before the flow.
class wndSQLDatabase::ClosingView : public ClosingState {
 public:
  // The view holds a plain reference and is made on the stack for one call of the closing flow, so
  // what must outlast that call is stored in the window or in mWork.
  explicit ClosingView(wndSQLDatabase& window) : w(window) {}
  bool IsBusy() const override { return w.mWork.IsBusy(); }
  bool IsSaving() const override { return w.WritingDatabase(); }
  bool InDialog() const override { return w.mWork.AnyDialogOpen(); }
  // True for a stop that mWork already carries from an earlier call, or for one asked for through
  // this view a moment ago.
  bool CloseWhenStopped() const override { return w.mWork.CloseWhenStopped() || mStopForClose; }
  void SetCloseWhenStopped(bool forQuit) override {
    // The window closes once idle, and the quit then goes on.
    if (forQuit) w.mQuitAfterClose = true;
    // Makes the RequestStop that follows in the same call use StopForClose in place of an ordinary
    // stop, so this has to be set first.
    mStopForClose = true;
  }
  void RequestStop() override {
    if (mStopForClose) w.mWork.StopForClose();
    else w.mWork.RequestStop();
  }
  bool IsChanged() const override { return false; }
  QString DocumentTitle() const override { return w.windowTitle(); }
  // The write goes on; the quit resumes once it is in the database.
  void SetAfterSave(bool, bool quit) override {
    // The first flag is ignored and recorded as false; only the wish to quit is carried over.
    w.mAfterSave.Add(false, quit);
  }
  bool BeginSave() override { return false; }
  // Returns 1 to stop and close, 0 to keep working. BeginDatabaseDialog and EndDatabaseDialog must
  // stay paired, also when the question throws, or the window would go on counting as being in a
  // dialog.
  int AskStopAndClose() override {
    bool stop = false;
    w.BeginDatabaseDialog();
    try {
      stop = w.ConfirmDatabaseAction(QStringLiteral("Stop this operation and close?"),
                                     QStringLiteral("Any unfinished CSV export will be discarded."),
                                     QStringLiteral("Stop and Close"), QStringLiteral("Keep Working"));
    } catch (...) {
      w.EndDatabaseDialog();
      throw;
    }
    w.EndDatabaseDialog();
    return stop ? 1 : 0;
  }
  int AskSaveChanges(const QString&) override { return 0; }
  // Does not hold the close back, but uses the moment to drop a queued query, so that it does not
  // start while the window is closing.
  bool HoldsClose(bool) override {
    w.mWork.DropQueuedQuery();
    return false;
  }

 private:
  wndSQLDatabase& w;
  bool mStopForClose = false;
};

// A write is recognised by the kind of work the current request carries. The local shared pointer
// keeps the request alive during the test, and without a request the answer is false.
bool wndSQLDatabase::WritingDatabase() const {
  const std::shared_ptr<SQLDataRequest> request = mWork.DataRequest();
  return request && std::holds_alternative<SQLDataWork::Mutate>(request->Work);
}

// Returns true once the window is closed, and at once when it already was. An open record form is
// settled first, but only while no task runs; with a task under way the closing flow decides
// alone. A false from the form keeps the window open.
bool wndSQLDatabase::RequestClose() {
  if (ClosedForSureBRV) return true;
  if (RecordFormOpen() && !mWork.HasTask() && !SettleRecordFormForQuit()) return false;
  ClosingView state(*this);
  return DocumentClosing::RequestClose(state, ClosingRulesOf::kSQLiteWindow, ClosedForSureBRV,
                                       [this] { return CloseBRV(true); });
}

// True lets the close go on, false keeps the window. An answer of 0 cancels, -1 discards the
// edits, and any other value saves; -1 is also the starting value, so a form without changes is
// closed without a question.
bool wndSQLDatabase::SettleRecordFormForQuit() {
  // The form can be destroyed while the question is on screen. The guarded pointer then turns
  // null, and the test after the dialog also catches a form that was replaced meanwhile.
  QPointer<wndSQLQuery> form = mRecordForm;
  if (!form) return true;
  int answer = -1;
  if (form->HasRecordChanges()) {
    BeginDatabaseDialog();
    try {
      // RecordSaveQuestion, when set, answers in place of the message box and must use the same
      // answer codes.
      answer = RecordSaveQuestion
                   ? RecordSaveQuestion()
                   : CoreBasicUI::MsgDialogBRV(1, QStringLiteral("Save the changes to this record?"),
                                               QStringLiteral("The record form of \u201C") + windowTitle() +
                                                   QStringLiteral("\u201D holds changes that are not in the database yet."),
                                               true, QStringLiteral("Save"), true, QStringLiteral("Cancel"), true,
                                               QStringLiteral("Don\u2019t Save"));
    } catch (...) {
      EndDatabaseDialog();
      throw;
    }
    EndDatabaseDialog();
  }
  if (answer == 0 || !form || form != mRecordForm) return false;
  if (answer == -1) {
    form->CloseRecordForm();
    FinishRecordForm();
    return true;
  }
  // Save: the form checks its values (a refused one keeps the form, with its message) and the
  // change goes to the database; the quit goes on once it is written.
  form->SubmitRecord();
  // No stored changes after the submit means that the form refused a value, so it stays open.
  if (!form->RecordChanges()) return false;
  FinishRecordForm();
  if (!mWork.HasTask()) return true;  // nothing to write after all
  // The write is still running, so the close is turned down for now and the quit is noted to be
  // taken up again afterwards.
  mAfterSave.Add(false, true);
  return false;
}

// True means that the window stays. An open record form is enough for that, without asking the
// closing flow.
bool wndSQLDatabase::CancelClosing(bool appQuitting) {
  if (RecordFormOpen()) return true;
  ClosingView state(*this);
  return DocumentClosing::CancelClosing(state, ClosingRulesOf::kSQLiteWindow, appQuitting, false);
}

void wndSQLDatabase::Closing() {
  DocumentRegistry::Unregister(this);
  // The progress entry holds a stop callback that captures this window, so it is withdrawn before
  // the window goes away.
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  // Set before mWork is closed, together with stopping the timer and emptying the queue, so that
  // no deferred action starts on work that is being taken down.
  mWindowActionsClosed = true;
  tmrDeferredActions.stop();
  mDeferredActions.clear();
  mSQLToolbarReady = false;
  mSQLToolbarLatch.Clear();
  // Comes before the log is released below, so that this window's own work is closed by the time
  // the database's side files are dealt with.
  mWork.Close();
  // Viewing leaves a WAL database's empty log and index behind; a close leaves the folder as found.
  if (!SourceFile().isEmpty()) SQLDatabaseTasks::ReleaseEmptyWAL(SourceFile());
  if (mSplitMgr) {
    mSplitMgr->WindowClosing();
    mSplitMgr.reset();
  }
}

// Finishes a close that had to wait for work to stop, and does nothing while work is still busy.
// If CloseBRV does not close the window, ClosedForSureBRV stays false and the quit is not resumed.
void wndSQLDatabase::CloseAfterEdit() {
  if (!mWork.CloseWhenStopped() || mWork.IsBusy()) return;
  const bool quit = mQuitAfterClose;
  CloseBRV(quit);
  // A close asked for by the quit: the quit goes on now that this window is gone.
  if (quit && ClosedForSureBRV) AppShell::RequestQuitSoon();
}

// ---- Navigation, filter and record commands -----------------------------------------------

bool wndSQLDatabase::CanStepRecord() const {
  // An export rules out stepping even when a record is shown.
  if (mWork.ExportActive()) return false;
  if (mWork.DataReady() && !mWork.HasWorker()) return true;
  // A step pressed while an earlier step's record is still read moves on from that record, so
  // that every press counts; only the last record asked for is read. A typed SELECT knows no end
  // beyond the record it shows, so it steps only from a shown record.
  return mWork.RecordStepPending() && !mWork.ShowsManualQuery();
}

// Positions count from 0 and the status from 1, so position 4 of 12 records reads "Record 5 of
// 12". While a count is pending the status is left alone, since TotalRecords does not yet belong
// to the new filter.
void wndSQLDatabase::ShowSteppedRecord(qint64 position) {
  mWork.ShowRecordAt(position);
  if (mWork.RecordStepPending() && !mWork.ShowsManualQuery() && !mCountPending)
    SetFilterStatus(QStringLiteral("Record ") + QString::number(position + 1) + QStringLiteral(" of ") +
                    QString::number(TotalRecords));
}

bool wndSQLDatabase::NextRecordExists() const {
  // A typed SELECT has no total to compare with, so the flag for further rows decides.
  if (mWork.ShowsManualQuery()) return mManualHasMore;
  // Steps taken while another filter's first read is pending know no count yet; that read stops
  // at the last match.
  if (mCountPending && mWork.RecordStepPending()) return true;
  // With 10 records the last position is 9, and 9 + 1 < 10 is false, so the step ends there.
  return mWork.CurrentRecord() + 1 < TotalRecords;
}

bool wndSQLDatabase::GoPrevRecord() {
  if (!CanStepRecord() || mWork.CurrentRecord() < 1) return false;
  ShowSteppedRecord(std::max<qint64>(0, mWork.CurrentRecord() - 1));
  return true;
}

// In a table view, three quick presses from position 4 ask for 5, 6 and 7, because each counts
// from the record asked for last, not from the one on screen.
bool wndSQLDatabase::GoNextRecord() {
  if (!CanStepRecord()) return false;
  if (!NextRecordExists()) return false;
  ShowSteppedRecord(mWork.CurrentRecord() + 1);
  return true;
}

QString wndSQLDatabase::CSVHeader() const {
  QStringList cells;
  for (const QString& name : mColumnNames) cells << SQLDatabaseTasks::CSVCell(name);
  // Assembled as UTF-8 bytes because FinishCSVRecord works on a byte array, then turned back into
  // text for the clipboard.
  QByteArray line = cells.join(QLatin1Char(',')).toUtf8();
  SQLDatabaseTasks::FinishCSVRecord(line);
  return QString::fromUtf8(line);
}

// Returns the finished line as bytes under the key "0", or an empty Dictionary when no record is
// shown; callers tell the two apart by the count.
Dictionary wndSQLDatabase::CurrentRecordCSV() const {
  if (!mWork.ShownRecord()) return Dictionary();
  // The page keeps each value's stored bytes, so the line keeps TEXT exactly as stored.
  QByteArray line;
  for (qsizetype i = 0; i < mColumnNames.size(); ++i) {
    if (i) line.append(',');
    // value(i) yields a default cell when the row has fewer cells than there are column names, so
    // the line keeps one cell for each name.
    line.append(SQLDatabaseTasks::CSVCellBytes(mWork.ShownRecord()->cells.value(i).stored));
  }
  SQLDatabaseTasks::FinishCSVRecord(line);
  return Dictionary{{QStringLiteral("0"), line}};
}

bool wndSQLDatabase::lstRecords_ConstructContextualMenu(QMenu* menu, int x, int y) {
  if (!menu || !mWork.DataReady() || mWork.IsBusy() || mWork.QueryPending() || !mWork.ShownRecord()) return false;
  // The clicked cell is remembered because the menu command arrives in a later call, which no
  // longer knows the mouse position.
  mContextRow = mRecords->rowAt(y);
  mContextColumn = mRecords->columnAt(x);
  // A click outside the rows or columns gives no menu.
  if (mContextRow < 0 || mContextRow >= mRecords->RowCount() || mContextColumn < 0 || mContextColumn >= mRecords->ColumnCount())
    return false;
  mRecords->SetSelectedRowIndex(mContextRow);
  // Column 0 holds the field name, so the same command copies the name there and a value
  // elsewhere.
  ExtensionMenu::AppendBRV(menu, mContextColumn == 0 ? QStringLiteral("Copy Field Name") : QStringLiteral("Copy Value"),
                           QStringLiteral("copy_value"));
  ExtensionMenu::AddSeparatorBRV(menu);
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Copy Record as CSV"), QStringLiteral("copy_record"));
  ExtensionMenu::AppendBRV(menu, QStringLiteral("Export Record as CSV\u2026"), QStringLiteral("export_record"));
  return true;
}

bool wndSQLDatabase::lstRecords_ContextualMenuItemSelected(QAction* item) {
  // Everything is checked again, because work may have started or the list may have changed while
  // the menu was open.
  if (!item || !mWork.DataReady() || mWork.IsBusy() || mWork.QueryPending() || !mWork.ShownRecord() || mContextRow < 0 ||
      mContextRow >= mRecords->RowCount())
    return false;
  const QString tag = item->data().toString();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (Is(tag, "copy_value")) {
    if (mContextColumn < 0 || mContextColumn >= mRecords->ColumnCount()) return false;
    const QVariant cell = mRecords->CellTagAt(mContextRow, mContextColumn);
    // A cell's tag may hold raw bytes, which are read as UTF-8; other kinds use their ordinary
    // text form.
    if (clipboard)
      clipboard->setText(cell.typeId() == QMetaType::QByteArray ? QString::fromUtf8(cell.toByteArray()) : cell.toString());
    return true;
  }
  if (Is(tag, "copy_record")) {
    const Dictionary record = CurrentRecordCSV();
    if (record.Count() != 1) return false;
    if (clipboard)
      clipboard->setText(CSVHeader() + QStringLiteral("\r\n") + QString::fromUtf8(record.Value(QStringLiteral("0")).toByteArray()));
    return true;
  }
  if (Is(tag, "export_record")) {
    // The export runs later from the queue, so the generation of the data is noted now, while it
    // still matches the record that was clicked.
    mScheduledExportGeneration = mWork.DataGeneration();
    QueueWindowAction(1, QStringLiteral("ExportCurrentRecord"), QVariant());
    return true;
  }
  return false;
}

// ---- Enabling and progress ----------------------------------------------------------------

void wndSQLDatabase::UpdateDataActions() {
  // Switching controls on and off can lead back into this method, and the flag turns such a nested
  // call away. It must be cleared on the error path too, or later calls would return here and the
  // controls would stay as they are.
  if (mWork.UpdatingDataActions() || mWork.IsClosed()) return;
  mWork.SetUpdatingDataActions(true);
  try {
    UpdateSQLProgress();
    const SQLDatabaseWork& w = mWork;
    const std::shared_ptr<SQLDataRequest> request = w.DataRequest();
    const bool working = w.HasWorker() || w.QueryPending() || w.OpeningDatabase() || w.ExportActive();
    const bool dialogOpen = w.ExportDialogOpen() || w.ModalDialogOpen() || RecordFormOpen();
    const bool saving = request && std::holds_alternative<SQLDataWork::Mutate>(request->Work);
    // Reading does not make the window unusable: the table list and the filter stay on during a
    // read, so another choice can be made meanwhile. An export, a write, an open dialog or a
    // pending close does. Refresh has its own rule below, since it must also work when the
    // database is not ready.
    const bool usable = w.DatabaseReady() && !w.OpeningDatabase() && !w.ExportActive() && !dialogOpen && !w.CloseWhenStopped() && !saving;
    const bool tableView = !w.ShowsManualQuery();
    const bool tableSelected = mTables->SelectedRowIndex() >= 0;
    // The stricter state, for commands that need the worker free.
    const bool idleUsable = usable && !working;

    mTablesFocus.SetEnabled(mTables, usable);
    const bool filters = usable && tableView && tableSelected;
    mSearch->setEnabled(filters);
    mFilterColumn->setEnabled(filters);
    mMatchCase->setEnabled(filters);
    mStructureFocus.SetEnabled(mStructure, w.DataReady() && idleUsable);
    mRecordsFocus.SetEnabled(mRecords, w.DataReady() && idleUsable);
    LayoutRecordFooter();
    UpdateDatabaseEditing(idleUsable && !dialogOpen, tableView);
    // While a step's record is read the steps stay on, counted from the record asked for.
    const bool records = mRecords->isEnabled() || (usable && tableView && w.RecordStepPending());
    mNavigation->SetEnabledByTag(QStringLiteral("previous-record"), records && w.CurrentRecord() > 0);
    mNavigation->SetEnabledByTag(QStringLiteral("next-record"), records && NextRecordExists());

    // The toolbar's rules, which its menu items share.
    const QHash<QString, bool> commands{
        {QStringLiteral("refresh"), !w.SourceFile().isEmpty() && !working && !dialogOpen && !w.CloseWhenStopped() &&
                                        (w.CatalogNeedsRefresh() || !w.DatabaseReady() || tableSelected || !tableView)},
        {QStringLiteral("query"), idleUsable},
        {QStringLiteral("specification"), idleUsable && !mTableSpecification.isEmpty() && tableSelected},
        {QStringLiteral("export-results"), idleUsable && w.DataReady() && !mAppliedSQL.isEmpty()},
        {QStringLiteral("export-record"), idleUsable && w.DataReady() && w.ShownRecord()},
        {QStringLiteral("export-database"), idleUsable && mTables->RowCount() > 0},
    };
    // Closing clears mSQLToolbarReady, and the toolbar is skipped from then on. The menu takes its
    // states from the same table, so the two cannot disagree.
    if (mSQLToolbarReady && xSQLToolbar) {
      for (auto it = commands.begin(); it != commands.end(); ++it) xSQLToolbar->SetButtonEnabled(it.key(), it.value());
    }
    UpdateDatabaseMenu(commands);
    // While work runs the status still shows the record it is about to replace: a list is told
    // the record that comes, not that one.
    if (!working) TellRecordInFocusedList();
  } catch (...) {
    mWork.SetUpdatingDataActions(false);
    throw;
  }
  mWork.SetUpdatingDataActions(false);
}

// Shows or withdraws the progress entry for the current request. It is withdrawn while a dialog is
// open or the window is waiting to close.
void wndSQLDatabase::UpdateSQLProgress() {
  const SQLDatabaseWork& w = mWork;
  const std::shared_ptr<SQLDataRequest> request = w.DataRequest();
  if (!request || w.ExportDialogOpen() || w.ModalDialogOpen() || w.CloseWhenStopped() || w.IsClosed()) {
    wndPrompt::TrackWork(this, false, QString(), nullptr);
    return;
  }
  QString caption;
  // The order of the cases matters: a cancelled export must say that it is stopping, not how many
  // rows it has written.
  if (request->IsCancelled()) {
    caption = QStringLiteral("Stopping\u2026");
  } else if (w.ExportActive()) {
    caption = QStringLiteral("Exporting ") + QString::number(request->Written()) + QStringLiteral(" rows\u2026");
  } else if (std::holds_alternative<SQLDataWork::Mutate>(request->Work)) {
    caption = QStringLiteral("Saving database changes\u2026");
  } else if (w.OpeningDatabase()) {
    caption = QStringLiteral("Opening database\u2026");
  } else {
    caption = QStringLiteral("Reading SQLite\u2026");
  }
  wndPrompt::TrackWork(this, true, caption, [this] { mWork.RequestStop(); });
}

// ---- Opening ------------------------------------------------------------------------------

namespace CommandOpenSQLDatabase {

// Returns false when nothing was opened: an empty path, a pending quit, or an application state
// that allows no tool action. True means that a window was brought up, not that the database could
// be read.
bool OpenDatabaseFile(const QString& file, bool report, std::shared_ptr<SmartFolderItemBRV> grant) {
  if (file.isEmpty() || QuitPending() || !AppShell::ToolActionAllowed()) return false;
  const QString path = FolderItemExtension::NativePath(file);
  for (QWidget* widget : AppWindows::Ordered()) {
    auto* window = qobject_cast<wndSQLDatabase*>(widget);
    // Windows already closed are passed over, as they may still be in the list. Files are compared
    // with SameFile rather than by path text.
    if (!window || window->ClosedForSureBRV || !FolderItemExtension::SameFile(window->SourceFile(), path)) continue;
    // An existing grant is kept; the new one only fills a gap.
    if (!window->DocumentGrant) window->DocumentGrant = grant;
    window->Show(QString(), false);
    // A busy window is just brought forward, so its running work is not disturbed by a second
    // opening.
    if (!window->IsBusy()) window->BeginOpenDatabase(path, report);
    return true;
  }
  auto* window = new wndSQLDatabase();
  // The window deletes itself when closed, so no owner has to keep the pointer.
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The grant is handed over before BeginOpenDatabase, so the window already holds it when opening
  // starts.
  window->DocumentGrant = std::move(grant);
  window->Show(QString(), false);
  window->BeginOpenDatabase(path, report);
  return true;
}

}  // namespace CommandOpenSQLDatabase
