#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/IOException.h"
#include "core/InvalidArgumentException.h"
#include "docengine/BackgroundSignature.h"
#include "docengine/StructuredSourceTask.h"
#include "docengine/edit/SourceTranscoding.h"
#include "files/ByteCheck.h"
#include "files/FileSnapshot.h"
#include "files/FolderItemExtension.h"
#include "files/SaveProcedure.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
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
  bool Start(const QString& file, CancelTokenRef stop, std::function<void()> hash) {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(running, [](const Running& entry) { return Ended(entry.done); });
    for (const Running& entry : running)
      if (entry.file == file) return false;
    try {
      running.push_back({file, std::async(std::launch::async, std::move(hash)).share(), std::move(stop)});
    } catch (const std::system_error&) {
      return false;
    }
    return true;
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
Files::MeasureSteps DestinationSteps(std::function<bool()> cancelled, Files::FileSnapshot::SignatureKind kind) {
  const QString incomplete = QStringLiteral("The destination could not be verified completely. Choose another filename.");
  Files::MeasureSteps steps;
  steps.Cancelled = std::move(cancelled);
  steps.Chunk = StructuredSourceEditTask::kSaveChunk;
  steps.Kind = kind;
  steps.Messages = {[](int error) { return SystemError(error); }, incomplete, incomplete,
                    QStringLiteral("The destination changed while it was being verified."),
                    QStringLiteral("The destination signature could not be verified.")};
  return steps;
}

// StructuredSourceEditTask::DestinationSnapshot with the cancel flag of whoever hashes.
DestinationSnapshotInfo MeasureDestination(const QString& destination, const std::function<bool()>& cancelled,
                                           Files::FileSnapshot::SignatureKind kind) {
  if (StructuredSourceEditTask::SnapshotHashStep) StructuredSourceEditTask::SnapshotHashStep(destination);
  Files::MeasureSteps steps = DestinationSteps(cancelled, kind);
  // One look at the item, links followed (a link is saved through to its target).
  steps.Admit = [](const Files::FileSnapshot& seen) {
    if (!seen.Exists()) return false;
    if (seen.IsFolder())
      throw IOException(QStringLiteral("A folder already occupies this output location. Choose another filename."));
    if (seen.Identity().isEmpty())
      throw IOException(QStringLiteral("The destination identity could not be verified. Choose a new filename."));
    return true;
  };
  const Files::Measurement measured = Files::Measure(destination, steps);
  DestinationSnapshotInfo snapshot;
  if (!measured.Hashed) return snapshot;
  if (!cancelled() && !measured.After.SameState(measured.Before))
    throw IOException(QStringLiteral("The destination changed while it was being checked. Export again."));
  snapshot.File = measured.Before.WithHex(measured.Hex);
  snapshot.Settled = measured.Seen.Exists() && measured.Seen.SameState(measured.Before);
  return snapshot;
}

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
          MeasureDestination(file, cancelled, Files::FileSnapshot::SignatureKind::Check);
      if (cancelled()) return;
      const QString hex = checked.Settled ? Files::KnownSignatures::Find(checked.File.Hex()) : QString();
      if (!hex.isEmpty()) known = DestinationSnapshotInfo{checked.File.WithHex(hex), true};
    }
    const DestinationSnapshotInfo snapshot =
        known ? *known : MeasureDestination(file, cancelled, Files::FileSnapshot::SignatureKind::SHA256);
    // Only a settled state stands for its bytes later on.
    if (cancelled() || !snapshot.Exists() || !snapshot.Settled || snapshot.File.Hex().isEmpty()) return;
    KeptSnapshots::Shared().Put(file, snapshot);
  } catch (const std::exception&) {
    // the save takes the snapshot itself and reports what fails
  }
}

}  // namespace

// ---- Save destination checks ---------------------------------------------------------------

std::function<void(const QString& file)> StructuredSourceEditTask::SnapshotHashStep;

