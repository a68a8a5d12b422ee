#include "sqlite/SQLDataRequest.h"

#include <utility>

SQLDataRequest::SQLDataRequest(SQLDataWork::Operation operation)
    : Work(std::move(operation)) {}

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

void SQLDataRequest::DetachDatabase(const SQLInterruptible* database) {
  std::lock_guard guard(mLock);
  if (mNativeDatabase.get() == database) mNativeDatabase.reset();
}

bool SQLDataRequest::HasStarted() {
  std::lock_guard guard(mLock);
  return mStarted;
}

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
  if (mPublishing) return;
  mCancelled = true;
  if (mNativeDatabase) mNativeDatabase->Interrupt();
}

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
  return std::exchange(mPartialResult, std::nullopt);
}

void SQLDataRequest::SetWritten(qint64 count) {
  {
    std::lock_guard guard(mLock);
    mWritten = count;
  }
  if (WrittenObserver) WrittenObserver(count);
}

qint64 SQLDataRequest::Written() {
  std::lock_guard guard(mLock);
  return mWritten;
}

std::shared_ptr<SQLInterruptible> SQLDataRequest::AttachedDatabase() {
  std::lock_guard guard(mLock);
  return mNativeDatabase;
}
