/*
 * Builds requests and runs them on the calling thread, in the order a worker would. Every run
 * hands a result to the task, whether the operation finished, threw or was skipped after a cancel.
 */
#include "TaskHarness.h"

#include <gtest/gtest.h>

namespace TaskHarness {

ContentWorkerRequest Request(const QString& operation, const QString& kind, const QByteArray& bytes, const QString& path) {
  ContentWorkerRequest request;
  request.operation = operation;
  request.kind = kind;
  request.bytes = bytes;
  request.path = path;
  request.task = std::make_shared<StructuredSourceTask>();
  return request;
}

std::shared_ptr<ContentWorkerResult> Run(ContentWorkerRequest& request) {
  // The new task is stored in the request, so the caller can still reach it after the run.
  if (!request.task) request.task = std::make_shared<StructuredSourceTask>();
  StructuredSourceTask& task = *request.task;
  task.MarkStarted();
  auto result = std::make_shared<ContentWorkerResult>();
  result->error = QString();
  // A cancel during the work arrives as StepCancelled and leaves the error empty; other exceptions
  // become text. An operation with an unknown name gives neither rows nor an error.
  if (!task.IsCancelled()) {
    try {
      if (request.operation == QLatin1String("LOAD"))
        task.ReadSource(request, *result);
      else if (request.operation == QLatin1String("CHILDREN"))
        task.PrepareChildren(request, *result);
      else if (request.operation == QLatin1String("DETAILS"))
        task.PrepareDetails(request, *result);
      else if (request.operation == QLatin1String("SEARCH"))
        task.PrepareSearch(request, *result);
    } catch (const StepCancelled&) {
    } catch (const RuntimeException& e) {
      result->error = e.Message().isEmpty() ? QStringLiteral("The source operation could not finish.") : e.Message();
    } catch (const std::exception&) {
      result->error = QStringLiteral("The source operation could not finish.");
    }
  }
  // Read after the work, so a late cancel marks a result that already has rows.
  result->cancelled = task.IsCancelled();
  // Comes last, so the task receives the result with all its fields filled.
  task.SetResult(result);
  return result;
}

QList<SourceNodeRow> Children(const QString& kind, const QByteArray& bytes, const QString& path) {
  ContentWorkerRequest request = Request(QStringLiteral("CHILDREN"), kind, bytes, path);
  auto result = Run(request);
  EXPECT_EQ(result->error, QString()) << path.toStdString();
  // Missing rows come back as an empty list, the same as a node without children.
  return result->rows.value_or(QList<SourceNodeRow>());
}

QString Details(const QString& kind, const QByteArray& bytes, const QString& path, const QString& purpose) {
  ContentWorkerRequest request = Request(QStringLiteral("DETAILS"), kind, bytes, path);
  request.purpose = purpose;
  auto result = Run(request);
  EXPECT_EQ(result->error, QString()) << path.toStdString();
  return result->text.value_or(QString());
}

}  // namespace TaskHarness
