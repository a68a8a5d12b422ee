/*
 * Runs the JSON content worker's body directly on the test's thread, then once through a real
 * thread, and checks what lands in the request's task. A request names an operation and carries
 * its input; the worker publishes a result on the task, and the tests read text, bytes, error or
 * the cancelled flag from it. Failures of input are expected as error text in that result, while a
 * thread that cannot start throws.
 */
#include "viewers/json/JSONContentWorker.h"

#include <gtest/gtest.h>

#include "core/RuntimeException.h"

#include <QThread>

namespace {

std::shared_ptr<ContentWorkerEditResult> RunBody(ContentWorkerEditRequest request) {
  // The request is a by-value copy, so a task made here never reaches the caller's object: a test
  // can pass the same request twice and get a fresh task each time.
  if (!request.task) request.task = std::make_shared<StructuredSourceEditTask>();
  JSONContentWorker::RunContentWorker(request);
  EXPECT_TRUE(request.task->HasStarted());
  return std::static_pointer_cast<ContentWorkerEditResult>(request.task->Result());
}

ContentWorkerEditRequest Display(int mode, const QByteArray& bytes, const QString& encoding = QStringLiteral("UTF-8")) {
  ContentWorkerEditRequest request;
  request.operation = QStringLiteral("display");  // names match without regard to case
  request.mode = mode;
  request.bytes = bytes;
  request.encoding = encoding;
  return request;
}

TEST(ContentWorkerBody, DisplayModes) {
  auto formatted = RunBody(Display(1, "{\"b\":[1,2],\"a\":null}"));
  ASSERT_TRUE(formatted && formatted->text);
  EXPECT_EQ(formatted->error, QString());
  EXPECT_EQ(*formatted->text, QStringLiteral("{\n  \"b\": [\n    1,\n    2\n  ],\n  \"a\": null\n}"));

  // Source mode shows the text as loaded, byte-order mark removed.
  auto source = RunBody(Display(2, "\xEF\xBB\xBF{ \"a\" :1 }"));
  ASSERT_TRUE(source && source->text);
  EXPECT_EQ(*source->text, QStringLiteral("{ \"a\" :1 }"));

  // The byte FF cannot occur in UTF-8, so decoding fails even in source mode, which needs no
  // parsing, and the text stays unset rather than empty.
  auto invalid = RunBody(Display(2, "{\"a\":\"\xFF\"}"));
  ASSERT_TRUE(invalid);
  EXPECT_EQ(invalid->error, QStringLiteral("This source cannot be decoded using its declared character encoding."));
  EXPECT_FALSE(invalid->text.has_value());

  auto unparsable = RunBody(Display(1, "{"));
  ASSERT_TRUE(unparsable);
  EXPECT_FALSE(unparsable->error.isEmpty());
}

TEST(ContentWorkerBody, CancelledTaskRunsNothingAndUnknownOperationsPublishEmpty) {
  ContentWorkerEditRequest request = Display(1, "[1]");
  request.task = std::make_shared<StructuredSourceEditTask>();
  request.task->Cancel();
  // Called directly because RunBody also expects the task to have started, which this test does
  // not claim for a cancelled one.
  JSONContentWorker::RunContentWorker(request);
  auto cancelled = request.task->Result();
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_EQ(cancelled->error, QString());
  EXPECT_FALSE(cancelled->text.has_value());

  ContentWorkerEditRequest unknown;
  unknown.operation = QStringLiteral("NOTHING");
  auto none = RunBody(unknown);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->cancelled);
  EXPECT_EQ(none->error, QString());
}

TEST(ContentWorkerBody, TreeEditsRunOnTheWritingSide) {
  ContentWorkerEditRequest edit;
  edit.operation = QStringLiteral("TREE_EDIT");
  edit.kind = QStringLiteral("JSON");
  edit.treeBytes = "{ \"a\" : 1 }";
  edit.action = QStringLiteral("edit");
  edit.path = QStringLiteral("$[\"a\"]");
  edit.name = QStringLiteral("a");
  edit.replaceValue = true;
  edit.nodeType = QStringLiteral("Number");
  edit.value = QStringLiteral("2");
  auto edited = RunBody(edit);
  EXPECT_EQ(edited->error, QString());
  // Only the 1 becomes 2; the spaces around it survive. The empty fallback turns missing bytes
  // into a failed comparison instead of a read of an empty optional.
  EXPECT_EQ(edited->bytes.value_or(QByteArray()), QByteArray("{ \"a\" : 2 }"));

  edit.value = QStringLiteral("two");
  EXPECT_EQ(RunBody(edit)->error, QStringLiteral("Enter a JSON number, such as 12 or -0.5."));

  // A task without the writing side refuses instead of guessing.
  edit.task = std::make_shared<StructuredSourceTask>();
  EXPECT_EQ(RunBody(edit)->error, QStringLiteral("This document action is unavailable."));
}

TEST(ContentThread, RunsDetachedAndReportsItsEnd) {
  auto request = std::make_shared<ContentWorkerEditRequest>(Display(1, "[true]"));
  request->task = std::make_shared<StructuredSourceEditTask>();
  JSONContentThread thread(request);
  EXPECT_FALSE(thread.IsRunning());
  thread.Start();
  // Polls for at least two seconds before giving up; the result is read only after the thread has
  // ended.
  for (int i = 0; i < 2000 && thread.IsRunning(); ++i) QThread::msleep(1);
  ASSERT_FALSE(thread.IsRunning());
  ASSERT_TRUE(request->task->Result());
  EXPECT_EQ(*request->task->Result()->text, QStringLiteral("[\n  true\n]"));

  // Armed only after the first thread has started, since it makes the next start fail.
  JSONContentThread::FailNextStartForTesting(QStringLiteral("No threads left."));
  JSONContentThread refused(request);
  try {
    refused.Start();
    // FAIL returns from the test rather than throwing, so the handler below cannot swallow it.
    FAIL() << "start should fail";
  } catch (const RuntimeException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("No threads left."));
  }
  EXPECT_FALSE(refused.IsRunning());
}

}  // namespace