DestinationSnapshotInfo StructuredSourceEditTask::DestinationSnapshot(const QString& destination,
                                                                      Files::FileSnapshot::SignatureKind kind) {
  return MeasureDestination(destination, [this] { return IsCancelled(); }, kind);
}

QString StructuredSourceEditTask::Signature(const QString& file, Files::FileSnapshot* seen,
                                           Files::FileSnapshot::SignatureKind kind) {
  const Files::Measurement measured = Files::Measure(file, DestinationSteps([this] { return IsCancelled(); }, kind));
  if (seen) *seen = measured.Seen;
  return measured.Hex;
}

bool StructuredSourceEditTask::DestinationMatches(const QString& destination, const DestinationSnapshotInfo& snapshot) {
  const Files::FileSnapshot now = Files::FileSnapshot::FreshOf(destination, true);
  if (now.Exists() != snapshot.Exists()) return false;
  if (!now.Exists()) return true;
  // The state holds the identity: the same state is the same file, unchanged since its look.
  if (now.IsFolder() || !now.SameState(snapshot.File)) return false;
  // A settled state is left as it was by no write: the bytes are those hashed for the snapshot.
  if (snapshot.Settled) return true;
  const QString signature = Signature(destination);
  if (IsCancelled() || signature != snapshot.File.Hex()) return false;
  return Files::FileSnapshot::Of(destination, true).SameState(snapshot.File);
}

StructuredSourceEditTask::SnapshotBeside StructuredSourceEditTask::KeepSourceSnapshotBeside(const QString& file) {
  if (file.isEmpty() || IsCancelled()) return {};
  CancelTokenRef stop = CancelToken::New();
  // The hash holds its own file and stop flag: the task may be gone before it ends.
  auto hash = [file, stop] { KeepSnapshot(file, [stop] { return stop->IsCancelled(); }); };
  if (!KeptSnapshots::Shared().Start(file, stop, std::move(hash))) return {};
  return SnapshotBeside(this, std::move(stop));
}

std::optional<DestinationSnapshotInfo> StructuredSourceEditTask::KeptSnapshot(const QString& destination,
                                                                           const std::function<bool()>& cancelled) {
  if (destination.isEmpty()) return std::nullopt;
  // A hash of the file still going on beside an edit is waited for rather than taken again.
  const std::shared_future<void> running = KeptSnapshots::Shared().RunningFor(destination);
  if (running.valid()) {
    while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
      if (cancelled && cancelled()) return std::nullopt;
  }
  return KeptNow(destination);
}

bool StructuredSourceEditTask::ProtectsSource(const QString& destination, const QString& source,
                                              const Files::FileSnapshot& sourceBaseline) {
  if (destination.isEmpty()) return true;
  if (!source.isEmpty() && FolderItemExtension::NativePath(destination) == FolderItemExtension::NativePath(source))
    return true;
  const Files::FileSnapshot target = Files::FileSnapshot::Of(destination, true);
  if (!target.Exists()) return false;
  if (target.Identity().isEmpty())
    throw RuntimeException(QStringLiteral("The destination identity could not be verified. Choose a new filename."));
  if (!sourceBaseline.Identity().isEmpty() && sourceBaseline.Identity() == target.Identity()) return true;
  if (source.isEmpty()) return false;
  const Files::FileSnapshot current = Files::FileSnapshot::Of(source, true);
  if (!current.Exists()) return false;
  if (current.Identity().isEmpty())
    throw RuntimeException(QStringLiteral("The source identity could not be verified. Choose a new filename."));
  return current.Identity() == target.Identity();
}

