/*
 * Writes an export or a document save to its destination and reports the outcome in the result.
 * The bytes come from the request or from its draft, pass through FormatExport, and are then
 * described to Files::RunSave by a plan of callbacks and a set of messages. Those callbacks poll
 * for cancellation and compare the destination with the snapshot before staging and again before
 * publishing. A refusal, a failed step or a caught exception ends up as one message beside the
 * saved flag.
 */
#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/IOException.h"
#include "docengine/BackgroundSignature.h"
#include "files/SaveProcedure.h"

#include <QThread>

#include <cstring>
#include <optional>

namespace {

QString SystemError(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

}  // namespace

void StructuredSourceEditTask::WriteSource(const ContentWork::Export& request, ContentWork::ExportResult& result) {
  const QString& destination = request.destination;
  const QString& source = request.source;
  const DestinationSnapshotInfo snapshot = request.snapshot;
  const bool inPlace = request.inPlace;
  QByteArray bytes = request.bytes;
  QString message;
  bool published = false;

  try {
    // The work sits in a lambda called at once so that an early return, on cancellation or a draft
    // error, still reaches the lines that fill the result.
    [&] {
      if (request.draft && !IsCancelled()) {
        ContentWork::ParsedSource drafted;
        PrepareDraft(request, *request.draft, drafted);
        message = drafted.error;
        if (message.isEmpty() && !IsCancelled() && drafted.bytes) bytes = *drafted.bytes;
      }
      // Formatting has to come before the signature and the plan, since both are built from the
      // final bytes; the array must not change after this step.
      if (message.isEmpty() && !IsCancelled()) FormatExport(request, bytes);
      if (IsCancelled() || !message.isEmpty()) return;
      // A document save reports the signature of the bytes it wrote; it is taken beside the
      // checks and the write rather than in a pass of its own after them.
      std::optional<BackgroundSignature> signature;
      if (request.saveDocument) signature.emplace(bytes);

      Files::SaveWords words;
      // Only a missing staging file is answered with words; the other failures throw, Create with
      // the system's own error text.
      words.NotStaged = [](Files::StagedWriter::Failure failure, int error) -> QString {
        switch (failure) {
          case Files::StagedWriter::Failure::NoStagingFile:
            return QStringLiteral("A temporary file could not be created on the selected volume.");
          case Files::StagedWriter::Failure::Create:
            throw IOException(SystemError(error), error);
          default:
            throw IOException(QStringLiteral("The temporary output identity could not be verified."));
        }
      };
      words.NotWritten = [](int error) -> QString { throw IOException(SystemError(error), error); };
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
                                           // Writeback starts when the count lands exactly on a
                                           // multiple of the span, and once more at the total so
                                           // that a shorter tail is not left out. With chunks of 4
                                           // and a span of 6, for instance, it would start at 12
                                           // and not at 6, so the two constants have to be changed
                                           // together.
                                           if (writer.Written() % kWritebackSpan == 0 || writer.Written() == total)
                                             writer.StartWriteback();
                                           SaveStep("written-chunk");
                                           QThread::yieldCurrentThread();
                                         });
      plan.Check = Files::StagingCheck::Bytes;
      plan.Size = bytes.size();
      plan.Bytes = bytes;
      plan.ReadChunk = kSaveChunk;
      // Whether to replace is taken from the snapshot, not from the disk as it is now; both guards
      // below compare the destination with that same snapshot.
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
        // An in-place save is meant to overwrite the source, so this guard applies only to other
        // destinations.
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
        // The destination is compared first but reported second: if it has changed and now also
        // leads to the source, the message about the source wins. Both guards capture locals by
        // reference, so the plan must not outlive this call.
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
      message = outcome.Error;
      published = outcome.Saved;
      if (published && request.saveDocument) {
        // The bytes hashed are those the read-back found in the file.
        const QString hex = signature ? signature->Result() : QString();
        // The file is already in place here and published is true, so this failure is reported as
        // saved together with an error, and result.file stays unset.
        if (hex.isEmpty()) throw IOException(QStringLiteral("The saved document's signature could not be computed."));
        result.file = Files::FileSnapshot::Of(destination, true).WithHex(hex);
        signature->RememberResult();
      }
    }();
  } catch (const std::exception& error) {
    // Only a RuntimeException with a non-empty message is shown in its own words; a
    // std::bad_alloc, for instance, gets the general sentence.
    const auto* own = dynamic_cast<const RuntimeException*>(&error);
    message = own && !own->Message().isEmpty() ? own->Message() : QStringLiteral("The source export could not finish.");
  }
  result.saved = published;
  result.error = message;
}
