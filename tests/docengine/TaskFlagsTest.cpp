/*
 * Checks the started and cancelled flags of a task and what a cancel does to its result, before,
 * during and after the work. Worker threads are joined before their result is read.
 */
#include "TaskHarness.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(TaskFlagsTest, NewTaskState) {
  StructuredSourceTask task;
  EXPECT_FALSE(task.IsCancelled());
  EXPECT_FALSE(task.HasStarted());
  EXPECT_TRUE(task.BeginPublication());
  EXPECT_EQ(task.Result(), nullptr);
}

// The cancel comes first, so the harness skips the operation but still marks the task started and
// hands over a result without rows.
TEST(TaskFlagsTest, CancelBeforeTheWorkerRuns) {
  ContentWorkerRequest request = TaskHarness::Request("CHILDREN", "JSON", "[1]", "$");
  request.task->Cancel();
  request.task->Cancel();  // twice is once
  std::shared_ptr<ContentWorkerResult> result;
  std::thread worker([&] { result = TaskHarness::Run(request); });
  worker.join();
  EXPECT_TRUE(request.task->HasStarted());
  EXPECT_TRUE(request.task->IsCancelled());
  EXPECT_FALSE(request.task->BeginPublication());
  // Compares pointers: the task holds the very object that Run returned.
  EXPECT_EQ(request.task->Result(), result);
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->error, QString());
  EXPECT_FALSE(result->rows.has_value());
}

TEST(TaskFlagsTest, CancelStopsARunningSearchBetweenNodes) {
  // A document big enough that the walk is still running when the cancel arrives.
  QByteArray doc = "[";
  for (int i = 0; i < 400000; ++i) doc += i ? ",{\"k\":\"v\"}" : "{\"k\":\"v\"}";
  doc += "]";
  ContentWorkerRequest request = TaskHarness::Request("SEARCH", "JSON", doc);
  request.query = "no such text";
  std::atomic<bool> done{false};
  std::shared_ptr<ContentWorkerResult> result;
  std::thread worker([&] {
    result = TaskHarness::Run(request);
    done = true;
  });
  while (!request.task->HasStarted()) QThread::yieldCurrentThread();
  // The started flag is set before the search begins, so this pause lets the worker get into the
  // walk.
  QThread::msleep(20);
  request.task->Cancel();
  worker.join();
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->error, QString());
  EXPECT_FALSE(result->rows.has_value());
  EXPECT_FALSE(result->limited.has_value());
}

TEST(TaskFlagsTest, CancelAfterPublicationBeganStillMarksTheResult) {
  StructuredSourceTask task;
  task.MarkStarted();
  ASSERT_TRUE(task.BeginPublication());
  task.Cancel();
  EXPECT_TRUE(task.IsCancelled());
  // An earlier true does not carry over: once cancelled, the task refuses publication.
  EXPECT_FALSE(task.BeginPublication());
}

}  // namespace
