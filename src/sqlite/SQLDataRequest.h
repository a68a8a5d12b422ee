#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "sqlite/SQLDataWork.h"
#include "sqlite/SQLInterruptible.h"

// The one object a database window and its worker share for one operation. Everything that
// changes after construction is read and written under mLock; Work never changes.
class SQLDataRequest {
 public:
  explicit SQLDataRequest(SQLDataWork::Operation operation);

  SQLDataRequest(const SQLDataRequest&) = delete;
  SQLDataRequest& operator=(const SQLDataRequest&) = delete;

  const SQLDataWork::Operation Work;
  // Tests watch the published counts; called on the worker thread, outside the lock.
  std::function<void(qint64)> WrittenObserver;

  void AttachDatabase(const std::shared_ptr<SQLInterruptible>& database);
  // False when stopped; otherwise marks the request publishing, after which a stop is ignored.
  bool BeginPublication();
  void DetachDatabase(const SQLInterruptible* database);
  bool HasStarted();
  void InterruptAttachedDatabase();
  bool IsCancelled();
  void MarkStarted();
  void RequestCancel();
  std::optional<SQLDataWork::Reply> Reply();
  bool HasResult();
  void SetResult(SQLDataWork::Reply result);
  // A QUERY's first page published while it goes on counting ("countPending" true); taken
  // once by the window, which shows it until the full result arrives.
  void SetPartialResult(const SQLDataWork::QueryResult& result);
  std::optional<SQLDataWork::QueryResult> TakePartialResult();
  void SetWritten(qint64 count);
  qint64 Written();

  // The attached connection, for tests and diagnostics.
  std::shared_ptr<SQLInterruptible> AttachedDatabase();

 private:
  bool mCancelled = false;
  bool mPublishing = false;
  std::mutex mLock;
  std::shared_ptr<SQLInterruptible> mNativeDatabase;
  std::optional<SQLDataWork::Reply> mResult;
  std::optional<SQLDataWork::QueryResult> mPartialResult;
  bool mStarted = false;
  qint64 mWritten = 0;
};

namespace SQLDatabaseTasks {

// The body of QUERY: RunTableQuery, unless a test puts another in its place to hold the read or
// inject a failure; an empty body puts RunTableQuery back. A read runs the body set when it
// starts.
using TableQueryBody = std::function<void(const SQLDataWork::Query& query, const std::shared_ptr<SQLDataRequest>& request,
                                          SQLDataWork::QueryResult& result)>;
void SetTableQueryBody(TableQueryBody body);

// The body of a database window's worker thread: marks the request started, runs its operation
// unless the request is already cancelled, turns every outcome into the operation's one result
// and publishes it.
void RunDataWorker(const std::shared_ptr<SQLDataRequest>& request);

}  // namespace SQLDatabaseTasks
