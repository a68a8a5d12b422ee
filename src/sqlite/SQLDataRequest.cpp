/*
 * Holds the state of one database operation and runs that operation on the worker thread.
 * RunDataWorker picks the runner for the kind of work, RunTyped turns the body's outcome or
 * exception into a typed result, and SetResult stores it for the other side to read. Meanwhile a
 * cancel sets a flag and interrupts the attached connection. One mutex orders cancelling against
 * publishing: whichever takes it first decides whether the stop counts.
 */
#include "sqlite/SQLDataRequest.h"

#include <QMutex>

#include <utility>

#include "core/RuntimeException.h"
#include "sqlite/SQLCSVExport.h"
#include "sqlite/SQLDatabaseCSVExport.h"
#include "sqlite/SQLDatabaseMutation.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLManualQuery.h"
#include "sqlite/SQLTableQuery.h"

SQLDataRequest::SQLDataRequest(SQLDataWork::Operation operation)
    : Work(std::move(operation)) {}

// Attaching and cancelling share the lock, so no interrupt is lost between them: either the cancel
// finds the connection, or this call finds the cancel.
void SQLDataRequest::AttachDatabase(const std::shared_ptr<SQLInterruptible>& database) {
  std::lock_guard guard(mLock);
  mNativeDatabase = database;
  // A connection attached after the cancel still gets the interrupt.
  if (mCancelled && database) database->Interrupt();
}

bool SQLDataRequest::BeginPublication() {
  std::lock_guard guard(mLock);
  // Tested and marked in one step: from here a stop no longer counts, so a publish that then
  // fails is still reported.
  if (mCancelled) return false;
  mPublishing = true;
  return true;
}

// Only the named connection is removed; a late detach of an earlier one leaves its successor
// attached.
void SQLDataRequest::DetachDatabase(const SQLInterruptible* database) {
  std::lock_guard guard(mLock);
  if (mNativeDatabase.get() == database) mNativeDatabase.reset();
}

bool SQLDataRequest::HasStarted() {
  std::lock_guard guard(mLock);
  return mStarted;
}

// Repeats the interrupt for a request that is already cancelled; without a cancel or a connection
// it does nothing.
void SQLDataRequest::InterruptAttachedDatabase() {
  std::lock_guard guard(mLock);
  if (mCancelled && mNativeDatabase) mNativeDatabase->Interrupt();
}

bool SQLDataRequest::IsCancelled() {
  std::lock_guard guard(mLock);
  return mCancelled;
}

void SQLDataRequest::MarkStarted() {
  std::lock_guard guard(mLock);
  mStarted = true;
}

void SQLDataRequest::RequestCancel() {
  std::lock_guard guard(mLock);
  // Leaves mCancelled false, so IsCancelled goes on answering false for the whole publication and
  // its failures are still recorded.
  if (mPublishing) return;
  mCancelled = true;
  // Called with mLock held. The mutex is not recursive, so Interrupt must not call back into this
  // request.
  if (mNativeDatabase) mNativeDatabase->Interrupt();
}

// Hands out a copy; the stored reply stays and can be read again.
std::optional<SQLDataWork::Reply> SQLDataRequest::Reply() {
  std::lock_guard guard(mLock);
  return mResult;
}

bool SQLDataRequest::HasResult() {
  std::lock_guard guard(mLock);
  return mResult.has_value();
}

void SQLDataRequest::SetResult(SQLDataWork::Reply result) {
  std::lock_guard guard(mLock);
  mResult = std::move(result);
}

void SQLDataRequest::SetPartialResult(const SQLDataWork::QueryResult& result) {
  std::lock_guard guard(mLock);
  mPartialResult = result;
}

std::optional<SQLDataWork::QueryResult> SQLDataRequest::TakePartialResult() {
  std::lock_guard guard(mLock);
  // The exchange empties the slot. Merely moving out of the optional would leave it engaged, and
  // the page could be taken twice.
  return std::exchange(mPartialResult, std::nullopt);
}

void SQLDataRequest::SetWritten(qint64 count) {
  {
    std::lock_guard guard(mLock);
    mWritten = count;
  }
  // The lock is released first, so an observer may call Written or RequestCancel without
  // deadlocking.
  if (WrittenObserver) WrittenObserver(count);
}

qint64 SQLDataRequest::Written() {
  std::lock_guard guard(mLock);
  return mWritten;
}

// The returned pointer shares ownership, so the connection object stays alive even if it is
// detached meanwhile.
std::shared_ptr<SQLInterruptible> SQLDataRequest::AttachedDatabase() {
  std::lock_guard guard(mLock);
  return mNativeDatabase;
}

// ---- The worker thread's body ------------------------------------------------------------------

