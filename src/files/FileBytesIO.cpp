#include "files/FileBytesIO.h"

#include "core/IOException.h"
#include "files/FileSnapshot.h"
#include "files/KernelFileSystem.h"
#include "files/stage/PosixFile.h"
#include "files/SaveProcedure.h"
#include "files/stage/PlatformSHA256.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace {

const QString kIncomplete = QStringLiteral("The file could not be read completely. Try again or choose Save As.");

std::mutex gFactoryLock;
OutputStageLeaseFactory gFactory;

OutputStageLeaseFactory CurrentFactory() {
  std::lock_guard<std::mutex> guard(gFactoryLock);
  return gFactory;
}

// The file's bytes read once, as the byte and text saves measure it: nothing there (a missing
// item or folder on the way) and a folder are not read; any other failed look raises.
Files::Measurement Look(const QString& file, const std::function<bool()>& cancelled) {
  Files::MeasureSteps steps;
  steps.Cancelled = cancelled;
  steps.Chunk = FileBytesIO::kChunkSize;
  steps.Messages = {FileBytesIO::CannotOpen, FileBytesIO::NotARegularFile(), FileBytesIO::NotVerifiedCompletely(),
                    FileBytesIO::ChangedWhileVerified(), QStringLiteral("The file signature could not be verified.")};
  steps.Admit = [](const Files::FileSnapshot& look) {
    if (!look.Exists()) {
      const int error = look.Error();
      if (error == ENOENT || error == ENOTDIR) return false;
      throw IOException(FileBytesIO::CannotOpen(error), error);
    }
    return !look.IsFolder();
  };
  return Files::Measure(file, steps);
}

// A kernel file's size tells nothing (0 for most of proc, a page for sysfs): it is read until
// the kernel has no more, under the same limit, and its length is not held against it.
QByteArray ReadToEnd(int fd, quint64 limit, const std::function<bool()>& stopped, const QString& limitMessage) {
  QByteArray bytes("");
  while (true) {
    if (stopped()) return QByteArray();
    const qsizetype at = bytes.size();
    bytes.resize(at + FileBytesIO::kChunkSize);
    ssize_t got = 0;
    do {
      got = ::read(fd, bytes.data() + at, size_t(FileBytesIO::kChunkSize));
    } while (got < 0 && errno == EINTR);
    // A kernel file that refuses its read (EIO, EINVAL, one that would wait) is not empty.
    if (got < 0) throw IOException(kIncomplete);
    bytes.resize(at + qsizetype(got));
    if (limit > 0 && quint64(bytes.size()) > limit) throw IOException(limitMessage);
    if (got == 0) break;
  }
  if (stopped()) return QByteArray();
  return bytes;
}

}  // namespace

