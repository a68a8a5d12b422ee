#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "windows/ShellDocuments.h"
#include "core/ClosableDocument.h"
#include "core/DocumentClosing.h"
#include "core/ToolbarActionLatch.h"
#include "prefs/WindowActionEntry.h"
#include "sqlite/SQLDatabaseHost.h"
#include "sqlite/SQLDatabaseWork.h"
#include "sqlite/ui/wndSQLQuery.h"
#include "windows/BusyFocus.h"
#include "windows/FocusReturn.h"
#include "windows/WindowBRV.h"
#include "windows/wndPrompt.h"

class QAction;
class QLabel;
class QMenu;
class BRVAutoSplitManager;
class CheckboxBRV;
class CrossToolbarBRV;
class DesktopTableBRV;
class PopupMenuBRV;
class SegmentedButtonBRV;
class SmartFolderItemBRV;
class SplitterBarBRV;
class TextFieldUndo;


// The window of one SQLite database: tables and views, the structure of the shown one and one
// record per page with a filter, a read-only SELECT and the table's specification. Nothing here
// touches the database: every step is one request to the work side's worker.
class wndSQLDatabase : public WindowBRV, public SQLDatabaseHost, public BusyDocument, public ClosableDocument {
  Q_OBJECT
 public:
  explicit wndSQLDatabase(QWidget* parent = nullptr);
  ~wndSQLDatabase() override;

  std::shared_ptr<SmartFolderItemBRV> DocumentGrant;
  QString SourceFile() const { return mWork.SourceFile(); }
  SQLDatabaseWork& Work() { return mWork; }

  // The view's state, named as the window names it.
  QStringList mColumnNames;
  qint64 TotalRecords = 0;
  qint64 mUnfilteredCount = 0;
  // The shown first page came before the whole table was counted.
  bool mAllCountPending = false;
  // What the structure list shows, so that a page of the same columns leaves it as it is.
  QList<SQLColumnFact> mShownStructure;
  bool mCountPending = false;  // the shown page came before its count
  // The read whose first page is shown, until its count comes.
  std::optional<qint64> mFirstPageGeneration;
  QString mAppliedSQL;
  QVariantList mAppliedParameters;
  RecordFilter mAppliedFilter;
  QString mRecordRowID;
  bool mManualHasMore = false;
  QString mTableSpecification;
  QString mLastManualQuery;
  bool mDatabaseWriteable = false;
  Dictionary mEditableTables;
  int mContextRow = -1;
  int mContextColumn = -1;
  qint64 mScheduledExportGeneration = 0;
  // The control that started a running export; it gets the keys back when the export ends.
  std::optional<FocusReturn> mExportOpener;

  void BeginOpenDatabase(const QString& file, bool report) { mWork.BeginOpenDatabase(file, report); }
  // As the quit sees the window: an open record form is no task but an unsaved document, settled
  // by the close (Save, Don't Save or Cancel) rather than stopped.
  bool IsBusy() override { return mWork.HasTask(); }
  void RequestStop() override {
    if (RecordFormOpen() && !mWork.HasTask()) return;
    mWork.RequestStop();
  }
  // A record edit is being written: the quit lets it finish and resumes after it.
  bool IsSaving() override { return WritingDatabase(); }
  bool RequestClose() override;

  // Commands.
  bool ReloadTable();
  bool GoPrevRecord();
  bool GoNextRecord();
  void ShowSQLQuery();
  void ShowTableSpecification();
  void QueueSQLToolbarAction(const QString& identifier);
  void PerformSQLToolbarAction();
  void UpdateDataStatus();
  QString CSVHeader() const;
  Dictionary CurrentRecordCSV() const;
  bool lstRecords_ConstructContextualMenu(QMenu* menu, int x, int y);
  bool lstRecords_ContextualMenuItemSelected(QAction* item);
  // Editing.
  QString SelectedEditTable() const;
  bool IsEditableTable(const QString& name) const;
  bool QueueSchemaEdit(SQLDataWork::MutateAction action);
  void RunQueuedSchemaEdit(const SchemaEditRequest& request);
  void EditSchema(SQLDataWork::MutateAction action);
  std::optional<SQLDataWork::Mutate> PromptSchemaEdit(SQLDataWork::MutateAction action, const QString& table,
                                                      const QString& column);
  bool ValidSQLiteName(const QString& name);
  static bool IsDeleteKey(const QString& key);
  void QueueDatabaseMutation(SQLDataWork::Mutate edit);
  void FinishDatabaseMutation(const SQLDataWork::Mutate& edit, const SQLDataWork::MutateResult* result);
  void DeleteCurrentRecord();
  // The record form.
  void BeginRecordForm(bool isNew);
  QList<Dictionary> RecordFormRows(bool isNew) const;
  static QString PreferredRecordKind(const QString& declaredType);
  void OpenRecordForm(const SQLDataWork::Mutate& request);
  void RecordFormClosing(wndSQLQuery* sheet);
  void FinishRecordForm();
  void RetryRecordForm(const SQLDataWork::Mutate& request, const QString& message);
  wndSQLQuery* RecordForm() const { return mRecordForm.data(); }
  bool RecordFormOpen() const override { return !mRecordForm.isNull(); }
  void CloseRecordForm();
  void AddRecordSnapshot(SQLDataWork::Mutate& request) const;
  SegmentedButtonBRV* segTableActions() const { return mTableActions; }
  SegmentedButtonBRV* segColumnActions() const { return mColumnActions; }

