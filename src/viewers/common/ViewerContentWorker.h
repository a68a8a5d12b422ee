#pragma once

#include "core/WorkerJob.h"
#include "docengine/ContentWorkerRequest.h"
#include "docengine/edit/StructuredSourceEditTask.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The body of a document window's content worker and the one thread that runs it. The request
// is complete before the thread starts and is only read from then on; the answer is the job's
// result, of the type the operation names (Op::Result).
namespace ViewerContentWorker {

// The thread body: marks the task started, runs the request's operation unless the task is
// already cancelled, turns a failure into "error" and answers exactly once.
ContentWork::Reply RunContentWorker(const ContentWorkerRequest& request);

}  // namespace ViewerContentWorker

// One started worker thread. It runs detached: nothing ever waits on it, and it keeps its
// request (and so the document bytes) alive until its body returns.
class ViewerContentThread {
 public:
  explicit ViewerContentThread(std::shared_ptr<ContentWorkerRequest> request);

  // Starts the body. Throws RuntimeException with the system's message when no thread can be
  // made; the body has then not run.
  void Start();
  // False before Start and once the body has returned.
  bool IsRunning() const;
  const std::shared_ptr<ContentWorkerRequest>& Request() const { return mRequest; }
  // The body's answer once it has returned; nullopt before, after a first Take, or when the
  // body ended without one.
  std::optional<ContentWork::Reply> Take();

  // Tests: the next Start fails with this message before any thread exists.
  static void FailNextStartForTesting(const QString& message);

 private:
  std::shared_ptr<ContentWorkerRequest> mRequest;
  std::shared_ptr<WorkerJob<ContentWork::Reply>> mJob;
};
