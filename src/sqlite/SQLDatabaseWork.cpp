#include "sqlite/SQLDatabaseWork.h"

#include <exception>
#include <utility>

#include "core/Overloaded.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "prefs/CoreBasicUI.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/SQLDatabaseHost.h"

namespace {

QString MessageOf(const std::exception& error) { return RuntimeException::MessageOf(error); }

namespace Out = SQLDatabaseOutcome;

Out::Outcome PageOf(const SQLDataWork::Query& query, const SQLDataWork::QueryResult& result) {
  return Out::TablePage{query, result};
}
Out::Outcome PageOf(const SQLDataWork::Manual& manual, const SQLDataWork::ManualResult& result) {
  return Out::ManualPage{manual, result};
}

template <typename Result>
std::optional<Result> OptionalOf(const Result* result) {
  return result ? std::optional<Result>(*result) : std::nullopt;
}

}  // namespace

SQLDatabaseWork::SQLDatabaseWork(SQLDatabaseHost& host, QObject* parent) : QObject(parent), mHost(host) {
  tmrData.setInterval(kPollMilliseconds);
  connect(&tmrData, &QTimer::timeout, this, [this] {
    try {
      PollDataWorker();
    } catch (const std::exception& error) {
      // Nothing may cross the event loop; the poll has already restored its own state.
      CoreBasicUI::DebugLogBRV(QStringLiteral("Database worker poll: ") + MessageOf(error));
    }
  });
  // The pause after the last change of the view: typing starts one read, with the latest text.
  tmrQueryDelay.setSingleShot(true);
  tmrQueryDelay.setInterval(kQueryDelayMilliseconds);
  connect(&tmrQueryDelay, &QTimer::timeout, this, [this] {
    try {
      if (mFinishingDataWorker || mSQLToolbarClosed || mDataRequest) return;
      const Step step(*this);
      ContinueWhenIdle();
    } catch (const std::exception& error) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Database worker poll: ") + MessageOf(error));
    }
  });
}

SQLDatabaseWork::~SQLDatabaseWork() {
  // A worker still running ends on its own; nobody waits for it here, and its end is told to no one.
  if (mJob) mJob->DropNotice();
  if (mDataRequest) mDataRequest->RequestCancel();
}

bool SQLDatabaseWork::IsBusy() const { return HasTask() || mHost.RecordFormOpen(); }

bool SQLDatabaseWork::HasTask() const {
  return mDataRequest || mExportActive || mExportDialogOpen || mOpeningDatabase || mModalDepth > 0 || mQueryPending;
}

// ---- Starting the OPEN ------------------------------------------------------------------------

void SQLDatabaseWork::BeginOpenDatabase(const QString& file, bool report) {
  const Step step(*this);
  if (file.isEmpty() || IsBusy() || mDatabaseReady || mCloseWhenStopped) return;
  mSourceFile = file;
  Tell(Out::Titled{FolderItemExtension::Name(file)});
  mShowOpenErrors = report;
  ConfigureControls();
}

void SQLDatabaseWork::ConfigureControls() {
  const Step step(*this);
  if (mSourceFile.isEmpty() || mDataRequest || mCloseWhenStopped) return;
  // The window empties both under its mark as it applies them; whatever filling it was in ends.
  Tell(Out::TablesCleared{});
  Tell(Out::DetailsCleared{});
  mApplyingUI = false;
  mDatabaseReady = false;
  mOpeningDatabase = true;
  mDataReady = false;
  ++mDataGeneration;
  Tell(Out::Status{QString()});
  StartWorker(SQLDataWork::Open{mSourceFile, std::nullopt, mDataGeneration});
}

void SQLDatabaseWork::RefreshDatabaseCatalog() {
  const Step step(*this);
  if (mSourceFile.isEmpty() || mDataRequest || mCloseWhenStopped) return;
  mDatabaseReady = false;
  mOpeningDatabase = true;
  ++mDataGeneration;
  Tell(Out::DetailsCleared{});
  SQLDataWork::Open open{mSourceFile, std::nullopt, mDataGeneration};
  if (!mSourceIdentity.isEmpty()) open.sourceIdentity = mSourceIdentity;
  StartWorker(open);
}

// ---- Page reads -------------------------------------------------------------------------------

