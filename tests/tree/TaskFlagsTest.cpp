/*
 * Checks the flags shared by a worker and the thread that cancels it: started, cancelled, and
 * whether publication may begin. Two tests set them on a bare task; the others send a request
 * through TaskHarness::Run on a second thread and cancel it before it starts or during its walk.
 * Those results must be marked cancelled, with no error text and no rows. A step that throws
 * StepCancelled gets there through TaskHarness::Failure, which gives an empty text for it, so the
 * cancelled flag is what tells a stop from a success.
 */
#include "tree/TaskHarness.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TaskFlagsTest, NewTaskState) {
  JSONSourceTask task;
  EXPECT_FALSE(task.IsCancelled());
  EXPECT_FALSE(task.HasStarted());
  EXPECT_TRUE(task.BeginPublication());
}

TEST(TaskFlagsTest, CancelBeforeTheWorkerRuns) {
  auto request = TaskHarness::Make<ContentWork::Children>(ContentWork::SourceKind::JSON, "[1]", "$");
  request.task->Cancel();
  request.task->Cancel();  // twice is once
  std::shared_ptr<ContentWork::ChildrenResult> result;
  std::thread worker([&] { result = TaskHarness::Run(request); });
  worker.join();
  // Run marks the task as started before it looks at the cancel, so the flag is set although the
  // step itself is skipped.
  EXPECT_TRUE(request.task->HasStarted());
  EXPECT_TRUE(request.task->IsCancelled());
  EXPECT_FALSE(request.task->BeginPublication());
  EXPECT_TRUE(result->cancelled);
  EXPECT_EQ(result->error, QString());
  EXPECT_FALSE(result->rows.has_value());
}

struct RunningCase {
  bool search;  // else CHILDREN
  const char* kind;
};

class CancelRunningTest : public ::testing::TestWithParam<RunningCase> {};

// Documents big enough that the walk is still running when the cancel arrives.
QByteArray BigDocument(const QString& kind) {
  QByteArray doc;
  if (kind == QLatin1String("JSON")) {
    doc = "[";
    for (int i = 0; i < 400000; ++i) doc += i ? ",{\"k\":\"v\"}" : "{\"k\":\"v\"}";
    return doc + "]";
  }
  doc = "<r>";
  for (int i = 0; i < 300000; ++i) doc += "<e k=\"v\">t</e>";
  return doc + "</r>";
}

// Runs the request on a thread of its own and cancels it once it is well inside its walk.
template <typename Op>
std::shared_ptr<typename Op::Result> CancelWhileRunning(TaskHarness::Request<Op>& request) {
  std::shared_ptr<typename Op::Result> result;
  // The worker writes the local result by reference, so it must be joined before the return. A
  // cancel sent before HasStarted would make Run skip the step, and the test would pass without
  // stopping any walk.
  std::thread worker([&] { result = TaskHarness::Run(request); });
  while (!request.task->HasStarted()) QThread::yieldCurrentThread();
  QThread::msleep(30);  // well inside the walk, which takes several times as long
  request.task->Cancel();
  worker.join();
  return result;
}

ContentWork::SourceKind KindOf(const char* name) {
  return QLatin1String(name) == QLatin1String("JSON") ? ContentWork::SourceKind::JSON : ContentWork::SourceKind::XML;
}

TEST_P(CancelRunningTest, StopsBetweenNodesAndWritesNothing) {
  const RunningCase& c = GetParam();
  const QByteArray doc = BigDocument(c.kind);
  if (c.search) {
    auto request = TaskHarness::Make<ContentWork::Search>(KindOf(c.kind), doc);
    // Found only at the last JSON node, so no quick no-hit answer ends SEARCH before the walk.
    request.query = "$[399999][\"k\"] v";
    auto result = CancelWhileRunning(request);
    EXPECT_TRUE(result->cancelled);
    EXPECT_EQ(result->error, QString());
    EXPECT_FALSE(result->rows.has_value());
    EXPECT_FALSE(result->limited.has_value());
  } else {
    // The root is "$" in JSON and the empty path in XML.
    auto request = TaskHarness::Make<ContentWork::Children>(KindOf(c.kind), doc, QString::fromUtf8(c.kind) == "JSON" ? "$" : "");
    auto result = CancelWhileRunning(request);
    EXPECT_TRUE(result->cancelled);
    EXPECT_EQ(result->error, QString());
    EXPECT_FALSE(result->rows.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, CancelRunningTest,
                         ::testing::Values(RunningCase{true, "JSON"}, RunningCase{false, "JSON"},
                                           RunningCase{true, "XML"}, RunningCase{false, "XML"}),
                         [](const auto& info) {
                           // Gives names such as SEARCH_JSON; googletest accepts only letters,
                           // digits and underscores here, and each name must be unique.
                           return std::string(info.param.search ? "SEARCH" : "CHILDREN") + "_" + info.param.kind;
                         });

TEST(TaskFlagsTest, CancelAfterPublicationBeganStillMarksTheResult) {
  JSONSourceTask task;
  task.MarkStarted();
  ASSERT_TRUE(task.BeginPublication());
  // A cancel that comes too late to prevent the first publication still sets the flag, and a
  // further begin is refused.
  task.Cancel();
  EXPECT_TRUE(task.IsCancelled());
  EXPECT_FALSE(task.BeginPublication());
}

}  // namespace