  // Exports.
  void ExportCSV() { BeginCSVExport(nullptr); }
  void BeginCSVExport(const Dictionary* selection);
  void ExportCurrentRecord();
  void BeginDatabaseCSVExport();
  void BeginSpecificationExport(const QString& text, const QString& tableName);
  // After a save or folder dialog that was given up: the controls on again, the keys back on
  // the control that opened it.
  void GiveBackAfterDialog(FocusReturn& opener);
  bool ConfirmDatabaseAction(const QString& message, const QString& explanation, const QString& okCaption,
                             const QString& cancelCaption);
  void BeginDatabaseDialog();
  void EndDatabaseDialog();

  // Controls.
  DesktopTableBRV* lstTables() const { return mTables; }
  DesktopTableBRV* lstStructure() const { return mStructure; }
  DesktopTableBRV* lstRecords() const { return mRecords; }
  TextFieldUndo* txtTableSearch() const { return mSearch; }
  PopupMenuBRV* popFilterColumn() const { return mFilterColumn; }
  CheckboxBRV* chkFilterCase() const { return mMatchCase; }
  QLabel* lblFilterStatus() const { return mStatus; }
  QLabel* lblRecord() const { return mRecordLabel; }
  QLabel* lblStructure() const { return mStructureLabel; }
  SegmentedButtonBRV* segNavigationBar() const { return mNavigation; }
  SegmentedButtonBRV* segRecordActions() const { return mRecordActions; }
  CrossToolbarBRV* Toolbar() const { return xSQLToolbar; }
  // The window's own menu: every toolbar, segment and arrow command, by the name of its
  // toolbar identifier or segment action ("refresh", "next-record", "drop-column", …).
  QMenu* DatabaseMenu() const { return mDatabaseMenu; }
  QAction* MenuCommand(const QString& name) const { return mMenuCommands.value(name); }
  QTimer& DeferredActionTimer() { return tmrDeferredActions; }

  // Test seams for the modal steps; each defaults to the real dialog.
  std::function<void(const QString&)> MessageShower;
  std::function<bool(const QString& message)> ConfirmAnswer;
  // The quit's question about a record form with changes: 1 Save, -1 Don't Save, 0 Cancel.
  std::function<int()> RecordSaveQuestion;
  // The export dialogs: the chosen path, empty when cancelled.
  std::function<QString(const QString& title, const QString& suggestedName)> SaveFileChooser;
  std::function<QString()> FolderChooser;
  // The name prompts of the schema edits and the column-type prompt.
  std::function<std::optional<PromptFields>(const QString& title, const QString& label, const QString& value)> NamePrompt;
  std::function<std::optional<PromptFields>(const QString& title, const QStringList& types)> ColumnPrompt;

  // SQLDatabaseHost: each outcome of the work goes to its applier below.
  void Apply(const SQLDatabaseOutcome::Outcome& outcome) override;
  void RemoveAllTableRows();
  void SetFilterStatus(const QString& text);
  void RemoveAllRecordRows();
  void SetTitle(const QString& title);
  void ClearTableDetails();
  void ApplyDatabaseOpen(const SQLDataWork::OpenResult& result);
  // A page read's result, or a QUERY's first page while its matches are counted.
  void ApplyTableResult(const SQLDataWork::Query& query, const SQLDataWork::QueryResult& result);
  void ApplyTableResult(const SQLDataWork::Manual& manual, const SQLDataWork::ManualResult& result);
  // A message shown later as a sheet; nothing for an empty text or a closing window.
  void ShowDataMessage(const QString& text);
  void UpdateDataActions();
  // Keeps the work-progress sheet in step with the worker.
  void UpdateSQLProgress();
  void EndWorkProgress();
  void QueueWindowAction(int delay, const QString& name, const QVariant& payload);
  void CompleteCSVPreflight(const SQLDataWork::ExportPrepare& prepare, const std::shared_ptr<SQLDataRequest>& request,
                            const SQLDataWork::ExportPrepareResult* result);
  void FinishExport(bool saved, const QString& message, bool report);

