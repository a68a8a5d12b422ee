#pragma once

#include "docengine/edit/ContentWorkerEditRequest.h"
#include "docengine/edit/ContentWorkerEditResult.h"
#include "docengine/edit/StructuredSourceEditTask.h"
#include "viewers/common/ViewerContentWorker.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// The JSON window's content worker: the shared body and thread (ViewerContentWorker) with its own
// DISPLAY step.
namespace JSONContentWorker {

// DISPLAY: mode 2 decodes the source in its encoding, any other mode regenerates the document
// as indented JSON; "text" is what the content pane shows of either
// (StructuredSourceTask::DocumentView), and an export of the formatted document writes the whole.
void RunDisplay(StructuredSourceTask& task, const ContentWork::Display& request, ContentWork::DisplayResult& result);

}  // namespace JSONContentWorker