void SQLDatabaseWork::QueueDataQuery(bool resetPosition, const PageView& view) {
  const Step step(*this);
  // A blocked call changes nothing, not even the view the record moves read: the window's own
  // filling of its controls comes here too and must leave the shown read as it is.
  if (mApplyingUI || mUpdatingDataActions || mHost.RecordFormOpen() || mModalDepth > 0 || mOpeningDatabase ||
      mExportActive || !mDatabaseReady || mCloseWhenStopped)
    return;
  mView = view;
  ++mDataGeneration;
  mRecordStepPending = std::exchange(mAskingRecordStep, false);
  mDataReady = false;
  mCurrentRecord.reset();
  if (resetPosition) mCurrentRecordPosition = 0;
  // Decided once: a table list emptied meanwhile clears the table state and with it this read.
  mQueryPending = (view.table || !mManualQuery.isEmpty()) && !mSourceFile.isEmpty();
  const QString status = !mQueryPending && view.noTables ? QStringLiteral("No tables or views") : QString();
  if (mDataRequest) {
    // The read waits for the cancelled worker's end, not for the pause.
    mDataRequest->RequestCancel();
    tmrQueryDelay.stop();
    tmrData.start();
  } else if (mQueryPending) {
    tmrData.stop();
    tmrQueryDelay.start();
  } else {
    StopTimers();
  }
  // The lists go off before the status is cleared: the focused one keeps what a reader was told
  // of it (the record it shows), so a read that brings the same back tells nothing.
  Tell(Out::ActionsChanged{});
  Tell(Out::Status{status});
}

void SQLDatabaseWork::StartDataQuery() {
  const Step step(*this);
  if (!mQueryPending || mDataRequest || mCloseWhenStopped) return;
  mQueryPending = false;
  const bool manual = !mManualQuery.isEmpty();
  SQLDataWork::PageRead read;
  read.path = mSourceFile;
  read.sourceIdentity = mSourceIdentity;
  read.generation = mDataGeneration;
  read.table = mView.table.value_or(QString());
  read.filter = mView.filter;
  // A typed SELECT is shown unfiltered; the other controls stay as they are set.
  if (manual) read.filter.text.clear();
  read.offset = mCurrentRecordPosition;
  read.manualSQL = mManualQuery;
  if (mInsertedRow) {
    if (mInsertedRow->first == mDataGeneration) read.insertedRowID = mInsertedRow->second;
    mInsertedRow.reset();
  }
  if (manual) {
    StartWorker(SQLDataWork::Manual{read});
  } else {
    StartWorker(SQLDataWork::Query{read});
  }
}

// ---- The worker -------------------------------------------------------------------------------

void SQLDatabaseWork::StartWorker(const SQLDataWork::Operation& operation) {
  const Step step(*this);
  auto request = std::make_shared<SQLDataRequest>(operation);
  auto job = std::make_shared<WorkerJob<bool>>(mDataGeneration);
  // The end is also noticed at once, not only at the next 60 ms tick: a next-record step
  // should not wait for the clock.
  job->NoticeWhenFinished(this, [this] {
    try {
      PollDataWorker();
    } catch (const std::exception& error) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Database worker poll: ") + MessageOf(error));
    }
  });
  mJob = job;
  mDataRequest = request;

  // Whatever starts now, a read waiting for its pause waits for this worker's end instead.
  tmrQueryDelay.stop();
  QString failure;
  try {
    StartThread(WorkerJob<bool>::Runner(job, [request] {
      SQLDatabaseTasks::RunDataWorker(request);
      return true;
    }));
  } catch (const std::exception& error) {
    failure = MessageOf(error);
    if (request->HasStarted()) {
      // It runs after all: stop it, and let the poll collect it like any other.
      request->RequestCancel();
      Tell(Out::Status{QString()});
      CoreBasicUI::DebugLogBRV(QStringLiteral("Database worker startup: ") + failure);
    } else {
      ReleaseJob();
      mDataRequest.reset();
      tmrData.stop();
    }
  }

  if (mDataRequest) {
    tmrData.start();
  } else {
    std::visit(Overloaded{[&](const SQLDataWork::ExportPrepare&) {
                            // EXPORT, which derives from it, comes here too.
                            Tell(Out::ExportEnded{false, QStringLiteral("The export could not start. ") + failure, true});
                          },
                          [&](const SQLDataWork::ExportDatabase&) {
                            Tell(Out::ExportEnded{false, QStringLiteral("The export could not start. ") + failure, true});
                          },
                          [&](const SQLDataWork::Open&) {
                            mOpeningDatabase = false;
                            if (mShowOpenErrors)
                              Tell(Out::Message{QStringLiteral("The database could not be opened.\n\n") + failure});
                          },
                          [&](const SQLDataWork::Mutate&) {
                            Tell(Out::Message{QStringLiteral("The database edit could not start.\n\n") + failure});
                          },
                          [&](const SQLDataWork::PageRead&) {
                            // QUERY and MANUAL.
                            Tell(Out::Message{QStringLiteral("The table could not be loaded.\n\n") + failure});
                          }},
               operation);
  }
  Tell(Out::ActionsChanged{});
}

