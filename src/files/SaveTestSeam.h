#pragma once

#include <QString>

#include <functional>

// A point between the steps of a safe save where a test can change the disk, to show that what
// changes there is caught. Unset in the program; costs one lock per step.
namespace SaveTestSeam {

using Hook = std::function<void(const QString& step)>;
void Set(Hook hook);
void Reach(const char* step);

// Makes the named system call answer as a file system that lacks it would ("renameat2"), so the
// fallback can be shown to keep the same promise.
void RefuseCall(const QString& call, bool refused);
bool CallRefused(const char* call);

}  // namespace SaveTestSeam
