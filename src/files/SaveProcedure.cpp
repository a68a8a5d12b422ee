#include "files/SaveProcedure.h"

#include "files/KernelFileSystem.h"
#include "files/stage/PosixFile.h"
#include "core/IOException.h"
#include "core/RuntimeException.h"
#include "files/stage/PlatformSHA256.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>

namespace Files {

Measurement Measure(const QString& path, const MeasureSteps& steps) {
  // A save's first look: a kernel file system is refused before anything is read or kept.
  if (const QString kernel = KernelFileSystemAt(path); !kernel.isEmpty())
    throw IOException(KernelFileSystemSaveRefused(kernel));
  Measurement measured;
  measured.Before = FileSnapshot::Of(path, steps.FollowLinks);
  if (steps.Admit && !steps.Admit(measured.Before)) return measured;
  measured.Hex = FileSnapshot::SignatureHex(path, steps.FollowLinks, steps.Cancelled, steps.Messages, steps.Chunk,
                                            &measured.Seen, steps.Kind);
  measured.Hashed = true;
  measured.After = FileSnapshot::Of(path, steps.FollowLinks);
  return measured;
}

namespace {

bool Stopped(const SavePlan& plan) { return plan.Cancelled && plan.Cancelled(); }

// Reads the staging file back through a descriptor of its own. An empty answer: it is whole and
// holds what was meant; else the message, or quiet when cancelled.
std::optional<QString> ReadBack(const SavePlan& plan, const SaveWords& words, const QString& staging,
                                qint64 size) {
  PosixFile::Descriptor reader;
  do {
    reader = PosixFile::Descriptor(
        ::open(PosixFile::Encode(staging).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  } while (!reader.IsOpen() && errno == EINTR);
  if (!reader.IsOpen()) return words.NotOpened ? words.NotOpened(errno) : words.NotVerified;
  const PosixFile::Status status = PosixFile::StatusOfDescriptor(reader.Get());
  if (!status.Exists || status.Size != size) return words.Incomplete;
  if (plan.Check == StagingCheck::Size) return std::nullopt;

  const qint64 chunk = std::max<qint64>(1, plan.ReadChunk);
  QByteArray buffer(qsizetype(std::min(chunk, std::max<qint64>(size, 1))), Qt::Uninitialized);
  PlatformSHA256 digest;
  const bool bytes = plan.Check == StagingCheck::Bytes;
  if (bytes && plan.Bytes.size() != size) return words.NotVerified;
  for (qint64 at = 0; at < size;) {
    if (Stopped(plan)) return words.CancelledInCheck;
    const qint64 n = std::min(chunk, size - at);
    if (PosixFile::ReadUpTo(reader.Get(), buffer.data(), n) != n)
      return words.NotRead.isEmpty() ? words.NotVerified : words.NotRead;
    const bool same = bytes ? std::memcmp(buffer.constData(), plan.Bytes.data() + at, size_t(n)) == 0
                            : digest.Add(QByteArrayView(buffer.constData(), n));
    if (!same) return words.NotVerified;
    at += n;
    if (plan.CheckedChunk) plan.CheckedChunk();
  }
  // A cancel after the last chunk still cut the check short.
  if (Stopped(plan)) return words.CancelledInCheck;
  // Bytes added behind the read would be published unread.
  const PosixFile::Status after = PosixFile::StatusOfDescriptor(reader.Get());
  if (!after.Exists || after.Size != size)
    return words.ChangedInCheck.isEmpty() ? words.NotVerified : words.ChangedInCheck;
  if (!bytes) {
    const QString expected = plan.Signature ? plan.Signature() : QString();
    if (expected.isEmpty() || digest.FinishHex() != expected) return words.NotVerified;
  }
  return std::nullopt;
}

// The steps of a save up to its publish, each early stop a return of its message (empty for a
// quiet end); nothing once the publish may go ahead. flushFirst is set while a failed flush is
// to be told ahead of whatever ends the save.
std::optional<QString> StepsToPublish(SavePlan& plan, const SaveWords& words, StagedWriter& writer,
                                      SaveOutcome& outcome, bool& flushFirst) {
  auto refusedBy = [](const SavePlan::Gate& check) -> std::optional<QString> {
    QString message;
    if (check && !check(message)) return message;
    return std::nullopt;
  };
  if (Stopped(plan)) return QString();
  // Not even a staging file beside it: a copy into the file itself would reach the kernel.
  if (const QString kernel = KernelFileSystemAt(plan.Destination); !kernel.isEmpty())
    return KernelFileSystemSaveRefused(kernel);
  if (std::optional<QString> refused = refusedBy(plan.BeforeStaging)) return refused;

  const bool byName = plan.Made == StagingMade::ByName;
  QString unprepared;
  QString* notPrepared = words.NotPrepared ? &unprepared : nullptr;
  const bool opened = byName ? writer.OpenName(plan.Destination, notPrepared)
                             : writer.Open(plan.Destination, plan.Mode, notPrepared);
  if (!opened) {
    if (writer.LastFailure() == StagedWriter::Failure::NotPrepared) return words.NotPrepared(unprepared);
    return words.NotStaged(writer.LastFailure(), writer.Error());
  }

  const bool produced = plan.Produce(writer);
  outcome.Written = writer.Written();
  if (writer.LastFailure() == StagedWriter::Failure::Write) return words.NotWritten(writer.Error());
  if (!produced || Stopped(plan)) return writer.Close() ? QString() : words.NotWritten(writer.Error());

  // The flush waits on the disk, the checks below on the processor: they run side by side, and
  // its result is asked for only before the publish (or at the first check that fails, when it
  // is to be told first).
  if (plan.Flush == SaveFlush::AtPublish) {
    if (!writer.Close()) return words.NotWritten(writer.Error());
  } else {
    if (!writer.FlushAsideAndClose()) return words.NotWritten(writer.Error());
    flushFirst = plan.Flush == SaveFlush::AsideFirst;
  }
  if (plan.Flushing) plan.Flushing();
  if (Stopped(plan)) return QString();

  // Each proof of the staging file follows a span it could be swapped in: this one the write (its
  // identity was taken as it was made), the next the read-back and the caller's checks, and the
  // publish's own the wait for the flush.
  if (!writer.Proved()) return words.ChangedBeforeCheck;
  if (!byName) {
    const qint64 size = plan.Size >= 0 ? plan.Size : writer.Written();
    if (writer.Written() != size) return words.Incomplete;
    if (std::optional<QString> refused = ReadBack(plan, words, writer.StagingFile(), size)) return refused;
    if (Stopped(plan)) return QString();
  }

  if (std::optional<QString> refused = refusedBy(plan.BeforePublish)) return refused;
  if (Stopped(plan)) return QString();
  if (!writer.Proved()) return words.ChangedBeforePublish;
  flushFirst = false;
  if (const int error = writer.FlushResult(); error != 0) return words.NotFlushed(error);
  if (plan.Publishing && !plan.Publishing()) return QString();
  return std::nullopt;
}

}  // namespace

std::function<bool(StagedWriter& writer)> ProduceBytes(QByteArrayView bytes, qint64 chunk,
                                                       std::function<bool()> cancelled,
                                                       std::function<void(StagedWriter& writer)> step) {
  return [bytes, chunk, cancelled = std::move(cancelled), step = std::move(step)](StagedWriter& writer) {
    const qint64 total = bytes.size();
    for (qint64 at = 0; at < total;) {
      if (cancelled && cancelled()) return false;
      const qint64 n = std::min(chunk, total - at);
      if (!writer.Append(bytes.sliced(at, n))) return false;
      at += n;
      if (step) step(writer);
    }
    return true;
  };
}

SaveOutcome RunSave(SavePlan& plan, const SaveWords& words) {
  SaveOutcome outcome;
  StagedWriter writer(std::move(plan.Stage));
  bool flushFirst = false;
  // Whatever ended the save after the flush, a failed flush is what is told.
  auto failedFlush = [&]() -> std::optional<QString> {
    if (!flushFirst) return std::nullopt;
    flushFirst = false;
    if (const int error = writer.FlushResult(); error != 0) return words.NotFlushed(error);
    return std::nullopt;
  };
  try {
    std::optional<QString> stop;
    try {
      stop = StepsToPublish(plan, words, writer, outcome, flushFirst);
    } catch (...) {
      // A caller's check that raises ends the save too.
      stop = failedFlush();
      if (!stop) throw;
    }
    if (stop) {
      if (std::optional<QString> failed = failedFlush()) stop = failed;
      outcome.Error = *stop;
    } else {
      outcome.Saved = writer.Publish(plan.Destination, plan.Replace, outcome.Error);
    }
  } catch (const std::exception& error) {
    const auto* own = dynamic_cast<const RuntimeException*>(&error);
    outcome.Raised = own ? SaveOutcome::Raise::Own : SaveOutcome::Raise::Other;
    outcome.Error = RuntimeException::MessageOf(error);
    outcome.ErrorNumber = own ? own->ErrorNumber() : 0;
  } catch (...) {
    outcome.Raised = SaveOutcome::Raise::Other;
    outcome.Error.clear();
  }
  writer.Cleanup();
  return outcome;
}

QString NoStagingFileOnVolume() {
  return QStringLiteral("A temporary file could not be created on the selected volume.");
}

}  // namespace Files