void SQLDatabaseWork::PollDataWorker() {
  if (mFinishingDataWorker || mSQLToolbarClosed) return;
  if (mDataRequest) {
    if (mDataRequest->IsCancelled()) mDataRequest->InterruptAttachedDatabase();
    // A finished job, or one whose result is published, has ended: publishing is the last thing
    // its body does.
    const bool running =
        mJob && !mJob->IsFinished() && (!mDataRequest->HasStarted() || !mDataRequest->HasResult());
    if (running) {
      const Step step(*this);
      ShowPartialPage();
      Tell(Out::Progressed{});
      return;
    }
  }

  // Two steps: what the finished worker comes to is applied before the work goes on, since
  // what runs next depends on it (the read an OPEN's list asks for, the export it starts).
  mFinishingDataWorker = true;
  std::exception_ptr failure;
  try {
    const Step step(*this);
    tmrData.stop();
    if (mDataRequest) FinishDataWorker();
  } catch (...) {
    failure = std::current_exception();
  }
  mFinishingDataWorker = false;

  {
    const Step step(*this);
    ContinueWhenIdle();
  }
  if (failure) std::rethrow_exception(failure);
}

void SQLDatabaseWork::ContinueWhenIdle() {
  if (mCloseWhenStopped && !IsBusy()) {
    Tell(Out::WindowAction{1, QStringLiteral("CloseAfterEdit"), QVariant()});
  } else if (!mDataRequest && mQueryPending) {
    StartDataQuery();
  }
  if (mPendingSchemaEdit && !IsBusy()) {
    Tell(Out::WindowAction{1, QStringLiteral("EditSchema"), QVariant::fromValue(*mPendingSchemaEdit)});
    mPendingSchemaEdit.reset();
  }
  Tell(Out::ActionsChanged{});
}

bool SQLDatabaseWork::IsFresh(qint64 generation, const std::shared_ptr<SQLDataRequest>& request) const {
  return generation == mDataGeneration && !request->IsCancelled() && !mCloseWhenStopped;
}

void SQLDatabaseWork::ShowPartialPage() {
  // Held here: the window's apply may not drop the request it reads.
  const std::shared_ptr<SQLDataRequest> request = mDataRequest;
  const auto* query = std::get_if<SQLDataWork::Query>(&request->Work);
  if (!query) return;
  const std::optional<SQLDataWork::QueryResult> partial = request->TakePartialResult();
  if (!partial || !IsFresh(query->generation, request)) return;
  // After another program's schema change the full result reads the catalog again first.
  if (partial->schemaVersion && mDatabaseReady && *partial->schemaVersion != mSchemaVersion) return;
  Tell(PageOf(*query, *partial));
}

void SQLDatabaseWork::FinishDataWorker() {
  const std::shared_ptr<SQLDataRequest> request = std::move(mDataRequest);
  ReleaseJob();
  Tell(Out::ProgressEnded{});

  const std::optional<SQLDataWork::Reply> reply = request->Reply();
  std::visit(
      [&](const auto& operation) {
        using Op = std::decay_t<decltype(operation)>;
        const auto* result = reply ? std::get_if<typename Op::Result>(&*reply) : nullptr;
        if (result && !result->diagnostic.isEmpty()) CoreBasicUI::DebugLogBRV(result->diagnostic);
        Finish(operation, request, result);
      },
      request->Work);
}

template <typename Read>
  requires std::is_base_of_v<SQLDataWork::PageRead, Read>
