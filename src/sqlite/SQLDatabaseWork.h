#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Dictionary.h"
#include "core/HandOnQueue.h"
#include "core/WorkerJob.h"
#include "sqlite/SQLDataWork.h"
#include "sqlite/SQLDatabaseOutcome.h"

class SQLDataRequest;
class SQLDatabaseHost;

// A schema edit asked for while the window was busy: it runs once the window is idle, if the
// data generation, the table and the column it was asked on are still the window's.
struct SchemaEditRequest {
  SQLDataWork::MutateAction action = SQLDataWork::MutateAction::CreateTable;
  qint64 generation = 0;
  QString table;
  QString column;
};
Q_DECLARE_METATYPE(SchemaEditRequest)

// What a page read is asked for, read from the window's controls once, where its filter is read:
// the selected table or view (none when nothing is selected), whether the table list is empty,
// and the filter. The read goes with it; nothing asks the window for the selection again.
struct PageView {
  std::optional<QString> table;
  bool noTables = false;
  RecordFilter filter;
};

// The work side of a database window: its one worker job, the data generation that drops stale
// results, the 60 ms poll of a running worker, the pause before a queued page read, the queued
// page reads and the OPEN starters. What a step comes to goes to the window as an outcome value
// (SQLDatabaseOutcome) the window applies, so every rule here runs without widgets. It owns the window's state; the window changes it only
// through the calls below, and hands with a read what its controls show (PageView). Main thread
// only; the worker sees nothing but its request.
class SQLDatabaseWork : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollMilliseconds = 60;
  static constexpr int kQueryDelayMilliseconds = 250;

  explicit SQLDatabaseWork(SQLDatabaseHost& host, QObject* parent = nullptr);
  ~SQLDatabaseWork() override;

  // The document and the generation every payload carries; a result of an older one is dropped.
  const QString& SourceFile() const { return mSourceFile; }
  qint64 DataGeneration() const { return mDataGeneration; }
  // What the last applied OPEN read: the file's identity and its schema version.
  const QString& SourceIdentity() const { return mSourceIdentity; }
  qint64 SchemaVersion() const { return mSchemaVersion; }

  // The database: an OPEN queued and not yet handled, an OPEN applied, a list to read again
  // after a schema edit, and whether a failed OPEN is reported.
  bool OpeningDatabase() const { return mOpeningDatabase; }
  bool DatabaseReady() const { return mDatabaseReady; }
  bool CatalogNeedsRefresh() const { return mCatalogNeedsRefresh; }
  bool ShowsOpenErrors() const { return mShowOpenErrors; }
  // Applying the OPEN result starts: nothing counts as shown until it is through.
  void WithdrawDatabase();
  // Applying the OPEN result failed: the database counts as unopened and its reads as stale.
  void RejectOpenResult();
  // A saved schema edit: the list is read again, with this table selected when it is listed.
  void NoteSchemaEdited(const QString& tableAfterEdit);
  const QString& TableAfterEdit() const { return mTableAfterEdit; }
  void ForgetTableAfterEdit() { mTableAfterEdit.clear(); }

  // The shown page: whether it holds data of the current generation, its zero-based position,
  // its record (none for an empty view) and the typed SELECT it browses (empty for a table).
  bool DataReady() const { return mDataReady; }
  // A record step's read is queued or running and nothing else has been asked since: a further
  // step moves on from its record.
  bool RecordStepPending() const;
  qint64 CurrentRecord() const { return mCurrentRecordPosition; }
  const std::optional<SQLPageRow>& ShownRecord() const { return mCurrentRecord; }
  bool ShowsManualQuery() const { return !mManualQuery.isEmpty(); }
  // A table result is applied: its position, its record, then the page counts as shown.
  void SetRecordPosition(qint64 position) { mCurrentRecordPosition = position; }
  void ShowRecord(const SQLPageRow& record) { mCurrentRecord = record; }
  void ForgetShownRecord() { mCurrentRecord.reset(); }
  void MarkDataReady() { mDataReady = true; }
  // The page no longer shows what the database holds (a failed apply, a saved record edit).
  void DropShownData();
  void MarkDataStale() { mDataReady = false; }
  // The shown table's details are cleared: no page, no typed SELECT, no position, no filter, and
  // no read of them pending (whoever clears them asks again, or the OPEN's result does).
  void ClearTableState();
  void UseManualQuery(const QString& sql) { mManualQuery = sql; }
  // Moves to another record of the shown view and queues its read, with the view last handed on.
  void ShowRecordAt(qint64 position);
  // A read of the shown table from its first record with another filter; record steps count meanwhile.
  void QueueFilterQuery(const PageView& view);
  // The reload queued after a saved insert selects the new row.
  void RememberInsertedRow(qint64 rowID) { mInsertedRow = std::pair<qint64, qint64>(mDataGeneration, rowID); }

  // A reload waiting for the worker (the pause, or the running worker's end).
  bool QueryPending() const { return mQueryPending; }
  // Drops the waiting reload and its pause.
  void DropQueuedQuery();
  // Stops the poll and the pause before a queued read.
  void StopPolling() { StopTimers(); }

  // While the window fills its own controls, the events that filling raises queue no reload. The
  // lists tell their changes through callbacks and the search field records its refill for undo,
  // so a signal blocker would miss the one and lose the other: the window holds this instead.
  // It puts back what it found, so a fill inside another leaves the outer one's mark; a fill that
  // ends the window's filling outright (the open's list, the first clearing, the SELECT's reset)
  // clears it instead.
  class Applying {
   public:
    enum class Then { PutBack, Clear };
    explicit Applying(SQLDatabaseWork& work, Then then = Then::PutBack)
        : mFlag(work.mApplyingUI), mAfter(then == Then::Clear ? false : work.mApplyingUI) {
      mFlag = true;
    }
    ~Applying() { mFlag = mAfter; }
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;

   private:
    bool& mFlag;
    const bool mAfter;
  };
  bool ApplyingUI() const { return mApplyingUI; }
  bool UpdatingDataActions() const { return mUpdatingDataActions; }
  void SetUpdatingDataActions(bool updating) { mUpdatingDataActions = updating; }

  // Dialogs of the window and exports: a modal dialog (nested), an export's file dialog, a
  // running export.
  bool ModalDialogOpen() const { return mModalDepth > 0; }
  void BeginModalDialog() { ++mModalDepth; }
  void EndModalDialog() { --mModalDepth; }
  bool ExportDialogOpen() const { return mExportDialogOpen; }
  void SetExportDialogOpen(bool open) { mExportDialogOpen = open; }
  bool AnyDialogOpen() const { return mExportDialogOpen || mModalDepth > 0; }
  bool ExportActive() const { return mExportActive; }
  void SetExportActive(bool active) { mExportActive = active; }

  // A schema edit that waits until the window is idle.
  void DeferSchemaEdit(const SchemaEditRequest& request) { mPendingSchemaEdit = request; }

  // Closing: the window closes once the work has stopped; after Close nothing runs.
  bool CloseWhenStopped() const { return mCloseWhenStopped; }
  bool IsClosed() const { return mSQLToolbarClosed; }
  bool IsClosingOrClosed() const { return mSQLToolbarClosed || mCloseWhenStopped; }
  // Stops the work, and the window closes once it is idle.
  void StopForClose();

  // The worker and its request; null when none runs. The request stays until its result is
  // handed on. The reply, the first page and the cancel are the request's; the job tells the end.
  bool HasWorker() const { return bool(mDataRequest); }
  std::shared_ptr<SQLDataRequest> DataRequest() const { return mDataRequest; }
  // The 60 ms poll of a running worker, and the pause before a read queued while none runs.
  QTimer& DataTimer() { return tmrData; }
  QTimer& QueryDelayTimer() { return tmrQueryDelay; }

  // A step of the work is running: what it comes to is kept until it ends, and only then handed
  // to the window, so the window never applies an outcome while the work is in the middle of a
  // step, and no apply runs inside another. A step the window runs while applying an outcome
  // hands its own once that apply has returned, first among those still waiting.
  bool InStep() const { return mStepDepth > 0; }
  bool HandingOn() const { return mWaiting.HandingOn(); }

  bool IsBusy() const;
  // Busy with work rather than only holding the record form open: a read, an edit, an export, an
  // open, a dialog of the window.
  bool HasTask() const;

  // A successful OPEN result was applied: the window's database is shown.
  void AcceptOpenResult(const SQLDataWork::OpenResult& result);

  // Starters and the poll.
  void BeginOpenDatabase(const QString& file, bool report);
  void ConfigureControls();
  void RefreshDatabaseCatalog();
  // Queues a read of this view; it is kept for the record moves after it.
  void QueueDataQuery(bool resetPosition, const PageView& view);
  void StartDataQuery();
  void StartWorker(const SQLDataWork::Operation& operation);
  void PollDataWorker();
  void RequestStop();
  // The window has closed: nothing polls, starts or reports any more.
  void Close();

  // How the worker's thread is started with its body; raises to report a start that failed
  // (tests replace it).
  std::function<void(std::function<void()> body)> StartThread = [](std::function<void()> body) {
    WorkerThread::Start(std::move(body));
  };

 private:
  void FinishDataWorker();
  // Once no worker runs: closes a window waiting to close, else starts the queued read, and hands
  // on a schema edit that waited.
  void ContinueWhenIdle();
  void StopTimers();
  // A QUERY's first page, shown while the worker still counts its matches.
  void ShowPartialPage();
  // The finish step of each typed operation; the result is null when the worker published none.
  void Finish(const SQLDataWork::Open& open, const std::shared_ptr<SQLDataRequest>& request,
              const SQLDataWork::OpenResult* result);
  void Finish(const SQLDataWork::ExportPrepare& prepare, const std::shared_ptr<SQLDataRequest>& request,
              const SQLDataWork::ExportPrepareResult* result);
  void Finish(const SQLDataWork::Export& work, const std::shared_ptr<SQLDataRequest>& request,
              const SQLDataWork::ExportResult* result);
  void Finish(const SQLDataWork::Mutate& edit, const std::shared_ptr<SQLDataRequest>& request,
              const SQLDataWork::MutateResult* result);
  void Finish(const SQLDataWork::ExportDatabase& work, const std::shared_ptr<SQLDataRequest>& request,
              const SQLDataWork::ExportDatabaseResult* result);
  // A page read's result (QUERY or MANUAL): dropped when stale, the list read again after an
  // outside schema change, else shown or its failure said.
  template <typename Read>
    requires std::is_base_of_v<SQLDataWork::PageRead, Read>
  void Finish(const Read& read, const std::shared_ptr<SQLDataRequest>& request, const typename Read::Result* result);
  bool IsFresh(qint64 generation, const std::shared_ptr<SQLDataRequest>& request) const;
  void ReleaseJob();
  // Keeps an outcome for the window; the running step hands it on when it ends.
  void Tell(const SQLDatabaseOutcome::Outcome& outcome);
  // Hands the kept outcomes to the window in order, one apply at a time.
  void HandOn();
  // One step of the work, from a call of the window or of a timer to its end; a step inside
  // another is part of the outer one.
  class Step {
   public:
    explicit Step(SQLDatabaseWork& work);
    ~Step() noexcept(false);
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    SQLDatabaseWork& mWork;
    const int mUncaught;
  };

  // State, named as the window names it.
  QString mSourceFile;
  qint64 mDataGeneration = 0;
  bool mFinishingDataWorker = false;
  bool mQueryPending = false;
  bool mOpeningDatabase = false;
  bool mShowOpenErrors = false;
  bool mDatabaseReady = false;
  bool mDataReady = false;
  bool mCatalogNeedsRefresh = false;
  bool mCloseWhenStopped = false;
  bool mSQLToolbarClosed = false;
  bool mApplyingUI = false;
  bool mUpdatingDataActions = false;
  bool mExportActive = false;
  bool mExportDialogOpen = false;
  qint64 mModalDepth = 0;
  qint64 mCurrentRecordPosition = 0;  // CurrentRecord
  bool mRecordStepPending = false;
  bool mAskingRecordStep = false;  // the query being queued is a record step's
  QString mManualQuery;
  PageView mView;
  QString mSourceIdentity;
  qint64 mSchemaVersion = 0;
  QString mTableAfterEdit;
  std::optional<SQLPageRow> mCurrentRecord;
  std::optional<SchemaEditRequest> mPendingSchemaEdit;
  std::optional<std::pair<qint64, qint64>> mInsertedRow;  // generation, row id

  int mStepDepth = 0;
  std::vector<SQLDatabaseOutcome::Outcome> mOutcomes;
  HandOnQueue<SQLDatabaseOutcome::Outcome> mWaiting;

  SQLDatabaseHost& mHost;
  QTimer tmrData;
  QTimer tmrQueryDelay;
  // Its result only says the body returned: the reply is on the request.
  std::shared_ptr<WorkerJob<bool>> mJob;
  std::shared_ptr<SQLDataRequest> mDataRequest;
};
