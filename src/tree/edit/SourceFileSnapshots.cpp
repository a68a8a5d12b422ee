#include "tree/edit/SourceFileSnapshots.h"

#include "core/IOException.h"
#include "tree/edit/SourceWriter.h"
#include "files/ByteCheck.h"

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The settled snapshots tree edits took of their documents' files, the latest first, by path,
// and the hashes still going on beside edits, one a file.
struct KeptSnapshots {
  static constexpr size_t kFiles = 8;
  struct Running {
    QString file;
    std::shared_future<void> done;
    CancelTokenRef stop;
    bool ahead = false;  // taken ahead of need, on this thread
  };
  std::mutex mutex;
  std::vector<std::pair<QString, DestinationSnapshotInfo>> entries;
  std::vector<Running> running;

  static KeptSnapshots& Shared() {
    static KeptSnapshots kept;
    return kept;
  }
  // At exit, hashes still going on are stopped and waited for before their state goes.
  ~KeptSnapshots() {
    std::vector<Running> left;
    {
      std::lock_guard<std::mutex> lock(mutex);
      left.swap(running);
      for (Running& hash : stopped) left.push_back(std::move(hash));
      stopped.clear();
    }
    for (const Running& hash : left) CancelToken::Cancel(hash.stop);
    for (const Running& hash : left) hash.done.wait();
  }
  void Put(const QString& file, const DestinationSnapshotInfo& snapshot) {
    std::lock_guard<std::mutex> lock(mutex);
    Drop(file);
    entries.insert(entries.begin(), {file, snapshot});
    if (entries.size() > kFiles) entries.pop_back();
  }
  std::optional<DestinationSnapshotInfo> Get(const QString& file) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& entry : entries)
      if (entry.first == file) return entry.second;
    return std::nullopt;
  }
  void Drop(const QString& file) {
    std::erase_if(entries, [&](const auto& entry) { return entry.first == file; });
  }
  void Forget(const QString& file) {
    std::lock_guard<std::mutex> lock(mutex);
    Drop(file);
  }
  // Starts hash on a thread of its own unless one of file is still going on; false when none
  // started. Only ended hashes are let go: letting go of one still going on would wait for it.
  // A hash taken ahead (ahead) starts only when none of file is going on; any other stops one
  // going on ahead, which keeps nothing then.
  bool Start(const QString& file, CancelTokenRef stop, std::function<void()> hash, bool ahead = false) {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(running, [](const Running& entry) { return Ended(entry.done); });
    std::erase_if(stopped, [](const Running& entry) { return Ended(entry.done); });
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->file != file) continue;
      if (ahead || !it->ahead) return false;
      CancelToken::Cancel(it->stop);
      stopped.push_back(std::move(*it));
      running.erase(it);
      break;
    }
    try {
      running.push_back({file, std::async(std::launch::async, std::move(hash)).share(), std::move(stop), ahead});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  // Hashes stopped while going on ahead, let go once ended (letting go of one still going on
  // would wait for it).
  std::vector<Running> stopped;
  // Stops the hash of file going on ahead, if any: who asks now hashes at their own pace.
  void StopAhead(const QString& file) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = running.begin(); it != running.end(); ++it) {
      if (it->file != file || !it->ahead) continue;
      CancelToken::Cancel(it->stop);
      stopped.push_back(std::move(*it));
      running.erase(it);
      return;
    }
  }
  // The hash of file still going on, if any.
  std::shared_future<void> RunningFor(const QString& file) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Running& entry : running)
      if (entry.file == file && !Ended(entry.done)) return entry.done;
    return {};
  }
  static bool Ended(const std::shared_future<void>& done) {
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }
};

QString SystemError(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

// How a tree save reads its destination's bytes, with its words for a read that fails.
}  // namespace