void SQLDatabaseWork::Finish(const Read& read, const std::shared_ptr<SQLDataRequest>& request,
                             const typename Read::Result* result) {
  if (!IsFresh(read.generation, request)) return;
  // Another program changed the schema since the list was read: read it again, keeping the
  // selected table, instead of reporting what the old list no longer holds.
  if (result && result->schemaVersion && mDatabaseReady && *result->schemaVersion != mSchemaVersion) {
    mDataReady = false;
    mCurrentRecord.reset();
    Tell(Out::RecordCleared{});
    if (mView.table) mTableAfterEdit = *mView.table;
    RefreshDatabaseCatalog();
    return;
  }
  if (!result) {
    Tell(Out::Message{QStringLiteral("The search ended before returning a result.")});
  } else if (!result->error.isEmpty()) {
    mDataReady = false;
    mCurrentRecord.reset();
    Tell(Out::RecordCleared{});
    Tell(Out::Message{QStringLiteral("Could not load this table.\n\n") +
                          SQLDatabaseTasks::DatabaseFailureDetails(*result)});
  } else {
    Tell(PageOf(read, *result));
  }
}

void SQLDatabaseWork::Finish(const SQLDataWork::ExportPrepare& prepare, const std::shared_ptr<SQLDataRequest>& request,
                             const SQLDataWork::ExportPrepareResult* result) {
  Tell(Out::Preflighted{prepare, request, OptionalOf(result)});
}

void SQLDatabaseWork::Finish(const SQLDataWork::Export&, const std::shared_ptr<SQLDataRequest>&,
                             const SQLDataWork::ExportResult* result) {
  if (result) {
    Tell(Out::ExportEnded{result->saved, SQLDatabaseTasks::DatabaseFailureDetails(*result), !mCloseWhenStopped});
  } else {
    Tell(Out::ExportEnded{false, QStringLiteral("The export ended before a result was available."), !mCloseWhenStopped});
  }
}

void SQLDatabaseWork::Finish(const SQLDataWork::Mutate& edit, const std::shared_ptr<SQLDataRequest>&,
                             const SQLDataWork::MutateResult* result) {
  Tell(Out::Mutated{edit, OptionalOf(result)});
}

void SQLDatabaseWork::Finish(const SQLDataWork::ExportDatabase&, const std::shared_ptr<SQLDataRequest>&,
                             const SQLDataWork::ExportDatabaseResult* result) {
  if (!result) {
    Tell(Out::ExportEnded{false, QStringLiteral("The export ended before a result was available."), !mCloseWhenStopped});
    return;
  }
  Tell(Out::ExportEnded{result->saved, SQLDatabaseTasks::DatabaseFailureDetails(*result), !mCloseWhenStopped});
  // Tables the library cannot read (a module it lacks) were left out of a saved export.
  if (result->saved && !result->skippedTables.isEmpty()) {
    QStringList names;
    for (const QString& name : result->skippedTables) names << SQLDatabaseTasks::DisplayName(name);
    Tell(Out::Message{QStringLiteral("The export was saved without these tables, which this version of SQLite "
                                         "cannot read:\n") +
                          names.join(QStringLiteral(", "))});
  }
}

void SQLDatabaseWork::Finish(const SQLDataWork::Open& open, const std::shared_ptr<SQLDataRequest>& request,
                             const SQLDataWork::OpenResult* result) {
  mOpeningDatabase = false;
  if (!IsFresh(open.generation, request)) return;
  const QString details = result ? SQLDatabaseTasks::DatabaseFailureDetails(*result)
                                 : QStringLiteral("The open operation ended before a result was available.");
  if (result && details.isEmpty()) {
    Tell(Out::Opened{*result});
  } else if (mCatalogNeedsRefresh) {
    Tell(Out::Message{
        QStringLiteral("The edit was saved, but the table list could not be refreshed. Click Refresh to try again.\n\n") +
        details});
  } else if (mShowOpenErrors && result && SQLDatabaseTasks::DatabaseInUseFailure(*result)) {
    // A lock of another program is no fault of the file: say so, and that Refresh retries.
    Tell(Out::Message{QStringLiteral("The database could not be opened because another program is using it. "
                                         "Click Refresh to try again.\n\n") +
                          details});
  } else if (mShowOpenErrors) {
    Tell(Out::Message{QStringLiteral("The database could not be opened. Ensure it is a valid SQLite database "
                                         "and that its location is accessible.\n\n") +
                          details});
  }
}

void SQLDatabaseWork::Tell(const SQLDatabaseOutcome::Outcome& outcome) {
  mOutcomes.push_back(outcome);
  if (mStepDepth == 0) HandOn();
}

void SQLDatabaseWork::HandOn() {
  // What an operation the window ran while applying came to goes first among what waits, so the
  // order is the one the window would have seen had it been told at once.
  mWaiting.AddFirst(std::move(mOutcomes));
  mWaiting.HandOn([this](const SQLDatabaseOutcome::Outcome& next) { mHost.Apply(next); });
}