void StructuredSourceEditTask::PrepareDestination(const ContentWork::ExportPrepare& request,
                                                  ContentWork::ExportPrepareResult& result) {
  const QString& destination = request.destination;
  const QString& source = request.source;
  if (IsCancelled()) return;
  // What a save cut short left beside the file goes before it is looked at.
  FolderItemExtension::SettleSaveLeftovers(destination);
  if (!request.inPlace && ProtectsSource(destination, source, request.sourceBaseline)) {
    result.error = QStringLiteral("Choose another filename to keep the source document intact.");
    return;
  }
  const std::optional<DestinationSnapshotInfo> kept = KeptSnapshot(destination, [this] { return IsCancelled(); });
  if (IsCancelled()) return;
  const DestinationSnapshotInfo snapshot = kept ? *kept : DestinationSnapshot(destination);
  if (request.inPlace) {
    const Files::FileSnapshot& baseline = request.sourceBaseline;
    const bool changed = !snapshot.Exists() || snapshot.File.Hex() != baseline.Hex() ||
                         snapshot.File.Identity() != baseline.Identity();
    if (changed) {
      result.error = QStringLiteral("This file has changed on disk. Use Save As to keep your edits in a new file.");
      return;
    }
  }
  result.snapshot = snapshot;
}

// ---- Saving --------------------------------------------------------------------------------

void StructuredSourceEditTask::ChooseDraftEncoding(const QString& text, const QString& sourceEncoding, QString& output,
                                                   QByteArray& mark) const {
  (void)text;
  (void)sourceEncoding;
  (void)output;
  (void)mark;
}

void StructuredSourceEditTask::PrepareDraft(const ContentWork::ExportPrepare& request, const ContentWork::Draft& draft,
                                            ContentWork::ParsedSource& result) {
  const QString& text = draft.text;

  QByteArray sourceMark;
  const QString sourceEncoding = SourceEncoding(request.bytes, request.encoding, sourceMark);
  QString output = QStringLiteral("UTF-8");
  QByteArray mark = sourceMark;

  ChooseDraftEncoding(text, sourceEncoding, output, mark);

  QString lines = text;
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(u'\r', u'\n');
  if (draft.lineEnding != QLatin1String("\n")) lines.replace(u'\n', draft.lineEnding);
  const QByteArray utf8 = lines.toUtf8();

  QByteArray encoded;
  if (!SourceTranscoding::Encode(utf8, output, encoded))
    throw InvalidArgumentException(
        QStringLiteral("Some characters cannot be saved in the declared encoding. Change the XML declaration to UTF-8."));
  const QByteArray bytes = mark + encoded;
  if (IsCancelled()) return;
  ParseSource(bytes, result);
}

