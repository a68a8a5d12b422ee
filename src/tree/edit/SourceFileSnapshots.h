#pragma once

#include "core/CancelToken.h"
#include "tree/StructuredSourceTask.h"
#include "files/FileBytesIO.h"
#include "files/FileSnapshot.h"
#include "files/SaveProcedure.h"

#include <QString>

#include <functional>
#include <optional>

// The snapshots a save checks its destination against: the destination read and hashed, and the
// snapshot of a document's file taken beside a tree edit and kept for the next save of it, so a
// save after an edit need not hash the file again.
namespace SourceFileSnapshots {

// How a save reads its destination's bytes, with its words for a read that fails.
Files::MeasureSteps ReadSteps(std::function<bool()> cancelled, Files::FileSnapshot::SignatureKind kind);
// The destination as it stands, hashed (kind Check: with the fast check of this run in place of
// the SHA-256); nothing hashed when it is missing. A destination that changes meanwhile is
// refused in the words of the output that asked: a save (save) or an export.
FileBytesIO::Measured Measure(const QString& destination, const std::function<bool()>& cancelled,
                              Files::FileSnapshot::SignatureKind kind, bool save = false);

// The hash of a document's file going on beside a tree edit. Letting it go never waits: the
// hash goes on by itself, and is stopped (keeping nothing) when the edit's task was cancelled.
class Beside {
 public:
  Beside() = default;
  Beside(const StructuredSourceTask* task, CancelTokenRef stop) : mTask(task), mStop(std::move(stop)) {}
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  ~Beside() {
    if (mTask && mTask->IsCancelled()) CancelToken::Cancel(mStop);
  }

 private:
  const StructuredSourceTask* mTask = nullptr;
  CancelTokenRef mStop;
};
// The next save hashes the document's file, which an edit leaves as it is: the hash runs on a
// thread of its own beside the edit, holding nothing of the task, and the snapshot is kept
// when the file settled (nothing is kept when it is missing, changing or the task cancelled).
// A save of the file waits for a hash still going on (Kept) and takes it while the file stays
// in the state hashed. No hash starts when file is empty, the task is cancelled, a hash of the
// file is already going on or no thread can be had (the save then hashes itself).
Beside KeepBeside(const QString& file, const StructuredSourceTask& task);
// The snapshot KeepBeside takes, taken ahead of the first edit on the calling thread (a window
// idle after its open, at the lowest priority), so that the edit finds it kept. Nothing starts
// when one of file is kept and current or a hash of it is going on. An edit that comes while it
// runs stops it and hashes the file itself; stop stops it too.
void KeepAhead(const QString& file, CancelTokenRef stop);
// The kept snapshot of destination while its state now is still the one hashed; else none.
// A hash of destination still going on beside an edit is waited for, unless cancelled says
// the caller stops.
std::optional<FileBytesIO::Measured> Kept(const QString& destination, const std::function<bool()>& cancelled = {});

// Called as each snapshot of a destination starts hashing, after its first look at the file, on
// the thread that hashes; tests hold a hash back with it, count the hashes and change the file.
extern std::function<void(const QString& file)> HashStep;

}  // namespace SourceFileSnapshots