 protected:
  void Opening() override;
  void Activated() override;
  void showEvent(QShowEvent* event) override;
  bool CancelClosing(bool appQuitting) override;
  void Closing() override;
  void Resized() override;
  void Resizing() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether a record step may run now, and the step itself with the record it asks for.
  bool CanStepRecord() const;
  bool NextRecordExists() const;
  void ShowSteppedRecord(qint64 position);
  void SetupSQLToolbar();
  void SetupDatabaseMenu();
  void PlaceDatabaseMenu();
  void ChainTabOrder();
  void UpdateDatabaseMenu(const QHash<QString, bool>& toolbar);
  bool DatabaseListKey(DesktopTableBRV* list, const QString& key);
  void SetSQLToolbarHelp(const QString& identifier, const QString& text);
  // The panes' controls, then their signals and handlers; both once, from the constructor.
  void BuildControls(QWidget* central);
  void ConnectControls();
  void AddEditSegments(SegmentedButtonBRV* button, const QString& noun);
  void LayoutRecordFooter();
  void TellRecordInFocusedList();
  // The selected table and the filter the controls show, for the read they ask for.
  PageView CurrentView() const;
  // The selected table's name (empty for none).
  QString SelectedTableName() const;
  void Relayout();
  void RunDeferredAction();
  void PresentHeldMessage();
  void PresentDatabaseMessage(const QString& message);
  void CloseAfterEdit();
  void UpdateDatabaseEditing(bool allowed, bool tableShown);
  template <typename F>
  void Guarded(const char* context, F&& body);
  QString ChooseSaveFile(const QString& title, const QString& suggestedName);
  std::optional<std::pair<QString, QString>> PresentSQLDialog(const QString& title, const QString& text, bool readOnly,
                                                              bool canBrowse);
  bool DialogOutcomeUsable(const QString& failure, qint64 generation);
  SQLDataWork::ExportPrepare ExportRequest() const;
  // Shows a page: what both reads answer, and what only one of them does (a QUERY's row id
  // column, specification and pending count, a MANUAL's further records).
  void ApplyPage(const SQLDataWork::PageRead& read, const SQLDataWork::PageResult& page, const QString& rowID,
                 const std::optional<QString>& specification, bool countPending, bool hasMore);
  // The count of the first page shown: the page stays, its counts and status follow.
  void ApplyPageCount(const SQLDataWork::QueryResult& result);

  DesktopTableBRV* mTables = nullptr;
  DesktopTableBRV* mStructure = nullptr;
  DesktopTableBRV* mRecords = nullptr;
  QLabel* mTablesLabel = nullptr;
  QLabel* mStructureLabel = nullptr;
  QLabel* mRecordLabel = nullptr;
  QLabel* mStatus = nullptr;
  TextFieldUndo* mSearch = nullptr;
  PopupMenuBRV* mFilterColumn = nullptr;
  CheckboxBRV* mMatchCase = nullptr;
  SegmentedButtonBRV* mTableActions = nullptr;
  SegmentedButtonBRV* mColumnActions = nullptr;
  SegmentedButtonBRV* mRecordActions = nullptr;
  SegmentedButtonBRV* mNavigation = nullptr;
  SplitterBarBRV* splitLeft = nullptr;
  SplitterBarBRV* splitRight = nullptr;
  CrossToolbarBRV* xSQLToolbar = nullptr;
  QMenu* mDatabaseMenu = nullptr;
  // A list switched off while a step runs or a dialog is up gets the focus back afterwards.
  BusyFocus mTablesFocus;
  BusyFocus mStructureFocus;
  BusyFocus mRecordsFocus;
  QHash<QString, QAction*> mMenuCommands;
  std::shared_ptr<BRVAutoSplitManager> mSplitMgr;

  QTimer tmrDeferredActions;
  WindowActionQueue mDeferredActions;
  QStringList mHeldMessages;
  bool mWindowActionsClosed = false;
  bool mSQLToolbarReady = false;
  ToolbarActionLatch mSQLToolbarLatch;
  bool mQuitAfterClose = false;
  class ClosingView;
  bool WritingDatabase() const;
  // What follows the running write: the quit saved the record form's changes and goes on once
  // the database has them (the window itself closes after no save).
  AfterSave mAfterSave;
  bool SettleRecordFormForQuit();
  QPointer<wndSQLQuery> mRecordForm;
  std::optional<SQLDataWork::Mutate> mRecordRequest;
  // The filter and record shown when a column edit of the table was saved: the table is shown
  // with them again once the table list has been read again.
  struct ViewAfterEdit {
    QString table;
    RecordFilter filter;
    qint64 position = 0;
  };
  std::optional<ViewAfterEdit> mViewAfterEdit;
  void KeepViewAfterColumnEdit(const SQLDataWork::Mutate& edit);
  SQLDatabaseWork mWork;
};

// Opening a database file: the window that already shows that exact path comes forward,
// otherwise a new one. At most one window per path.
namespace CommandOpenSQLDatabase {

bool OpenDatabaseFile(const QString& file, bool report, std::shared_ptr<SmartFolderItemBRV> grant);

}  // namespace CommandOpenSQLDatabase
