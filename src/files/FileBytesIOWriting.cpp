#include "files/FileBytesIO.h"

#include "core/IOException.h"
#include "files/LeaseOutputStage.h"
#include "files/PosixFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gFactoryLock;
FileOutputStageFactory gFactory;

FileOutputStageFactory CurrentFactory() {
  std::lock_guard<std::mutex> guard(gFactoryLock);
  return gFactory;
}

template <typename T>
const T& Required(const std::optional<T>& value, const char* key) {
  if (!value) throw RuntimeException(QStringLiteral("The save request has no \"%1\".").arg(QLatin1String(key)));
  return *value;
}

// A stage to end the sequence with a message (or none, for a cancellation).
struct StepEnd {
  QString message;
};

// What a stat of the destination shows; equal states mean no write, replacement or removal
// happened in between.
struct DestinationState {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  struct timespec changed {};

  bool operator==(const DestinationState& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

DestinationState StateOf(const QString& file) {
  DestinationState state;
  struct stat st {};
  if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &st) != 0) return state;
  state.exists = true;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.modified = st.st_mtim;
  state.changed = st.st_ctim;
  return state;
}

[[noreturn]] void RaiseSystem(const QString& what, int error) {
  throw IOException(what + PosixFile::ErrorText(error) + QLatin1Char('.'), error);
}

// After close fails the descriptor is gone all the same; retrying could close another file.
bool CloseStream(PosixFile::Descriptor& stream) { return stream.Close() || errno == EINTR; }

}  // namespace

namespace FileBytesIO {

void SetOutputStageFactory(FileOutputStageFactory factory) {
  std::lock_guard<std::mutex> guard(gFactoryLock);
  gFactory = std::move(factory);
}

void WriteBytes(const WriteRequest& request, WriteResult& result) {
  const QString& file = request.File;
  const std::function<bool()>& cancelled = request.Cancelled;
  auto stopped = [&cancelled] { return cancelled && cancelled(); };
  const QByteArray& output = request.Output;

  const FileOutputStageFactory factory = CurrentFactory();
  std::unique_ptr<FileOutputStage> stage = factory ? factory() : std::make_unique<LeaseOutputStage>();
  if (!stage) throw RuntimeException(QStringLiteral("The staged save is not available."));

  QString message;
  bool saved = false;
  PosixFile::Descriptor stream;
  try {
    if (stopped()) throw StepEnd{};

    const QString staging = stage->NewStagingFile(file);
    if (staging.isEmpty())
      throw StepEnd{QStringLiteral("A temporary file could not be created on the selected volume.")};

    int fd;
    do {
      fd = ::open(QFile::encodeName(staging).constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RaiseSystem(QStringLiteral("The temporary file could not be created. "), errno);
    stream = PosixFile::Descriptor(fd);

    if (!stage->CaptureWrittenOutput())
      throw StepEnd{QStringLiteral(
          "The temporary file's identity could not be verified. Save As to another folder.")};

    const qsizetype length = output.size();
    qsizetype position = 0;
    while (position < length && !stopped()) {
      const qsizetype count = std::min<qsizetype>(kChunkSize, length - position);
      if (!PosixFile::WriteAll(stream.Get(), output.constData() + position, count))
        RaiseSystem(QStringLiteral("The temporary file could not be written. "), errno);
      position += count;
    }
    if (stopped()) {
      if (!CloseStream(stream)) RaiseSystem(QStringLiteral("The temporary file could not be written. "), errno);
      throw StepEnd{};
    }

    // Both signatures are taken while the staging file is flushed to disk, which is most of a
    // save's time; the checks below still run in their order. The destination hashed early is
    // proved to be the file as it stands at its check by a second look at its metadata.
    const DestinationState destinationBefore = StateOf(file);
    auto stagingSignature = std::async(std::launch::async, [&staging, &cancelled] { return Signature(staging, cancelled); });
    auto destinationSignature = std::async(std::launch::async, [&file, &cancelled] { return Signature(file, cancelled); });

    // The bytes must be on disk before the new file can take the destination's place.
    if (::fsync(stream.Get()) != 0)
      RaiseSystem(QStringLiteral("The temporary file could not be written. "), errno);
    if (!CloseStream(stream)) RaiseSystem(QStringLiteral("The temporary file could not be written. "), errno);

    if (stopped()) throw StepEnd{};

    if (!stage->CaptureWrittenOutput())
      throw StepEnd{QStringLiteral("The temporary file changed while saving. Your edits are still open.")};

    struct stat info {};
    if (::stat(QFile::encodeName(staging).constData(), &info) != 0 || info.st_size != length)
      throw StepEnd{QStringLiteral("The temporary file could not be verified. Your edits are still open.")};
    if (stagingSignature.get() != Required(request.OutputSignature, "OutputSignature"))
      throw StepEnd{QStringLiteral("The temporary file could not be verified. Your edits are still open.")};

    if (stopped()) throw StepEnd{};

    const QString signatureNow = destinationSignature.get();
    const QString identityNow = Identity(file);
    const bool untouched = StateOf(file) == destinationBefore;
    const QString& signatureBefore = Required(request.SignatureBefore, "SignatureBefore");
    if (signatureNow != signatureBefore || identityNow != Required(request.IdentityBefore, "IdentityBefore") ||
        !untouched)
      throw StepEnd{QStringLiteral(
          "The destination changed while saving. Your edits are still open; save again or choose Save As.")};

    if (stopped()) throw StepEnd{};

    if (!stage->CaptureWrittenOutput())
      throw StepEnd{QStringLiteral("The temporary file changed before saving. Your edits are still open.")};

    const bool replace = signatureBefore.compare(QLatin1String("missing"), Qt::CaseInsensitive) != 0;
    saved = stage->Publish(file, replace, message);
  } catch (const StepEnd& end) {
    message = end.message;
  } catch (const RuntimeException& failure) {
    message = failure.Message();
  } catch (const std::exception& failure) {
    message = QString::fromLocal8Bit(failure.what());
  } catch (...) {
    message.clear();
  }

  if (stream.IsOpen()) {
    const bool closed = CloseStream(stream);
    if (!closed && message.isEmpty())
      message = QStringLiteral("The temporary file could not be closed. ") + PosixFile::ErrorText(errno) +
                QLatin1Char('.');
  }
  try {
    stage->Cleanup();
  } catch (...) {
  }
  result.Saved = saved;
  result.Error = message;
}

}  // namespace FileBytesIO