namespace SQLDatabaseTasks {

namespace {

struct QueryBodySlot {
  QMutex lock;
  TableQueryBody body;
};

// Created on first use, which C++ makes thread-safe, so it does not depend on the order of static
// initialisation.
QueryBodySlot& QueryBody() {
  static QueryBodySlot slot;
  return slot;
}

// Runs a typed operation's body and turns every outcome into its result: a failure is recorded
// unless the request was stopped, a stop counts unless the write was published.
template <typename Result, typename Body>
Result RunTyped(const std::shared_ptr<SQLDataRequest>& request, const char* operation, Body body) {
  Result result;
  auto record = [&](const QString& message, qint64 number) {
    // An interrupted statement usually surfaces as an exception; after a stop that is expected and
    // not recorded as an error.
    if (request->IsCancelled()) return;
    result.error = message.isEmpty() ? QStringLiteral("The database operation could not finish.") : message;
    result.errorNumber = number;
  };
  try {
    // If the request was cancelled before it began, the body is skipped and the result keeps its
    // defaults, apart from being marked cancelled.
    if (!request->IsCancelled()) body(result);
  } catch (const RuntimeException& e) {
    // Caught first because only this type carries an error number; the handlers below record 0.
    record(e.Message(), e.ErrorNumber());
  } catch (const std::exception& e) {
    record(QString::fromUtf8(e.what()), 0);
  } catch (...) {
    record(QString(), 0);
  }
  // A completed save outranks a stop: the result must not say cancelled when the file or change is
  // already in place.
  result.cancelled = request->IsCancelled() && !result.saved;
  if (!result.error.isEmpty() && !result.cancelled) {
    // With phase "Checking the source" and number 0, an export gives "Database EXPORT: Checking
    // the source (error 0)" and the message on the next line.
    result.diagnostic = QStringLiteral("Database ") + QLatin1String(operation) + QStringLiteral(": ") + result.phase +
                        QStringLiteral(" (error ") + QString::number(result.errorNumber) + QStringLiteral(")\n") +
                        result.error;
  }
  return result;
}

// One step per operation; an operation without one does not compile.
struct OperationRunner {
  // Only a reference, so a runner must not outlive the caller's pointer; RunDataWorker uses it as
  // a temporary within one expression.
  const std::shared_ptr<SQLDataRequest>& request;

  SQLDataWork::Reply operator()(const SQLDataWork::Open& open) const {
    return RunTyped<SQLDataWork::OpenResult>(
        request, "OPEN", [&](SQLDataWork::OpenResult& result) { RunDatabaseOpen(open, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::ExportPrepare& prepare) const {
    return RunTyped<SQLDataWork::ExportPrepareResult>(
        request, "EXPORT_PREPARE", [&](SQLDataWork::ExportPrepareResult& result) { RunCSVPreflight(prepare, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Export& work) const {
    return RunTyped<SQLDataWork::ExportResult>(
        request, "EXPORT", [&](SQLDataWork::ExportResult& result) { RunCSVExport(work, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::ExportDatabase& work) const {
    return RunTyped<SQLDataWork::ExportDatabaseResult>(
        request, "EXPORT_DATABASE", [&](SQLDataWork::ExportDatabaseResult& result) { RunDatabaseCSVExport(work, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Mutate& edit) const {
    return RunTyped<SQLDataWork::MutateResult>(
        request, "MUTATE", [&](SQLDataWork::MutateResult& result) { RunDatabaseMutation(edit, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Query& query) const {
    TableQueryBody body;
    {
      // The body is copied under the lock and run after its release, so a long query does not
      // block SetTableQueryBody, and a replacement does not affect a read under way.
      QMutexLocker guard(&QueryBody().lock);
      body = QueryBody().body;
    }
    if (!body) body = RunTableQuery;
    return RunTyped<SQLDataWork::QueryResult>(
        request, "QUERY", [&](SQLDataWork::QueryResult& result) { body(query, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Manual& manual) const {
    return RunTyped<SQLDataWork::ManualResult>(
        request, "MANUAL", [&](SQLDataWork::ManualResult& result) { RunManualQuery(manual, request, result); });
  }
};

}  // namespace

void SetTableQueryBody(TableQueryBody body) {
  QMutexLocker guard(&QueryBody().lock);
  QueryBody().body = std::move(body);
}

void RunDataWorker(const std::shared_ptr<SQLDataRequest>& request) {
  request->MarkStarted();
  // Exceptions from the body have become a reply by the time visit returns, so a failed or stopped
  // operation also stores its result here.
  request->SetResult(std::visit(OperationRunner{request}, request->Work));
}

}  // namespace SQLDatabaseTasks
