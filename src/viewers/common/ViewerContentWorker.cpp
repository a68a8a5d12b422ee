/*
 * Runs one document operation on a worker thread and carries its typed result back. Start hands
 * the request to a WorkerJob, whose body picks the step by the operation's type, calls it on the
 * request's task and turns exceptions into an error text. IsRunning and Take read the job that
 * Start created. A lock guards the one piece of global state, the message that makes the next
 * Start fail.
 */
#include "viewers/common/ViewerContentWorker.h"

#include "core/RuntimeException.h"
#include "core/WorkerJob.h"

#include <QMutex>

#include <type_traits>
#include <variant>


namespace {

QMutex gStartLock;
QString gFailNextStart;

QString kCouldNotFinish() { return QStringLiteral("The source operation could not finish."); }

}  // namespace

namespace ViewerContentWorker {

ContentWork::Reply RunContentWorker(const ContentWorkerRequest& request) {
  return std::visit(
      [&](const auto& operation) -> ContentWork::Reply {
        using Operation = std::decay_t<decltype(operation)>;
        // Declared outside the try block, so whatever a step stored before throwing is still in
        // the reply.
        typename Operation::Result result;
        const std::shared_ptr<StructuredSourceEditTask> task = request.task;
        if (!task) {
          result.error = kCouldNotFinish();
          return result;
        }
        // Comes before the cancel check, so a task cancelled earlier is still marked although no
        // step runs.
        task->MarkStarted();
        try {
          if (!task->IsCancelled()) {
            if constexpr (std::is_same_v<Operation, ContentWork::Load>) {
              task->ReadSource(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Children>) {
              task->PrepareChildren(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Details>) {
              task->PrepareDetails(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Search>) {
              task->PrepareSearch(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::TreeEdit>) {
              task->PrepareTreeEdit(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::ExportPrepare>) {
              task->PrepareDestination(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Export>) {
              task->WriteSource(operation, result);
            } else if constexpr (std::is_same_v<Operation, ContentWork::Display>) {
              task->PrepareDisplay(operation, result);
            } else {
              // The condition depends on Operation, so it fails only when this branch is
              // instantiated: a new operation type without a branch above stops the build.
              static_assert(sizeof(Operation) == 0, "an operation without a step");
            }
          }
        } catch (const StepCancelled&) {
          // stopped with nothing to report
        } catch (const RuntimeException& e) {
          result.error = e.Message().isEmpty() ? kCouldNotFinish() : e.Message();
        } catch (...) {
          result.error = kCouldNotFinish();
        }
        // Read after the step, so a cancel that arrives while it runs is reported even when the
        // step has filled the result.
        result.cancelled = task->IsCancelled();
        return result;
      },
      request.operation);
}

}  // namespace ViewerContentWorker

ViewerContentThread::ViewerContentThread(std::shared_ptr<ContentWorkerRequest> request)
    : mRequest(std::move(request)) {}

bool ViewerContentThread::IsRunning() const { return mJob && !mJob->IsFinished(); }

std::optional<ContentWork::Reply> ViewerContentThread::Take() { return mJob ? mJob->Take() : std::nullopt; }

void ViewerContentThread::FailNextStartForTesting(const QString& message) {
  QMutexLocker lock(&gStartLock);
  gFailNextStart = message;
}

void ViewerContentThread::Start() {
  {
    QMutexLocker lock(&gStartLock);
    if (!gFailNextStart.isEmpty()) {
      // Copied and cleared before the throw, so only one Start fails; mJob is left as it was.
      const QString message = gFailNextStart;
      gFailNextStart.clear();
      throw RuntimeException(message);
    }
  }
  // An exception outside the body's protected region leaves the job without a result; the poll
  // reports the missing result.
  auto request = mRequest;
  // The body holds its own reference to the request and none to this object, which may therefore
  // go away while the thread still runs.
  mJob = WorkerJob<ContentWork::Reply>::Start(0, [request] { return ViewerContentWorker::RunContentWorker(*request); });
}
