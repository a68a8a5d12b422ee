#include "files/FileBytesIO.h"

#include "core/IOException.h"
#include "files/LeaseOutputStage.h"
#include "files/PosixFile.h"
#include "files/StagedWriter.h"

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

// A stage to end the sequence with a message (or none, for a cancellation).
struct StepEnd {
  QString message;
};

[[noreturn]] void RaiseSystem(const QString& what, int error) {
  throw IOException(what + PosixFile::ErrorText(error) + QLatin1Char('.'), error);
}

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
  Files::StagedWriter writer(std::move(stage));
  const QString written = QStringLiteral("The temporary file could not be written. ");
  try {
    if (stopped()) throw StepEnd{};

    if (!writer.Open(file)) {
      switch (writer.LastFailure()) {
        case Files::StagedWriter::Failure::NoStagingFile:
          throw StepEnd{QStringLiteral("A temporary file could not be created on the selected volume.")};
        case Files::StagedWriter::Failure::Create:
          RaiseSystem(QStringLiteral("The temporary file could not be created. "), writer.Error());
        default:
          throw StepEnd{QStringLiteral(
              "The temporary file's identity could not be verified. Save As to another folder.")};
      }
    }
    const QString& staging = writer.StagingFile();

    const qsizetype length = output.size();
    const bool produced = writer.Produce([&](const Files::StagedWriter::ByteSink& sink) {
      for (qsizetype position = 0; position < length; position += kChunkSize) {
        if (stopped()) return false;
        if (!sink(QByteArrayView(output).sliced(position, std::min<qsizetype>(kChunkSize, length - position))))
          return false;
      }
      return true;
    });
    if (writer.LastFailure() == Files::StagedWriter::Failure::Write) RaiseSystem(written, writer.Error());
    if (!produced || stopped()) {
      if (!writer.Close()) RaiseSystem(written, writer.Error());
      throw StepEnd{};
    }

    // Both signatures are taken while the staging file is flushed to disk, which is most of a
    // save's time; the checks below still run in their order. The destination hashed early is
    // proved to be the file as it stands at its check by a second look at its metadata. A
    // baseline that proves its bytes needs no second hash: its state stands for them.
    const Files::FileSnapshot& before = request.Before.File;
    const bool hashAgain = !request.Before.Settled || !before.Exists();
    const Files::FileSnapshot destinationBefore = Files::FileSnapshot::Of(file, true);
    auto stagingSignature = std::async(std::launch::async, [&staging, &cancelled] { return Signature(staging, cancelled); });
    std::future<QString> destinationSignature;
    if (hashAgain)
      destinationSignature = std::async(std::launch::async, [&file, &cancelled] { return Signature(file, cancelled); });

    // The bytes must be on disk before the new file can take the destination's place.
    if (!writer.Flush() || !writer.Close()) RaiseSystem(written, writer.Error());

    if (stopped()) throw StepEnd{};

    if (!writer.Proved())
      throw StepEnd{QStringLiteral("The temporary file changed while saving. Your edits are still open.")};

    struct stat info {};
    if (::stat(QFile::encodeName(staging).constData(), &info) != 0 || info.st_size != length)
      throw StepEnd{QStringLiteral("The temporary file could not be verified. Your edits are still open.")};
    if (stagingSignature.get() != request.OutputSignature)
      throw StepEnd{QStringLiteral("The temporary file could not be verified. Your edits are still open.")};

    if (stopped()) throw StepEnd{};

    const QString signatureBefore = SignatureText(before);
    const bool hashedSame = !hashAgain || destinationSignature.get() == signatureBefore;
    // Looked at once the hash is done, so it covers the whole read.
    const Files::FileSnapshot destinationNow = Files::FileSnapshot::FreshOf(file, true);
    const bool sameBytes = hashedSame && (hashAgain || destinationNow.SameState(before));
    const bool untouched = destinationNow.SameState(destinationBefore);
    if (!sameBytes || destinationNow.Identity() != before.Identity() || !untouched)
      throw StepEnd{QStringLiteral(
          "The destination changed while saving. Your edits are still open; save again or choose Save As.")};

    if (stopped()) throw StepEnd{};

    if (!writer.Proved())
      throw StepEnd{QStringLiteral("The temporary file changed before saving. Your edits are still open.")};

    const bool replace = before.Exists();
    saved = writer.Publish(file, replace, message);
  } catch (const StepEnd& end) {
    message = end.message;
  } catch (const RuntimeException& failure) {
    message = failure.Message();
  } catch (const std::exception& failure) {
    message = QString::fromLocal8Bit(failure.what());
  } catch (...) {
    message.clear();
  }

  if (!writer.Close() && message.isEmpty())
    message = QStringLiteral("The temporary file could not be closed. ") + PosixFile::ErrorText(writer.Error()) +
              QLatin1Char('.');
  writer.Cleanup();
  result.Saved = saved;
  result.Error = message;
}

}  // namespace FileBytesIO
