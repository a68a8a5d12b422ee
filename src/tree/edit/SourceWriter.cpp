/*
 * Checks the destination of a save or export and writes the bytes through a staged save.
 * PrepareDestination comes first and yields a snapshot of the destination; WriteSource expects one
 * in its request and compares the file with it again before staging and before publishing. A draft
 * is encoded and parsed by PrepareDraft inside WriteSource, before any of that writing starts. The
 * task's cancel flag is read between the steps, and a step that sees it stops early, often with no
 * error text.
 */
#include "tree/edit/SourceWriter.h"

#include "core/IOException.h"
#include "core/InvalidArgumentException.h"
#include "tree/base/BackgroundSignature.h"
#include "tree/StructuredSourceTask.h"
#include "tree/edit/SourceFileSnapshots.h"
#include "tree/edit/SourceTranscoding.h"
#include "files/ByteCheck.h"
#include "files/FileSnapshot.h"
#include "files/FolderItemExtension.h"
#include "files/FolderItemExtensionSaveLeftovers.h"
#include "files/SaveProcedure.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>
#include <utility>

namespace {

// The text of strerror comes in the locale's encoding, not necessarily in UTF-8.
QString SystemError(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

}  // namespace

bool SourceWriter::IsCancelled() const { return mTask.IsCancelled(); }

// ---- Save destination checks ---------------------------------------------------------------

DestinationSnapshotInfo SourceWriter::DestinationSnapshot(const QString& destination,
                                                          Files::FileSnapshot::SignatureKind kind, bool save) {
  return SourceFileSnapshots::Measure(destination, [this] { return IsCancelled(); }, kind, save);
}

QString SourceWriter::Signature(const QString& file, Files::FileSnapshot* seen,
                                           Files::FileSnapshot::SignatureKind kind) {
  const Files::Measurement measured = Files::Measure(file, SourceFileSnapshots::ReadSteps([this] { return IsCancelled(); }, kind));
  if (seen) *seen = measured.Seen;
  return measured.Hex;
}

// Goes from the cheap checks to the costly one: existence, then file state, and a full hash only
// for a snapshot that had not settled. False can also mean that the task was cancelled during the
// hash.
bool SourceWriter::DestinationMatches(const QString& destination, const DestinationSnapshotInfo& snapshot) {
  const Files::FileSnapshot now = Files::FileSnapshot::FreshOf(destination, true);
  if (now.Exists() != snapshot.Exists()) return false;
  // Missing at the snapshot and still missing is a match, which lets a new file be written.
  if (!now.Exists()) return true;
  // The state holds the identity: the same state is the same file, unchanged since its look.
  if (now.IsFolder() || !now.SameState(snapshot.File)) return false;
  // A settled state is left as it was by no write: the bytes are those hashed for the snapshot.
  if (snapshot.Settled) return true;
  const QString signature = Signature(destination);
  if (IsCancelled() || signature != snapshot.File.Hex()) return false;
  // The state is looked at once more because the file could have changed while it was being
  // hashed.
  return Files::FileSnapshot::Of(destination, true).SameState(snapshot.File);
}

// True means the destination must not be written, and an empty destination counts as such. Paths
// are compared first, then file identities, which also find the source when it is reached under
// another path.
bool SourceWriter::ProtectsSource(const QString& destination, const QString& source,
                                              const Files::FileSnapshot& sourceBaseline) {
  if (destination.isEmpty()) return true;
  if (!source.isEmpty() && FolderItemExtension::NativePath(destination) == FolderItemExtension::NativePath(source))
    return true;
  const Files::FileSnapshot target = Files::FileSnapshot::Of(destination, true);
  if (!target.Exists()) return false;
  // Without an identity nobody can tell whether this is the source, so the check raises instead of
  // answering false.
  if (target.Identity().isEmpty())
    throw RuntimeException(QStringLiteral("The destination identity could not be verified. Choose a new filename."));
  // The identity in the baseline is compared before the source path is looked at. A source that
  // was renamed is still recognised, though its old path leads nowhere or to another file.
  if (!sourceBaseline.Identity().isEmpty() && sourceBaseline.Identity() == target.Identity()) return true;
  if (source.isEmpty()) return false;
  const Files::FileSnapshot current = Files::FileSnapshot::Of(source, true);
  if (!current.Exists()) return false;
  if (current.Identity().isEmpty())
    throw RuntimeException(QStringLiteral("The source identity could not be verified. Choose a new filename."));
  return current.Identity() == target.Identity();
}

// Sets either a snapshot or an error; when cancellation is noticed it returns with neither, so the
// caller has to tell that case apart.
void SourceWriter::PrepareDestination(const ContentWork::ExportPrepare& request,
                                                  ContentWork::ExportPrepareResult& result) {
  const QString& destination = request.destination;
  const QString& source = request.source;
  if (IsCancelled()) return;
  // What a save cut short left beside the file goes before it is looked at.
  FolderItemExtension::SettleSaveLeftovers(destination);
  // An in-place save writes to the source on purpose, so this guard is skipped and the comparison
  // with the baseline below takes its place.
  if (!request.inPlace && ProtectsSource(destination, source, request.sourceBaseline)) {
    result.error = QStringLiteral("Choose another filename to keep the source document intact.");
    return;
  }
  const std::optional<DestinationSnapshotInfo> kept = SourceFileSnapshots::Kept(destination, [this] { return IsCancelled(); });
  // Kept may have given up waiting because of the cancel; without this check its empty answer
  // would start a new hash.
  if (IsCancelled()) return;
  const DestinationSnapshotInfo snapshot =
      kept ? *kept : DestinationSnapshot(destination, Files::FileSnapshot::SignatureKind::SHA256, request.saveDocument);
  if (request.inPlace) {
    const Files::FileSnapshot& baseline = request.sourceBaseline;
    // The digest of the bytes an open read may be worked out only now, the first time it is needed.
    const QString loaded = snapshot.Exists() ? baseline.Hex([this] { return IsCancelled(); }) : QString();
    if (IsCancelled()) return;
    // Each of four things counts as a change: the file is gone, the loaded digest is not
    // available, the hash differs or the identity differs. A file replaced by another with equal
    // bytes is therefore refused too.
    const bool changed = !snapshot.Exists() || loaded.isEmpty() || snapshot.File.Hex() != loaded ||
                         snapshot.File.Identity() != baseline.Identity();
    if (changed) {
      result.error = QStringLiteral("This file has changed on disk. Use Save As to keep your edits in a new file.");
      return;
    }
  }
  result.snapshot = snapshot;
}

// ---- Saving --------------------------------------------------------------------------------

void SourceWriter::Kind::ChooseDraftEncoding(const QString& text, const QString& sourceEncoding, QString& output,
                                                   QByteArray& mark) const {
  (void)text;
  (void)sourceEncoding;
  (void)output;
  (void)mark;
}

void SourceWriter::Kind::SaveStep(const char* step) { (void)step; }

// Turns the draft's text into the bytes to be saved and parses exactly those, so what is checked
// is what WriteSource then writes.
void SourceWriter::PrepareDraft(const ContentWork::ExportPrepare& request, const ContentWork::Draft& draft,
                                            ContentWork::ParsedSource& result) {
  const QString& text = draft.text;

  QByteArray sourceMark;
  const QString sourceEncoding = StructuredSourceTask::SourceEncoding(request.bytes, request.encoding, sourceMark);
  // The output starts as UTF-8 whatever the source's encoding is, while the mark starts as the
  // source's. Unless the kind overrides ChooseDraftEncoding, both stay that way.
  QString output = QStringLiteral("UTF-8");
  QByteArray mark = sourceMark;

  mKind.ChooseDraftEncoding(text, sourceEncoding, output, mark);

  QString lines = text;
  // The pair goes first: replacing single carriage returns before it would turn one CR LF into two
  // line ends. After both steps each line end is one line feed, so the last replacement gives a
  // text of mixed endings a single kind.
  lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  lines.replace(u'\r', u'\n');
  if (draft.lineEnding != QLatin1String("\n")) lines.replace(u'\n', draft.lineEnding);
  const QByteArray utf8 = lines.toUtf8();

  QByteArray encoded;
  if (!SourceTranscoding::Encode(utf8, output, encoded))
    throw InvalidArgumentException(
        QStringLiteral("Some characters cannot be saved in the declared encoding. Change the XML declaration to UTF-8."));
  // The mark is added after encoding, so it is not converted and takes no part in the round trip.
  const QByteArray bytes = mark + encoded;
  if (IsCancelled()) return;
  mTask.ParseSource(bytes, result);
}

// Runs in three stages: settle the bytes, fill in a plan with its checks, then run it and report.
// Failures in the first stage are caught here and become the result's error.
void SourceWriter::WriteSource(const ContentWork::Export& request, ContentWork::ExportResult& result) {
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
    // Answers whether there is anything to write. A parse error in the draft or a cancel gives
    // false before a staging file is made.
    write = [&] {
      if (request.draft && !IsCancelled()) {
        ContentWork::ParsedSource drafted;
        PrepareDraft(request, *request.draft, drafted);
        message = drafted.error;
        if (message.isEmpty() && !IsCancelled() && drafted.bytes) bytes = *drafted.bytes;
      }
      // A save writes the document's own bytes; only an export may ask for them formatted.
      if (!request.saveDocument && message.isEmpty() && !IsCancelled()) mKind.FormatExport(request, bytes);
      if (IsCancelled() || !message.isEmpty()) return false;
      // The signature starts only here because the bytes must be final; a draft may have replaced
      // them above.
      if (request.saveDocument) signature.emplace(bytes);
      return true;
    }();
  } catch (const std::exception& error) {
    // Only a RuntimeException has a message fit to show; other exceptions get the general wording.
    const auto* own = dynamic_cast<const RuntimeException*>(&error);
    message = raisedText(own ? own->Message() : QString());
  }
  // A cancel alone leaves the message empty, so saved is false with no error text.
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
                                       // The remainder test relies on the span being a multiple of
                                       // kSaveChunk: 8 MiB is 128 chunks of 64 KiB. For 20 MiB,
                                       // write-back starts at 8, 16 and, through the second
                                       // condition, at 20. If either constant changes, the
                                       // multiple must be kept.
                                       if (writer.Written() % kWritebackSpan == 0 || writer.Written() == total)
                                         writer.StartWriteback();
                                       mKind.SaveStep("written-chunk");
                                       QThread::yieldCurrentThread();
                                     });
  plan.Check = Files::StagingCheck::Bytes;
  plan.Size = bytes.size();
  plan.Bytes = bytes;
  plan.ReadChunk = kSaveChunk;
  // Whether a file is replaced is decided by the snapshot, not by a new look. A file that appeared
  // or vanished since then is refused by DestinationMatches in the two checks below.
  plan.Replace = snapshot.Exists();
  plan.Cancelled = [this] { return IsCancelled(); };
  plan.CheckedChunk = [this] {
    mKind.SaveStep("verified-chunk");
    QThread::yieldCurrentThread();
  };
  // The source is guarded at each step a race could slip in at, each with its own words: the
  // preparation (before the Replace question), here (the question's time) and before the
  // publish (the write's time).
  plan.BeforeStaging = [&](QString& refusal) {
    // This check and the next capture locals by reference, so the plan must be run before this
    // function returns.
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
    // The match is worked out first because it may hash the whole file; the source guard then
    // looks at the disk after that time has passed. When both fail, the message about the source
    // is the one given.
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
  plan.Publishing = [this] { return mTask.BeginPublication(); };

  const Files::SaveOutcome outcome = Files::RunSave(plan, words);
  // An error the save reports itself is taken as it is, even when empty. A raised one keeps its
  // own text where it has one, and otherwise gets the general wording.
  message = outcome.Raised == Files::SaveOutcome::Raise::None
                ? outcome.Error
                : raisedText(outcome.Raised == Files::SaveOutcome::Raise::Own ? outcome.Error : QString());
  if (outcome.Saved && request.saveDocument) {
    // The bytes hashed are those the read-back found in the file.
    const QString hex = signature ? signature->Result() : QString();
    // The file is already in place by now, so a missing signature changes only the message: saved
    // stays true beside an error text. Callers have to read both fields.
    if (hex.isEmpty()) {
      message = QStringLiteral("The saved document's signature could not be computed.");
    } else {
      // The file's state is read after the publish and joined with the hash taken beside the
      // write, so the saved file is not hashed again here.
      result.file = Files::FileSnapshot::Of(destination, true).WithHex(hex);
      signature->RememberResult();
    }
  }
  result.saved = outcome.Saved;
  result.error = message;
}