namespace FileBytesIO {

QString CannotOpen(int error) {
  return QStringLiteral("The file could not be opened. ") + PosixFile::ErrorText(error) + QLatin1Char('.');
}

QString NotVerifiedCompletely() {
  return QStringLiteral("The current file could not be verified completely. Save As to preserve your edits.");
}

QString ChangedWhileVerified() { return QStringLiteral("The file changed while it was being verified. Try saving again."); }

QString NotARegularFile() { return QStringLiteral("This item is not a regular file and cannot be read."); }

QString Signature(const QString& file, const std::function<bool()>& cancelled) {
  if (file.isEmpty()) return QStringLiteral("missing");
  const Files::Measurement measured = Look(file, cancelled);
  if (!measured.Hashed) return measured.Before.Exists() ? QStringLiteral("folder") : QStringLiteral("missing");
  return measured.Hex;
}

QString SignatureOf(QByteArrayView bytes) { return PlatformSHA256::HexOf(bytes); }

bool Measured::SameBytes(const Measured& other) const {
  if (File.Exists() != other.File.Exists()) return false;
  if (!File.Exists()) return true;
  if (File.IsFolder() || other.File.IsFolder()) return File.IsFolder() && other.File.IsFolder();
  return other.HoldsBytes(File.Hex());
}

bool Measured::HoldsBytes(const QString& signature) const {
  return File.Exists() && !File.IsFolder() && File.Hex() == signature;
}

Measured Measure(const QString& file, const std::function<bool()>& cancelled) {
  Measured measured;
  if (file.isEmpty()) return measured;
  const Files::Measurement look = Look(file, cancelled);
  if (!look.Hashed) {
    // A folder is taken by its look alone; nothing there is the missing one.
    if (look.Before.Exists()) measured.File = look.Before;
    return measured;
  }
  if (look.Seen.Exists()) {
    measured.File = look.Seen.WithHex(look.Hex);
    measured.Settled = true;
    return measured;
  }
  measured.File = look.After.IsFolder() ? look.After : look.After.WithHex(look.Hex);
  return measured;
}

Measured MeasureAgain(const QString& file, const std::function<bool()>& cancelled) { return Measure(file, cancelled); }

QByteArray ReadBytes(const QString& file, quint64 limit, const std::function<bool()>& cancelled,
                     const QString& limitMessage) {
  auto stopped = [&] { return cancelled && cancelled(); };
  // Opened without blocking and proved a regular file before anything is read: a FIFO or a
  // device would hold the worker past its cancel function, or never end.
  const QByteArray native = PosixFile::Encode(file);
  PosixFile::Descriptor descriptor;
  do {
    descriptor = PosixFile::Descriptor(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  } while (!descriptor.IsOpen() && errno == EINTR);
  if (!descriptor.IsOpen()) {
    const int error = errno;
    throw IOException(CannotOpen(error), error);
  }
  const Files::FileSnapshot before = Files::FileSnapshot::OfDescriptor(descriptor.Get());
  if (!before.IsRegular()) throw IOException(NotARegularFile());
  if (!Files::KernelFileSystemOf(descriptor.Get()).isEmpty())
    return ReadToEnd(descriptor.Get(), limit, stopped, limitMessage);
  const quint64 total = quint64(before.Size());
  if (limit > 0 && total > limit) throw IOException(limitMessage);
  if (total > quint64(std::numeric_limits<qsizetype>::max())) throw IOException(kIncomplete);

  if (stopped()) return QByteArray();
  QByteArray bytes(qsizetype(total), Qt::Uninitialized);
  qint64 position = 0;
  while (position < qint64(total)) {
    if (stopped()) return QByteArray();
    const qint64 count = std::min<qint64>(kChunkSize, qint64(total) - position);
    if (PosixFile::ReadUpTo(descriptor.Get(), bytes.data() + position, count) != count) throw IOException(kIncomplete);
    position += count;
  }
  if (stopped()) return QByteArray();
  const Files::FileSnapshot after = Files::FileSnapshot::OfDescriptor(descriptor.Get());
  if (!after.Exists() || quint64(after.Size()) != total)
    throw IOException(QStringLiteral("The file changed while it was being read. Try again."));
  return bytes;
}

QString Identity(const QString& file) { return Files::FileSnapshot::Of(file, true).Identity(); }

void SetOutputStageFactory(OutputStageLeaseFactory factory) {
  std::lock_guard<std::mutex> guard(gFactoryLock);
  gFactory = std::move(factory);
}

void WriteBytes(const WriteRequest& request, WriteResult& result) {
  const QString& file = request.File;
  const std::function<bool()>& cancelled = request.Cancelled;
  const QByteArray& output = request.Output;

  const OutputStageLeaseFactory factory = CurrentFactory();
  // Without a factory the writer takes a lease of its own; a factory that gives none is refused,
  // in the result as every other failure of the save.
  std::unique_ptr<NativeOutputStageLease> stage = factory ? factory() : nullptr;
  if (factory && !stage) {
    result.Saved = false;
    result.Error = QStringLiteral("The staged save is not available.");
    return;
  }

  auto systemText = [](const QString& what, int error) { return what + PosixFile::ErrorText(error) + QLatin1Char('.'); };
  auto notWritten = [systemText](int error) {
    return systemText(QStringLiteral("The temporary file could not be written. "), error);
  };
  const QString unverified = QStringLiteral("The temporary file could not be verified. Your edits are still open.");
  Files::SaveWords words;
  // The lease's own sentence, as it stands.
  words.NotPrepared = [](const QString& message) { return message; };
  words.NotStaged = [systemText](Files::StagedWriter::Failure failure, int error) -> QString {
    switch (failure) {
      case Files::StagedWriter::Failure::NoStagingFile:
        return Files::NoStagingFileOnVolume();
      case Files::StagedWriter::Failure::Create:
        return systemText(QStringLiteral("The temporary file could not be created. "), error);
      default:
        return QStringLiteral("The temporary file's identity could not be verified. Save As to another folder.");
    }
  };
  words.NotWritten = notWritten;
  words.ChangedBeforeCheck = QStringLiteral("The temporary file changed while saving. Your edits are still open.");
  words.Incomplete = unverified;
  words.NotVerified = unverified;
  // As the file's own signature says it could not be opened.
  words.NotOpened = CannotOpen;
  words.NotRead = NotVerifiedCompletely();
  words.ChangedInCheck = ChangedWhileVerified();
  words.ChangedBeforePublish = QStringLiteral("The temporary file changed before saving. Your edits are still open.");
  words.NotFlushed = notWritten;

  // The destination hashed early is proved to be the file as it stands at its check by a second
  // look at its metadata; it is hashed again beside the flush, and only when its baseline does
  // not prove its bytes (a settled state stands for them).
  const Files::FileSnapshot& before = request.Before.File;
  const bool hashAgain = !request.Before.Settled || !before.Exists();
  Files::FileSnapshot destinationBefore;
  std::future<Measured> destinationAgain;

  Files::SavePlan plan;
  plan.Destination = file;
  plan.Stage = std::move(stage);
  plan.Produce = Files::ProduceBytes(output, kChunkSize, cancelled);
  plan.Check = Files::StagingCheck::Signature;
  plan.Size = output.size();
  plan.Signature = [&request] { return request.OutputSignature; };
  plan.ReadChunk = kChunkSize;
  plan.Replace = before.Exists();
  plan.Flush = Files::SaveFlush::AsideFirst;
  plan.Cancelled = cancelled;
  plan.Flushing = [&] {
    destinationBefore = Files::FileSnapshot::Of(file, true);
    if (hashAgain)
      destinationAgain = std::async(std::launch::async, [&file, &cancelled] { return MeasureAgain(file, cancelled); });
  };
  plan.BeforePublish = [&](QString& message) {
    const bool hashedSame = !hashAgain || destinationAgain.get().SameBytes(request.Before);
    // Looked at once the hash is done, so it covers the whole read.
    const Files::FileSnapshot destinationNow = Files::FileSnapshot::FreshOf(file, true);
    const bool sameBytes = hashedSame && (hashAgain || destinationNow.SameState(before));
    const bool untouched = destinationNow.SameState(destinationBefore);
    if (sameBytes && destinationNow.Identity() == before.Identity() && untouched) return true;
    message = QStringLiteral(
        "The destination changed while saving. Your edits are still open; save again or choose Save As.");
    return false;
  };

  const Files::SaveOutcome outcome = Files::RunSave(plan, words);
  // A hash still running reads the destination: it ends before the request it reads goes.
  if (destinationAgain.valid()) destinationAgain.wait();
  result.Saved = outcome.Saved;
  result.Error = outcome.Error;
}

}  // namespace FileBytesIO
