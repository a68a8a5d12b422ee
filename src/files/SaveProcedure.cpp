#include "files/SaveProcedure.h"

#include "files/PosixFile.h"
#include "platform/PlatformSHA256.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>

namespace Files {

namespace {

bool Stopped(const SavePlan& plan) { return plan.Cancelled && plan.Cancelled(); }

// The save ends here with message (empty for a quiet end).
struct End {
  QString message;
};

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
  auto gate = [](const SavePlan::Gate& check) {
    QString message;
    if (check && !check(message)) throw End{message};
  };
  // Set once the flush runs when its failure is to be told ahead of the later checks.
  bool flushFirst = false;
  try {
    try {
      if (Stopped(plan)) throw End{};
      gate(plan.BeforeStaging);

      const bool byName = plan.Made == StagingMade::ByName;
      if (!(byName ? writer.OpenName(plan.Destination) : writer.Open(plan.Destination, plan.Mode)))
        throw End{words.NotStaged(writer.LastFailure(), writer.Error())};

      const bool produced = plan.Produce(writer);
      outcome.Written = writer.Written();
      if (writer.LastFailure() == StagedWriter::Failure::Write) throw End{words.NotWritten(writer.Error())};
      if (!produced || Stopped(plan)) {
        if (!writer.Close()) throw End{words.NotWritten(writer.Error())};
        throw End{};
      }

      // The flush waits on the disk, the checks below on the processor: they run side by side, and
      // its result is asked for only before the publish (or at the first check that fails, when it
      // is to be told first).
      if (plan.Flush == SaveFlush::AtPublish) {
        if (!writer.Close()) throw End{words.NotWritten(writer.Error())};
      } else {
        if (!writer.FlushAsideAndClose()) throw End{words.NotWritten(writer.Error())};
        flushFirst = plan.Flush == SaveFlush::AsideFirst;
      }
      if (plan.Flushing) plan.Flushing();
      if (Stopped(plan)) throw End{};

      if (!writer.Proved()) throw End{words.ChangedBeforeCheck};
      if (!byName) {
        const qint64 size = plan.Size >= 0 ? plan.Size : writer.Written();
        if (writer.Written() != size) throw End{words.Incomplete};
        if (const std::optional<QString> refused = ReadBack(plan, words, writer.StagingFile(), size))
          throw End{*refused};
        if (Stopped(plan)) throw End{};
      }

      gate(plan.BeforePublish);
      if (Stopped(plan)) throw End{};
      if (!writer.Proved()) throw End{words.ChangedBeforePublish};
      flushFirst = false;
      if (const int error = writer.FlushResult(); error != 0) throw End{words.NotFlushed(error)};
      if (plan.Publishing && !plan.Publishing()) throw End{};

      outcome.Saved = writer.Publish(plan.Destination, plan.Replace, outcome.Error);
    } catch (...) {
      // Whatever ended the save after the flush, a failed flush is what is told.
      if (!flushFirst) throw;
      flushFirst = false;
      if (const int error = writer.FlushResult(); error != 0) throw End{words.NotFlushed(error)};
      throw;
    }
  } catch (const End& end) {
    outcome.Error = end.message;
  }
  writer.Cleanup();
  return outcome;
}

}  // namespace Files
