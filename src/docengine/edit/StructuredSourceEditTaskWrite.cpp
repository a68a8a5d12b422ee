#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/IOException.h"
#include "docengine/BackgroundSignature.h"
#include "files/CoreEngine.h"
#include "files/NativeOutputStageLease.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemError(int number) { return QString::fromLocal8Bit(std::strerror(number)); }

// A descriptor that is closed on every way out; a failing close is ignored there.
struct Stream {
  int fd = -1;
  ~Stream() { Close(); }
  bool Close() {
    if (fd < 0) return true;
    const bool ok = ::close(fd) == 0;
    fd = -1;
    return ok;
  }
};

}  // namespace

void StructuredSourceEditTask::WriteSource(const ContentWork::Export& request, ContentWork::ExportResult& result) {
  const QString& destination = request.destination;
  const QString& source = request.source;
  const DestinationSnapshotInfo snapshot = request.snapshot;
  const bool inPlace = request.inPlace;
  QByteArray bytes = request.bytes;
  NativeOutputStageLease lease;
  QString message;
  bool published = false;
  Stream writer;
  Stream reader;

  try {
    [&] {
      if (request.draft && !IsCancelled()) {
        ContentWork::ParsedSource drafted;
        PrepareDraft(request, *request.draft, drafted);
        message = drafted.error;
        if (message.isEmpty() && !IsCancelled() && drafted.bytes) bytes = *drafted.bytes;
      }
      if (message.isEmpty() && !IsCancelled() && request.formatXML) {
        const XMLDocumentHandle document = XMLRoot(bytes);
        if (!IsCancelled()) {
          const QString formatted = FormatXMLDocument(document, XMLDocumentSource(document, bytes));
          if (formatted.isEmpty()) throw IOException(QStringLiteral("The XML could not be formatted."));
          bytes = formatted.toUtf8();
        }
      }
      if (message.isEmpty() && !IsCancelled() && request.formatJSON) {
        const JSONValue root = JSONRoot(bytes);
        if (request.formatJSONTokens) {
          const JSONTree::Node& node = root.tree->At(root.index);
          bytes = FormatJSONSource(root.tree->Text(), node.valueStart, node.valueEnd);
        } else {
          bytes = root.tree->Generate(root.index, -1, [this] { return IsCancelled(); });
        }
      }
      if (IsCancelled() || !message.isEmpty()) return;
      // A document save reports the signature of the bytes it wrote; it is taken beside the
      // checks and the write rather than in a pass of its own after them.
      std::optional<BackgroundSignature> signature;
      if (request.saveDocument) signature.emplace(bytes);

      if (!inPlace && ProtectsSource(destination, source, request.sourceIdentity)) {
        message = QStringLiteral("Choose another filename to keep the source document intact.");
        return;
      }
      if (!DestinationMatches(destination, snapshot)) {
        message = QStringLiteral("The destination changed before writing. Check the file and try again.");
        return;
      }

      if (!request.saveDocument) lease.SetExport();
      const QString staging = CoreEngine::NewStagingFile(destination, &lease);
      if (staging.isEmpty()) {
        message = QStringLiteral("A temporary file could not be created on the selected volume.");
        return;
      }
      const QByteArray native = QFile::encodeName(staging);
      // A new file only: whatever stands at the staging name is never written through.
      writer.fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (writer.fd < 0) throw IOException(SystemError(errno), errno);
      if (!lease.CaptureWrittenOutput())
        throw IOException(QStringLiteral("The temporary output identity could not be verified."));

      const qint64 total = bytes.size();
      qint64 written = 0;
      qint64 flushedTo = 0;
      while (written < total && !IsCancelled()) {
        const qint64 n = std::min(kSaveChunk, total - written);
        qint64 done = 0;
        while (done < n) {
          const ssize_t w = ::write(writer.fd, bytes.constData() + written + done, static_cast<size_t>(n - done));
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) throw IOException(SystemError(errno), errno);
          done += w;
        }
        written += n;
        // Start the disk writes now, so they run while the copy is verified and the destination
        // checked; the publish's fsync then waits only for what is left.
        if (written - flushedTo >= kWritebackSpan || written == total) {
          ::sync_file_range(writer.fd, flushedTo, written - flushedTo, SYNC_FILE_RANGE_WRITE);
          flushedTo = written;
        }
        SaveStep("written-chunk");
        QThread::yieldCurrentThread();
      }
      // The disk flush of the staging file runs while the copy is verified and the destination
      // checked (its bytes wait for the disk, the checks for the processor); the publish's own
      // flush then finds nothing left. A flush that fails fails the save, as the publish's would.
      std::future<int> flush;
      if (!IsCancelled()) {
        const int copy = ::dup(writer.fd);
        if (copy >= 0) {
          try {
            flush = std::async(std::launch::async, [copy] {
              const int error = ::fsync(copy) == 0 ? 0 : errno;
              ::close(copy);
              return error;
            });
          } catch (const std::system_error&) {
            ::close(copy);
          }
        }
      }
      if (!writer.Close()) throw IOException(SystemError(errno), errno);
      if (!IsCancelled()) {
        if (!lease.CaptureWrittenOutput())
          throw IOException(QStringLiteral("The temporary output changed before verification."));
        reader.fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (reader.fd < 0) throw IOException(SystemError(errno), errno);
        struct stat st;
        if (::fstat(reader.fd, &st) != 0) throw IOException(SystemError(errno), errno);
        if (written != total || static_cast<qint64>(st.st_size) != total) {
          message = QStringLiteral("The source export was incomplete.");
        } else {
          QByteArray chunk(static_cast<qsizetype>(std::min(kSaveChunk, std::max<qint64>(total, 1))), Qt::Uninitialized);
          qint64 verified = 0;
          while (verified < total && message.isEmpty() && !IsCancelled()) {
            const qint64 n = std::min(kSaveChunk, total - verified);
            qint64 got = 0;
            bool failed = false;
            while (got < n) {
              const ssize_t r = ::read(reader.fd, chunk.data() + got, static_cast<size_t>(n - got));
              if (r < 0 && errno == EINTR) continue;
              if (r < 0) failed = true;
              if (r <= 0) break;
              got += r;
            }
            if (failed || got < n || std::memcmp(chunk.constData(), bytes.constData() + verified, static_cast<size_t>(n)) != 0)
              message = QStringLiteral("The source export could not be verified.");
            else
              verified += n;
            SaveStep("verified-chunk");
            QThread::yieldCurrentThread();
          }
        }
        reader.Close();
      }

      if (!message.isEmpty() || IsCancelled()) return;
      const bool match = DestinationMatches(destination, snapshot);
      if (!inPlace && ProtectsSource(destination, source, request.sourceIdentity)) {
        message = QStringLiteral("The destination now points to the source document. Choose another filename.");
        return;
      }
      if (!match) {
        message = QStringLiteral("The destination changed while preparing the file. Check the file and try again.");
        return;
      }
      if (!lease.CaptureWrittenOutput()) {
        message = QStringLiteral("The temporary output changed before it could be saved.");
        return;
      }
      if (flush.valid()) {
        if (const int error = flush.get(); error != 0) {
          message = QStringLiteral("The completed output could not be saved.") + u'\n' + SystemError(error);
          return;
        }
      }
      if (!BeginPublication()) return;

      published = lease.Publish(destination, snapshot.exists, message);
      if (published && request.saveDocument) {
        // The bytes hashed are those the read-back found in the file.
        const QString hex = signature ? signature->Result() : QString();
        if (hex.isEmpty()) throw IOException(QStringLiteral("The saved document's signature could not be computed."));
        result.signature = hex;
        result.identity = FileIdentity(destination);
      }
    }();
  } catch (const std::exception& error) {
    const auto* own = dynamic_cast<const RuntimeException*>(&error);
    message = own && !own->Message().isEmpty() ? own->Message() : QStringLiteral("The source export could not finish.");
  }
  reader.Close();
  writer.Close();
  lease.Cleanup();
  result.saved = published;
  result.error = message;
}
