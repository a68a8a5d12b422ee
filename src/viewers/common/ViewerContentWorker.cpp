#include "viewers/common/ViewerContentWorker.h"

#include "core/RuntimeException.h"
#include "core/WorkerJob.h"

#include <QMutex>


namespace {

QMutex gStartLock;
QString gFailNextStart;

QString kCouldNotFinish() { return QStringLiteral("The source operation could not finish."); }

bool Is(const QString& operation, const char* name) {
  return operation.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

StructuredSourceEditTask& EditTask(StructuredSourceTask& task) {
  auto* edit = dynamic_cast<StructuredSourceEditTask*>(&task);
  if (!edit) throw RuntimeException(QStringLiteral("This document action is unavailable."));
  return *edit;
}

}  // namespace

namespace ViewerContentWorker {

void RunContentWorker(const ContentWorkerEditRequest& request, const DisplayStep& display) {
  const std::shared_ptr<StructuredSourceTask> task = request.task;
  if (!task) return;  // nothing to publish into; the poll reports the missing result
  task->MarkStarted();
  auto result = std::make_shared<ContentWorkerEditResult>();  // every result has the edit keys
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
        EditTask(*task).PrepareDestination(request, *result);
      } else if (Is(op, "EXPORT")) {
        EditTask(*task).WriteSource(request, *result);
      } else if (Is(op, "TREE_EDIT")) {
        EditTask(*task).PrepareTreeEdit(request, *result);
      } else if (Is(op, "DISPLAY") && display) {
        display(*task, request, *result);
      }
    }
  } catch (const StepCancelled&) {
    // stopped with nothing to report
  } catch (const RuntimeException& e) {
    result->error = e.Message().isEmpty() ? kCouldNotFinish() : e.Message();
  } catch (...) {
    result->error = kCouldNotFinish();
  }
  result->cancelled = task->IsCancelled();
  task->SetResult(result);
}

}  // namespace ViewerContentWorker

ViewerContentThread::ViewerContentThread(std::shared_ptr<ContentWorkerEditRequest> request,
                                         ViewerContentWorker::DisplayStep display)
    : mRequest(std::move(request)), mDisplay(std::move(display)) {}

bool ViewerContentThread::IsRunning() const { return mJob && !mJob->IsFinished(); }

void ViewerContentThread::FailNextStartForTesting(const QString& message) {
  QMutexLocker lock(&gStartLock);
  gFailNextStart = message;
}

void ViewerContentThread::Start() {
  {
    QMutexLocker lock(&gStartLock);
    if (!gFailNextStart.isEmpty()) {
      const QString message = gFailNextStart;
      gFailNextStart.clear();
      throw RuntimeException(message);
    }
  }
  // An exception outside the body's protected region publishes no result; the poll reports the
  // missing result. The result itself crosses back through the request's task.
  auto request = mRequest;
  auto display = mDisplay;
  mJob = WorkerJob<bool>::Start(0, [request, display] {
    ViewerContentWorker::RunContentWorker(*request, display);
    return true;
  });
}
