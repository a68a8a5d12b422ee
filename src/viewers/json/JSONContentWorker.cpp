/*
 * Fills the result's text by one of two routes: mode 2 decodes the request's bytes and returns
 * before a JSON tree is asked for, while other modes format the tree's root.
 */
#include "viewers/json/JSONContentWorker.h"

#include "docengine/JSONSourceTask.h"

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

}  // namespace JSONContentWorker

