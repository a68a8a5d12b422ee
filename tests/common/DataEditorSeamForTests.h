#pragma once

#include <functional>

struct DataEditorRequest;

// The tests' seam in the data editor's jobs (dataeditor/DataEditorTestSeam), installed by the
// first call here: a hook run on the worker right after each job's first look at the file.
namespace DataEditorTestSeam {

using Hook = std::function<void(const DataEditorRequest& request)>;
// Empty removes the hook.
void SetAfterStamp(Hook hook);

}  // namespace DataEditorTestSeam