SQLDatabaseWork::Step::Step(SQLDatabaseWork& work)
    : mWork(work), mUncaught(std::uncaught_exceptions()) {
  ++mWork.mStepDepth;
}

SQLDatabaseWork::Step::~Step() noexcept(false) {
  if (--mWork.mStepDepth > 0) return;
  if (std::uncaught_exceptions() <= mUncaught) {
    mWork.HandOn();
    return;
  }
  // Unwinding: what was told before the failure is still shown, but nothing may throw now.
  try {
    mWork.HandOn();
  } catch (...) {
  }
}

void SQLDatabaseWork::ReleaseJob() {
  // A notice still to come finds no worker and changes nothing.
  if (mJob) mJob->DropNotice();
  mJob.reset();
}

void SQLDatabaseWork::AcceptOpenResult(const SQLDataWork::OpenResult& result) {
  mSchemaVersion = result.schemaVersion;
  mSourceIdentity = result.sourceIdentity;
  mDatabaseReady = true;
  mCatalogNeedsRefresh = false;
  mQueryPending = false;
}

void SQLDatabaseWork::RequestStop() {
  const Step step(*this);
  if (mHost.RecordFormOpen()) Tell(Out::RecordFormClosed{});
  mQueryPending = false;
  mRecordStepPending = false;
  ++mDataGeneration;
  if (!mDataRequest) {
    StopTimers();
  } else {
    mDataRequest->RequestCancel();
    if (std::holds_alternative<SQLDataWork::Query>(mDataRequest->Work) ||
        std::holds_alternative<SQLDataWork::Manual>(mDataRequest->Work)) {
      mDataReady = false;
      mCurrentRecord.reset();
      Tell(Out::RecordCleared{});
    }
    Tell(Out::Status{QString()});
    tmrQueryDelay.stop();
    tmrData.start();
  }
  Tell(Out::ActionsChanged{});
}

void SQLDatabaseWork::Close() {
  mSQLToolbarClosed = true;
  mCloseWhenStopped = true;
  StopTimers();
  mQueryPending = false;
}

// ---- State changes the window asks for ------------------------------------------------------

void SQLDatabaseWork::WithdrawDatabase() {
  mDatabaseReady = false;
  mDataReady = false;
}

void SQLDatabaseWork::RejectOpenResult() {
  mDatabaseReady = false;
  mDataReady = false;
  mQueryPending = false;
  mSourceIdentity.clear();
  ++mDataGeneration;
}

void SQLDatabaseWork::NoteSchemaEdited(const QString& tableAfterEdit) {
  mTableAfterEdit = tableAfterEdit;
  mCatalogNeedsRefresh = true;
}

void SQLDatabaseWork::DropShownData() {
  mDataReady = false;
  mCurrentRecord.reset();
}

void SQLDatabaseWork::ClearTableState() {
  mDataReady = false;
  mManualQuery.clear();
  mCurrentRecord.reset();
  mInsertedRow.reset();
  mCurrentRecordPosition = 0;
  mView.filter = RecordFilter();
  mQueryPending = false;
}

void SQLDatabaseWork::QueueFilterQuery(const PageView& view) {
  const Step step(*this);
  // Steps pressed before the filter's first match is shown count from that match on.
  mAskingRecordStep = true;
  QueueDataQuery(true, view);
  mAskingRecordStep = false;
}

void SQLDatabaseWork::ShowRecordAt(qint64 position) {
  const Step step(*this);
  mCurrentRecordPosition = position;
  mAskingRecordStep = true;
  QueueDataQuery(false, mView);
  mAskingRecordStep = false;
}

bool SQLDatabaseWork::RecordStepPending() const {
  if (!mRecordStepPending || mDataReady || mCloseWhenStopped || mExportActive) return false;
  if (mDataRequest && !std::holds_alternative<SQLDataWork::Query>(mDataRequest->Work)) return false;
  // A read cancelled for a later step ends while that step's read waits its turn.
  return mQueryPending || (mDataRequest && !mDataRequest->IsCancelled());
}

void SQLDatabaseWork::DropQueuedQuery() {
  mQueryPending = false;
  StopTimers();
}

void SQLDatabaseWork::StopTimers() {
  tmrData.stop();
  tmrQueryDelay.stop();
}

void SQLDatabaseWork::StopForClose() {
  const Step step(*this);
  mCloseWhenStopped = true;
  RequestStop();
}
