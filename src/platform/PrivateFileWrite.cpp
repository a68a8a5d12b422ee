#include "platform/PrivateFileWrite.h"

#include <QFileInfo>

#include <exception>
#include <memory>

#include "core/RuntimeException.h"
#include "files/stage/NativeOutputStageLease.h"
#include "files/stage/StagedWriter.h"
#include "files/stage/PosixFile.h"

namespace PrivateFile {

namespace {

constexpr mode_t kMode = 0600;

// The lease checks the folder it renames in by identity and refuses a link there; a folder kept
// elsewhere and linked in (dotfiles) is written where it lives, as a plain rename would.
QString InRealFolder(const QString& path) {
  const QFileInfo info(path);
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

// The publish words a system failure as its headline and the system's text on the line after;
// the stores have always reported the system's text alone.
QString SystemPart(const QString& message) { return message.section(QLatin1Char('\n'), -1); }

Outcome Failed(Step step, QString detail) {
  Outcome outcome;
  outcome.failed = step;
  outcome.detail = std::move(detail);
  return outcome;
}

}  // namespace

Outcome Write(const QString& path, const QByteArray& bytes, bool replace) {
  const QString target = InRealFolder(path);
  auto lease = std::make_unique<NativeOutputStageLease>();
  lease->SetExactMode(kMode);
  Files::StagedWriter writer(std::move(lease));
  try {
    if (!writer.Open(target, int(kMode))) {
      switch (writer.LastFailure()) {
        case Files::StagedWriter::Failure::Create:
          return Failed(Step::Create, PosixFile::ErrorText(writer.Error()));
        case Files::StagedWriter::Failure::NotVerified:
          return Failed(Step::Create, QStringLiteral("The temporary output identity could not be verified."));
        default:
          return Failed(Step::Create, QStringLiteral("A private temporary folder could not be prepared."));
      }
    }
  } catch (const std::exception& error) {
    return Failed(Step::Create, RuntimeException::MessageOf(error));
  }
  if (!writer.Append(bytes) || !writer.Flush() || !writer.Close())
    return Failed(Step::Write, PosixFile::ErrorText(writer.Error()));
  if (!writer.Proved()) return Failed(Step::Publish, QStringLiteral("The temporary output changed."));
  QString message;
  if (!writer.Publish(target, replace, message)) {
    Outcome outcome = Failed(Step::Publish, SystemPart(message));
    outcome.taken = !replace && PosixFile::StatusOf(target, false).Exists;
    return outcome;
  }
  return {};
}

}  // namespace PrivateFile
