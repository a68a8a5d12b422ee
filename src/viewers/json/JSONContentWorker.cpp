#include "viewers/json/JSONContentWorker.h"

#include "core/RuntimeException.h"

#include <QMutex>

#include <system_error>
#include <thread>

namespace {

QMutex gSideLock;
JSONContentWriteSide gSide;
QString gFailNextStart;

QString kCouldNotFinish() { return QStringLiteral("The source operation could not finish."); }

bool Is(const QString& operation, const char* name) {
  return operation.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

void RunWriteStep(bool (*pick)(const JSONContentWriteSide&), StructuredSourceTask& task,
                  const ContentWorkerRequest& request, ContentWorkerResult& result,
                  std::function<void(StructuredSourceTask&, const ContentWorkerRequest&, ContentWorkerResult&)>
                      JSONContentWriteSide::*member) {
  std::function<void(StructuredSourceTask&, const ContentWorkerRequest&, ContentWorkerResult&)> step;
  {
    QMutexLocker lock(&gSideLock);
    if (pick(gSide)) step = gSide.*member;
  }
  if (!step) throw RuntimeException(QStringLiteral("This document action is unavailable."));
  step(task, request, result);
}

}  // namespace

namespace JSONContentWorker {

void SetWriteSide(JSONContentWriteSide side) {
  QMutexLocker lock(&gSideLock);
  gSide = std::move(side);
}

void RunDisplay(StructuredSourceTask& task, const ContentWorkerRequest& request, ContentWorkerResult& result) {
  if (request.mode == 2) {
    result.text = StructuredSourceTask::DecodeSource(request.bytes, request.encoding);
    return;
  }
  const JSONValue root = task.JSONRoot(request.bytes);
  result.text = StructuredSourceTask::JSONText(root, true);
}

void RunContentWorker(const ContentWorkerRequest& request) {
  const std::shared_ptr<StructuredSourceTask> task = request.task;
  if (!task) return;  // nothing to publish into; the poll reports the missing result
  task->MarkStarted();
  auto result = std::make_shared<ContentWorkerResult>();
  try {
    if (!task->IsCancelled()) {
      const QString& op = request.operation;
      if (Is(op, "SEARCH")) {
        task->PrepareSearch(request, *result);
      } else if (Is(op, "CHILDREN")) {
        task->PrepareChildren(request, *result);
      } else if (Is(op, "DETAILS")) {
        task->PrepareDetails(request, *result);
      } else if (Is(op, "LOAD")) {
        task->ReadSource(request, *result);
      } else if (Is(op, "EXPORT_PREPARE")) {
        RunWriteStep([](const JSONContentWriteSide& s) { return bool(s.PrepareDestination); }, *task, request, *result,
                     &JSONContentWriteSide::PrepareDestination);
      } else if (Is(op, "EXPORT")) {
        RunWriteStep([](const JSONContentWriteSide& s) { return bool(s.WriteSource); }, *task, request, *result,
                     &JSONContentWriteSide::WriteSource);
      } else if (Is(op, "TREE_EDIT")) {
        RunWriteStep([](const JSONContentWriteSide& s) { return bool(s.PrepareTreeEdit); }, *task, request, *result,
                     &JSONContentWriteSide::PrepareTreeEdit);
      } else if (Is(op, "DISPLAY")) {
        RunDisplay(*task, request, *result);
      }
    }
  } catch (const RuntimeException& e) {
    result->error = e.Message().isEmpty() ? kCouldNotFinish() : e.Message();
  } catch (...) {
    result->error = kCouldNotFinish();
  }
  result->cancelled = task->IsCancelled();
  task->SetResult(result);
}

}  // namespace JSONContentWorker

JSONContentThread::JSONContentThread(std::shared_ptr<ContentWorkerRequest> request)
    : mRequest(std::move(request)), mRunning(std::make_shared<std::atomic<bool>>(false)) {}

void JSONContentThread::FailNextStartForTesting(const QString& message) {
  QMutexLocker lock(&gSideLock);
  gFailNextStart = message;
}

void JSONContentThread::Start() {
  {
    QMutexLocker lock(&gSideLock);
    if (!gFailNextStart.isEmpty()) {
      const QString message = gFailNextStart;
      gFailNextStart.clear();
      throw RuntimeException(message);
    }
  }
  mRunning->store(true, std::memory_order_release);
  auto running = mRunning;
  auto request = mRequest;
  try {
    std::thread([running, request]() {
      try {
        JSONContentWorker::RunContentWorker(*request);
      } catch (...) {
        // An exception outside the body's protected region: no result is published, and the
        // poll reports the missing result.
      }
      running->store(false, std::memory_order_release);
    }).detach();
  } catch (const std::system_error& e) {
    mRunning->store(false, std::memory_order_release);
    throw RuntimeException(QString::fromLocal8Bit(e.what()));
  }
}
