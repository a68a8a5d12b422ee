#pragma once

#include "docengine/edit/ContentWorkerEditRequest.h"
#include "docengine/edit/ContentWorkerEditResult.h"
#include "docengine/edit/StructuredSourceEditTask.h"
#include "viewers/common/ViewerContentWorker.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The JSON window's content worker: the shared body and thread with its own DISPLAY step.
namespace JSONContentWorker {

// The thread body: marks the task started, runs the request's operation unless the task is
// already cancelled, turns a failure into "error" and answers exactly once.
ContentWork::Reply RunContentWorker(const ContentWorkerEditRequest& request);

// DISPLAY: mode 2 decodes the source in its encoding, any other mode regenerates the document
// as indented JSON; "text" is what the content pane shows of either
// (StructuredSourceTask::DocumentView), and an export of the formatted document writes the whole.
void RunDisplay(StructuredSourceTask& task, const ContentWork::Display& request, ContentWork::DisplayResult& result);

}  // namespace JSONContentWorker

// One started worker thread with the JSON window's DISPLAY step.
class JSONContentThread : public ViewerContentThread {
 public:
  explicit JSONContentThread(std::shared_ptr<ContentWorkerEditRequest> request)
      : ViewerContentThread(std::move(request), JSONContentWorker::RunDisplay) {}
};