namespace SourceFileSnapshots {

std::function<void(const QString& file)> HashStep;

Files::MeasureSteps ReadSteps(std::function<bool()> cancelled, Files::FileSnapshot::SignatureKind kind) {
  const QString incomplete = QStringLiteral("The destination could not be verified completely. Choose another filename.");
  Files::MeasureSteps steps;
  steps.Cancelled = std::move(cancelled);
  steps.Chunk = SourceWriter::kSaveChunk;
  steps.Kind = kind;
  steps.Messages = {[](int error) { return SystemError(error); }, incomplete, incomplete,
                    QStringLiteral("The destination changed while it was being verified."),
                    QStringLiteral("The destination signature could not be verified.")};
  return steps;
}

DestinationSnapshotInfo Measure(const QString& destination, const std::function<bool()>& cancelled,
                                Files::FileSnapshot::SignatureKind kind, bool save) {
  Files::MeasureSteps steps = ReadSteps(cancelled, kind);
  // One look at the item, links followed (a link is saved through to its target).
  steps.Admit = [&destination](const Files::FileSnapshot& seen) {
    if (!seen.Exists()) return false;
    if (seen.IsFolder())
      throw IOException(QStringLiteral("A folder already occupies this output location. Choose another filename."));
    if (seen.Identity().isEmpty())
      throw IOException(QStringLiteral("The destination identity could not be verified. Choose a new filename."));
    if (HashStep) HashStep(destination);
    return true;
  };
  const Files::Measurement measured = Files::Measure(destination, steps);
  DestinationSnapshotInfo snapshot;
  if (!measured.Hashed) return snapshot;
  // The user is told to do again what they did.
  if (!cancelled() && !measured.After.SameState(measured.Before))
    throw IOException(save ? QStringLiteral("The destination changed while it was being checked. Save again.")
                           : QStringLiteral("The destination changed while it was being checked. Export again."));
  snapshot.File = measured.Before.WithHex(measured.Hex);
  snapshot.Settled = measured.Seen.Exists() && measured.Seen.SameState(measured.Before);
  return snapshot;
}

namespace {

// The kept snapshot of file while its state now is still the one hashed, waiting for nothing.
std::optional<DestinationSnapshotInfo> KeptNow(const QString& file) {
  std::optional<DestinationSnapshotInfo> kept = KeptSnapshots::Shared().Get(file);
  // A settled state is left as it was by no write: the bytes are those hashed then.
  if (kept && !Files::FileSnapshot::FreshOf(file, true).SameState(kept->File)) {
    KeptSnapshots::Shared().Forget(file);
    kept.reset();
  }
  return kept;
}

// Takes the snapshot of a document's file for its next save and keeps it when it settled.
void KeepSnapshot(const QString& file, const std::function<bool()>& cancelled) {
  if (KeptNow(file)) return;
  try {
    // A file that holds bytes this run loaded or saved is known by their fast check: its
    // SHA-256 is the one worked out then, and only a file with other bytes is hashed again.
    std::optional<DestinationSnapshotInfo> known;
    if (Files::KnownSignatures::Any()) {
      const DestinationSnapshotInfo checked =
          Measure(file, cancelled, Files::FileSnapshot::SignatureKind::Check);
      if (cancelled()) return;
      // Bytes an open read are known by their check, their digest worked out here on first need.
      const QString hex = checked.Settled ? Files::KnownSignatures::Find(checked.File.Hex(), cancelled) : QString();
      if (!hex.isEmpty()) known = DestinationSnapshotInfo{checked.File.WithHex(hex), true};
    }
    const DestinationSnapshotInfo snapshot =
        known ? *known : Measure(file, cancelled, Files::FileSnapshot::SignatureKind::SHA256);
    // Only a settled state stands for its bytes later on.
    if (cancelled() || !snapshot.Exists() || !snapshot.Settled || snapshot.File.Hex().isEmpty()) return;
    KeptSnapshots::Shared().Put(file, snapshot);
  } catch (const std::exception&) {
    // the save takes the snapshot itself and reports what fails
  }
}

}  // namespace

Beside KeepBeside(const QString& file, const StructuredSourceTask& task) {
  if (file.isEmpty() || task.IsCancelled()) return {};
  CancelTokenRef stop = CancelToken::New();
  // The hash holds its own file and stop flag: the task may be gone before it ends.
  auto hash = [file, stop] { KeepSnapshot(file, [stop] { return stop->IsCancelled(); }); };
  if (!KeptSnapshots::Shared().Start(file, stop, std::move(hash))) return {};
  return Beside(&task, std::move(stop));
}

void KeepAhead(const QString& file, CancelTokenRef stop) {
  if (file.isEmpty() || CancelToken::Cancelled(stop) || KeptNow(file)) return;
  // Stopped by the caller or by an edit that takes the hash over.
  CancelTokenRef own = CancelToken::New();
  auto hash = [file, stop, own] {
    KeepSnapshot(file, [stop, own] { return stop->IsCancelled() || own->IsCancelled(); });
  };
  KeptSnapshots::Shared().Start(file, own, std::move(hash), true);
}

std::optional<DestinationSnapshotInfo> Kept(const QString& destination, const std::function<bool()>& cancelled) {
  if (destination.isEmpty()) return std::nullopt;
  // A hash of the file still going on beside an edit is waited for rather than taken again;
  // one going on ahead of need is not.
  KeptSnapshots::Shared().StopAhead(destination);
  const std::shared_future<void> running = KeptSnapshots::Shared().RunningFor(destination);
  if (running.valid()) {
    while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
      if (cancelled && cancelled()) return std::nullopt;
  }
  return KeptNow(destination);
}

}  // namespace SourceFileSnapshots