void StructuredSourceEditTask::WriteSource(const ContentWork::Export& request, ContentWork::ExportResult& result) {
  const QString& destination = request.destination;
  const QString& source = request.source;
  const DestinationSnapshotInfo snapshot = request.snapshot;
  const bool inPlace = request.inPlace;
  QByteArray bytes = request.bytes;
  QString message;
  // What raised is told by its own message where it has one.
  const auto raisedText = [](const QString& own) {
    return own.isEmpty() ? QStringLiteral("The source export could not finish.") : own;
  };

  // A document save reports the signature of the bytes it wrote; it is taken beside the checks
  // and the write rather than in a pass of its own after them.
  std::optional<BackgroundSignature> signature;
  bool write = false;
  try {
    write = [&] {
      if (request.draft && !IsCancelled()) {
        ContentWork::ParsedSource drafted;
        PrepareDraft(request, *request.draft, drafted);
        message = drafted.error;
        if (message.isEmpty() && !IsCancelled() && drafted.bytes) bytes = *drafted.bytes;
      }
      // A save writes the document's own bytes; only an export may ask for them formatted.
      if (!request.saveDocument && message.isEmpty() && !IsCancelled()) FormatExport(request, bytes);
      if (IsCancelled() || !message.isEmpty()) return false;
      if (request.saveDocument) signature.emplace(bytes);
      return true;
    }();
  } catch (const std::exception& error) {
    const auto* own = dynamic_cast<const RuntimeException*>(&error);
    message = raisedText(own ? own->Message() : QString());
  }
  if (!write) {
    result.saved = false;
    result.error = message;
    return;
  }

  Files::SaveWords words;
  words.NotStaged = [](Files::StagedWriter::Failure failure, int error) -> QString {
    switch (failure) {
      case Files::StagedWriter::Failure::NoStagingFile:
        return Files::NoStagingFileOnVolume();
      case Files::StagedWriter::Failure::Create:
        return SystemError(error);
      default:
        return QStringLiteral("The temporary output identity could not be verified.");
    }
  };
  words.NotWritten = SystemError;
  words.ChangedBeforeCheck = QStringLiteral("The temporary output changed before verification.");
  words.Incomplete = QStringLiteral("The source export was incomplete.");
  words.NotVerified = QStringLiteral("The source export could not be verified.");
  words.NotOpened = SystemError;
  words.ChangedBeforePublish = QStringLiteral("The temporary output changed before it could be saved.");
  words.NotFlushed = [](int error) {
    return QStringLiteral("The completed output could not be saved.") + u'\n' + SystemError(error);
  };

  Files::SavePlan plan;
  plan.Destination = destination;
  if (!request.saveDocument) plan.Stage = Files::StagedWriter::ExportStage();
  // The disk writes start as the bytes go, so they run while the copy is verified and the
  // destination checked; the flush then waits only for what is left.
  plan.Produce = Files::ProduceBytes(bytes, kSaveChunk, [this] { return IsCancelled(); },
                                     [this, total = qint64(bytes.size())](Files::StagedWriter& writer) {
                                       if (writer.Written() % kWritebackSpan == 0 || writer.Written() == total)
                                         writer.StartWriteback();
                                       SaveStep("written-chunk");
                                       QThread::yieldCurrentThread();
                                     });
  plan.Check = Files::StagingCheck::Bytes;
  plan.Size = bytes.size();
  plan.Bytes = bytes;
  plan.ReadChunk = kSaveChunk;
  plan.Replace = snapshot.Exists();
  plan.Cancelled = [this] { return IsCancelled(); };
  plan.CheckedChunk = [this] {
    SaveStep("verified-chunk");
    QThread::yieldCurrentThread();
  };
  // The source is guarded at each step a race could slip in at, each with its own words: the
  // preparation (before the Replace question), here (the question's time) and before the
  // publish (the write's time).
  plan.BeforeStaging = [&](QString& refusal) {
    if (!inPlace && ProtectsSource(destination, source, request.sourceBaseline)) {
      refusal = QStringLiteral("Choose another filename to keep the source document intact.");
      return false;
    }
    if (!DestinationMatches(destination, snapshot)) {
      refusal = QStringLiteral("The destination changed before writing. Check the file and try again.");
      return false;
    }
    return true;
  };
  plan.BeforePublish = [&](QString& refusal) {
    const bool match = DestinationMatches(destination, snapshot);
    if (!inPlace && ProtectsSource(destination, source, request.sourceBaseline)) {
      refusal = QStringLiteral("The destination now points to the source document. Choose another filename.");
      return false;
    }
    if (!match) {
      refusal = QStringLiteral("The destination changed while preparing the file. Check the file and try again.");
      return false;
    }
    return true;
  };
  plan.Publishing = [this] { return BeginPublication(); };

  const Files::SaveOutcome outcome = Files::RunSave(plan, words);
  message = outcome.Raised == Files::SaveOutcome::Raise::None
                ? outcome.Error
                : raisedText(outcome.Raised == Files::SaveOutcome::Raise::Own ? outcome.Error : QString());
  if (outcome.Saved && request.saveDocument) {
    // The bytes hashed are those the read-back found in the file.
    const QString hex = signature ? signature->Result() : QString();
    if (hex.isEmpty()) {
      message = QStringLiteral("The saved document's signature could not be computed.");
    } else {
      result.file = Files::FileSnapshot::Of(destination, true).WithHex(hex);
      signature->RememberResult();
    }
  }
  result.saved = outcome.Saved;
  result.error = message;
}
