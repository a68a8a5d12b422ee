#pragma once

#include <QString>

#include <functional>

// The tests' seam in the safe save (files/SaveTestSeam), installed by the first call here: a hook
// run at each point between the steps, and the system calls made to answer as a file system that
// lacks them would.
namespace SaveTestSeam {

using Hook = std::function<void(const QString& step)>;
// Empty removes the hook.
void Set(Hook hook);

void RefuseCall(const QString& call, bool refused);

}  // namespace SaveTestSeam
