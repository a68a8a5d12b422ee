#include "text/TextFileIO.h"

#include "core/IOException.h"
#include "text/TextFileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::mutex gFactoryLock;
TextOutputStageFactory gFactory;

TextOutputStageFactory CurrentFactory() {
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

[[noreturn]] void RaiseSystem(const QString& what, int error) {
  throw IOException(what + TextFileDescriptor::SystemMessage(error) + QLatin1Char('.'), error);
}

}  // namespace

namespace TextFileIO {

void SetOutputStageFactory(TextOutputStageFactory factory) {
  std::lock_guard<std::mutex> guard(gFactoryLock);
  gFactory = std::move(factory);
}

void WriteText(const TextIORequest& request, TextIOResult& result) {
  const QString& file = request.File;
  const TextIOCancelTokenRef& token = request.Token;
  const QByteArray& output = Required(request.Output, "Output");

  const TextOutputStageFactory factory = CurrentFactory();
  std::unique_ptr<TextOutputStage> stage = factory ? factory() : nullptr;
  if (!stage) throw RuntimeException(QStringLiteral("The staged save is not available."));

  QString message;
  bool saved = false;
  TextFileDescriptor stream;
  try {
    if (Cancelled(token)) throw StepEnd{};

    const QString staging = stage->NewStagingFile(file);
    if (staging.isEmpty())
      throw StepEnd{QStringLiteral("A temporary file could not be created on the selected volume.")};

    int fd;
    do {
      fd = ::open(QFile::encodeName(staging).constData(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) RaiseSystem(QStringLiteral("The temporary file could not be created. "), errno);
    stream.Adopt(fd);

    if (!stage->CaptureWrittenOutput())
      throw StepEnd{QStringLiteral(
          "The temporary file's identity could not be verified. Save As to another folder.")};

    const qsizetype length = output.size();
    qsizetype position = 0;
    while (position < length && !Cancelled(token)) {
      const qsizetype count = std::min<qsizetype>(kChunkSize, length - position);
      if (!stream.WriteFully(output.constData() + position, count))
        RaiseSystem(QStringLiteral("The temporary file could not be written. "), errno);
      position += count;
    }
    // The bytes must be on disk before the new file can take the destination's place.
    if (::fsync(stream.Fd()) != 0)
      RaiseSystem(QStringLiteral("The temporary file could not be written. "), errno);
    if (!stream.Close()) RaiseSystem(QStringLiteral("The temporary file could not be written. "), errno);

    if (Cancelled(token)) throw StepEnd{};

    if (!stage->CaptureWrittenOutput())
      throw StepEnd{QStringLiteral("The temporary file changed while saving. Your edits are still open.")};

    struct stat info {};
    if (::stat(QFile::encodeName(staging).constData(), &info) != 0 || info.st_size != length)
      throw StepEnd{QStringLiteral("The temporary file could not be verified. Your edits are still open.")};
    if (Signature(staging, token) != Required(request.OutputSignature, "OutputSignature"))
      throw StepEnd{QStringLiteral("The temporary file could not be verified. Your edits are still open.")};

    if (Cancelled(token)) throw StepEnd{};

    const QString signatureNow = Signature(file, token);
    const QString identityNow = Identity(file);
    const QString& signatureBefore = Required(request.SignatureBefore, "SignatureBefore");
    if (signatureNow != signatureBefore ||
        identityNow != Required(request.IdentityBefore, "IdentityBefore"))
      throw StepEnd{QStringLiteral(
          "The destination changed while saving. Your edits are still open; save again or choose Save As.")};

    if (Cancelled(token)) throw StepEnd{};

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
    const bool closed = stream.Close();
    if (!closed && message.isEmpty())
      message = QStringLiteral("The temporary file could not be closed. ") +
                TextFileDescriptor::SystemMessage(errno) + QLatin1Char('.');
  }
  try {
    stage->Cleanup();
  } catch (...) {
  }
  result.Saved = saved;
  if (!message.isEmpty()) result.Error = message;
}

}  // namespace TextFileIO
