#include "docengine/edit/StructuredSourceEditTask.h"

#include "core/IOException.h"
#include "docengine/BackgroundSignature.h"
#include "files/StagedWriter.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <optional>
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
  Files::StagedWriter writer(request.saveDocument ? nullptr : Files::StagedWriter::ExportStage());
  QString message;
  bool published = false;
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

      if (!inPlace && ProtectsSource(destination, source, request.sourceBaseline)) {
        message = QStringLiteral("Choose another filename to keep the source document intact.");
        return;
      }
      if (!DestinationMatches(destination, snapshot)) {
        message = QStringLiteral("The destination changed before writing. Check the file and try again.");
        return;
      }

      if (!writer.Open(destination)) {
        switch (writer.LastFailure()) {
          case Files::StagedWriter::Failure::NoStagingFile:
            message = QStringLiteral("A temporary file could not be created on the selected volume.");
            return;
          case Files::StagedWriter::Failure::Create:
            throw IOException(SystemError(writer.Error()), writer.Error());
          default:
            throw IOException(QStringLiteral("The temporary output identity could not be verified."));
        }
      }
      const QByteArray native = QFile::encodeName(writer.StagingFile());

      const qint64 total = bytes.size();
      writer.Produce([&](const Files::StagedWriter::ByteSink& sink) {
        for (qint64 at = 0; at < total && !IsCancelled();) {
          const qint64 n = std::min(kSaveChunk, total - at);
          if (!sink(QByteArrayView(bytes).sliced(at, n))) return false;
          at += n;
          // Start the disk writes now, so they run while the copy is verified and the destination
          // checked; the publish's fsync then waits only for what is left.
          if (writer.Written() % kWritebackSpan == 0 || at == total) writer.StartWriteback();
          SaveStep("written-chunk");
          QThread::yieldCurrentThread();
        }
        return true;
      });
      if (writer.LastFailure() == Files::StagedWriter::Failure::Write)
        throw IOException(SystemError(writer.Error()), writer.Error());
      const qint64 written = writer.Written();
      // The disk flush of the staging file runs while the copy is verified and the destination
      // checked (its bytes wait for the disk, the checks for the processor); the publish's own
      // flush then finds nothing left. A flush that fails fails the save, as the publish's would.
      if (!(IsCancelled() ? writer.Close() : writer.FlushAsideAndClose()))
        throw IOException(SystemError(writer.Error()), writer.Error());
      if (!IsCancelled()) {
        if (!writer.Proved())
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
      if (!inPlace && ProtectsSource(destination, source, request.sourceBaseline)) {
        message = QStringLiteral("The destination now points to the source document. Choose another filename.");
        return;
      }
      if (!match) {
        message = QStringLiteral("The destination changed while preparing the file. Check the file and try again.");
        return;
      }
      if (!writer.Proved()) {
        message = QStringLiteral("The temporary output changed before it could be saved.");
        return;
      }
      if (const int error = writer.FlushResult(); error != 0) {
        message = QStringLiteral("The completed output could not be saved.") + u'\n' + SystemError(error);
        return;
      }
      if (!BeginPublication()) return;

      published = writer.Publish(destination, snapshot.Exists(), message);
      if (published && request.saveDocument) {
        // The bytes hashed are those the read-back found in the file.
        const QString hex = signature ? signature->Result() : QString();
        if (hex.isEmpty()) throw IOException(QStringLiteral("The saved document's signature could not be computed."));
        result.file = Files::FileSnapshot::Of(destination, true).WithHex(hex);
        signature->RememberResult();
      }
    }();
  } catch (const std::exception& error) {
    const auto* own = dynamic_cast<const RuntimeException*>(&error);
    message = own && !own->Message().isEmpty() ? own->Message() : QStringLiteral("The source export could not finish.");
  }
  reader.Close();
  writer.Cleanup();
  result.saved = published;
  result.error = message;
}
