#include "viewers/json/JSONContentWorker.h"

#include "core/RuntimeException.h"
#include "docengine/JSONSourceTask.h"

#include <QMutex>

#include <system_error>
#include <thread>

namespace JSONContentWorker {

void RunDisplay(StructuredSourceTask& task, const ContentWork::Display& request, ContentWork::DisplayResult& result) {
  if (request.mode == 2) {
    result.text = StructuredSourceTask::DecodeSourceView(request.bytes, request.encoding);
    return;
  }
  const JSONValue root = task.JSONRoot(request.bytes);
  result.text =
      JSONSourceTask::FormattedJSONView(root, root.tree->Generate(root.index, JSONSourceTask::kFormattedViewHead));
}

ContentWork::Reply RunContentWorker(const ContentWorkerEditRequest& request) {
  return ViewerContentWorker::RunContentWorker(request, RunDisplay);
}

}  // namespace JSONContentWorker

