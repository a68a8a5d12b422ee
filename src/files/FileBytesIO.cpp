#include "files/FileBytesIO.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

#include "core/IOException.h"
#include "files/FileSnapshot.h"
#include "files/FolderItemExtension.h"
#include "files/PosixFile.h"
#include "platform/PlatformSHA256.h"

namespace {

QString CannotOpen(int error) {
  return QStringLiteral("The file could not be opened. ") + PosixFile::ErrorText(error) + QLatin1Char('.');
}

const QString kIncomplete = QStringLiteral("The file could not be read completely. Try again or choose Save As.");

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

QString Signature(const QString& file, const std::function<bool()>& cancelled, Files::FileSnapshot* seen) {
  if (seen) *seen = Files::FileSnapshot();
  if (file.isEmpty()) return QStringLiteral("missing");
  const Files::FileSnapshot item = Files::FileSnapshot::Of(file, true);
  if (!item.Exists()) {
    const int error = item.Error();
    if (error == ENOENT || error == ENOTDIR) return QStringLiteral("missing");
    throw IOException(CannotOpen(error), error);
  }
  if (item.IsFolder()) return QStringLiteral("folder");
  const Files::FileSnapshot::SignatureMessages messages{
      CannotOpen, QStringLiteral("This item is not a regular file and cannot be read."),
      QStringLiteral("The current file could not be verified completely. Save As to preserve your edits."),
      QStringLiteral("The file changed while it was being verified. Try saving again."),
      QStringLiteral("The file signature could not be verified.")};
  return Files::FileSnapshot::SignatureHex(file, true, cancelled, messages, kChunkSize, seen);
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
  Files::FileSnapshot seen;
  const QString signature = Signature(file, cancelled, &seen);
  if (signature == QLatin1String("missing")) return measured;
  if (seen.Exists()) {
    measured.File = seen.WithHex(signature);
    measured.Settled = true;
    return measured;
  }
  const Files::FileSnapshot look = Files::FileSnapshot::Of(file, true);
  measured.File = look.IsFolder() ? look : look.WithHex(signature);
  return measured;
}

QString SignatureText(const Files::FileSnapshot& measured) {
  if (!measured.Exists()) return QStringLiteral("missing");
  if (measured.IsFolder()) return QStringLiteral("folder");
  return measured.Hex();
}

}  // namespace FileBytesIO
