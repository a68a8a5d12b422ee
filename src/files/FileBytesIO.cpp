#include "files/FileBytesIO.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

#include "core/IOException.h"
#include "files/FileMeasure.h"
#include "files/FileSnapshot.h"
#include "files/FolderItemExtension.h"
#include "files/PosixFile.h"
#include "platform/PlatformSHA256.h"

namespace {

QString CannotOpen(int error) {
  return QStringLiteral("The file could not be opened. ") + PosixFile::ErrorText(error) + QLatin1Char('.');
}

const QString kIncomplete = QStringLiteral("The file could not be read completely. Try again or choose Save As.");

// The file's bytes read once, as the byte and text saves measure it: nothing there (a missing
// item or folder on the way) and a folder are not read; any other failed look raises.
Files::Measurement Look(const QString& file, const std::function<bool()>& cancelled) {
  Files::MeasureSteps steps;
  steps.Cancelled = cancelled;
  steps.Chunk = FileBytesIO::kChunkSize;
  steps.Messages = {CannotOpen, QStringLiteral("This item is not a regular file and cannot be read."),
                    QStringLiteral("The current file could not be verified completely. Save As to preserve your edits."),
                    QStringLiteral("The file changed while it was being verified. Try saving again."),
                    QStringLiteral("The file signature could not be verified.")};
  steps.Admit = [](const Files::FileSnapshot& look) {
    if (!look.Exists()) {
      const int error = look.Error();
      if (error == ENOENT || error == ENOTDIR) return false;
      throw IOException(CannotOpen(error), error);
    }
    return !look.IsFolder();
  };
  return Files::Measure(file, steps);
}

}  // namespace

namespace FileBytesIO {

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
  if (!before.IsRegular()) throw IOException(QStringLiteral("This item is not a regular file and cannot be read."));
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
  return File.Hex() == other.File.Hex();
}

Measured Measure(const QString& file, const std::function<bool()>& cancelled) {
  // What a save cut short left beside the file goes first: its clean-up is no outside change.
  FolderItemExtension::SettleSaveLeftovers(file);
  return MeasureAgain(file, cancelled);
}

Measured MeasureAgain(const QString& file, const std::function<bool()>& cancelled) {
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

QString SignatureText(const Files::FileSnapshot& measured) {
  if (!measured.Exists()) return QStringLiteral("missing");
  if (measured.IsFolder()) return QStringLiteral("folder");
  return measured.Hex();
}

}  // namespace FileBytesIO
