#include <QBuffer>
#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ByteOrderMark.h"
#include "core/GlobalHelpers.h"
#include "core/IOException.h"
#include "core/RandomName.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/PosixFile.h"
#include "files/SaveTestSeam.h"
#include "files/StagedWriter.h"
#include "prefs/CoreBasicUI.h"

namespace FolderItemExtension {

namespace {

const QString kLineEnd = QStringLiteral("\n");

QString TempRandomPart() { return RandomName::Part(20, RandomName::Letters::LowerAndDigits); }

// Copies source into a new file target (which must not exist), taking the mode and group of the
// file it is meant to replace, when there is one. Raises IOException.
void CopyIntoNewFile(const QString& source, const QString& target, const QString& replaced) {
  PosixFile::Descriptor in(
      ::open(PosixFile::Encode(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.IsOpen()) throw IOException(PosixFile::ErrorText(errno), errno);
  const PosixFile::Status status = PosixFile::StatusOfDescriptor(in.Get());
  if (!status.Exists || !S_ISREG(status.Mode))
    throw IOException(QStringLiteral("The source is not a regular file."), EINVAL);
  ::fcntl(in.Get(), F_SETFL, ::fcntl(in.Get(), F_GETFL) & ~O_NONBLOCK);
  PosixFile::Descriptor out(::open(PosixFile::Encode(target).constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out.IsOpen()) throw IOException(PosixFile::ErrorText(errno), errno);
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw IOException(PosixFile::ErrorText(errno), errno);
    }
    if (got == 0) break;
    if (!PosixFile::WriteAll(out.Get(), buffer, got)) throw IOException(PosixFile::ErrorText(errno), errno);
  }
  if (!replaced.isEmpty()) {
    const PosixFile::Status old = PosixFile::StatusOf(replaced, false);
    const PosixFile::Status mine = PosixFile::StatusOfDescriptor(out.Get());
    if (old.Exists && S_ISREG(old.Mode) && !PosixFile::TakeOverPermissions(out.Get(), mine, old))
      throw IOException(PosixFile::ErrorText(errno), errno);
  }
  if (!out.Close()) throw IOException(PosixFile::ErrorText(errno), errno);
}

}  // namespace

QString PrivateTempFolder() {
  const QString base = NativePath(QDir::tempPath());
  if (base.isEmpty()) return {};
  const QString folder = Child(base, QStringLiteral("norvalk-") + QString::number(::getuid()));
  const QByteArray native = PosixFile::Encode(folder);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
  // Someone else's folder, or a link planted under the name, is never used.
  const PosixFile::Status status = PosixFile::StatusOf(folder, false);
  if (!status.Exists || !S_ISDIR(status.Mode) || status.Owner != ::getuid()) return {};
  if ((status.Mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return {};
  return folder;
}

QString GetTempFolderItemBRV(bool create, const QString& extension, const QString& folder) {
  const QString base = folder.isEmpty() ? PrivateTempFolder() : NativePath(folder);
  if (base.isEmpty() || !IsFolder(base)) return {};
  for (;;) {
    QString name = QStringLiteral("BRVTemp-") + TempRandomPart();
    if (!extension.isEmpty()) name = FileNameWithNewExtension(name, CleanFileName(extension));
    const QString item = Child(base, name);
    if (item.isEmpty()) return {};
    if (PosixFile::StatusOf(item, false).Exists) continue;
    if (!create) return item;
    PosixFile::Descriptor fd(::open(PosixFile::Encode(item).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.IsOpen()) {
      if (fd.Close()) return item;
      ::unlink(PosixFile::Encode(item).constData());
      return {};
    }
    if (errno != EEXIST) return {};
  }
}

QString SaveFileIdentity(const QString& file) {
  if (file.isEmpty()) return {};
  const PosixFile::Status status = PosixFile::StatusOf(NativePath(file), false);
  return status.Exists ? status.Identity : QString();
}

void DiscardSaveItem(const QString& item) {
  if (item.isEmpty()) return;
  const QString path = NativePath(item);
  const PosixFile::Status status = PosixFile::StatusOf(path, false);
  if (!status.Exists) return;
  const QByteArray native = PosixFile::Encode(path);
  const int result = S_ISDIR(status.Mode) ? ::rmdir(native.constData()) : ::unlink(native.constData());
  if (result != 0)
    SystemLog(QStringLiteral("Could not remove a temporary save item: ") + PosixFile::ErrorText(errno));
}

bool FlushSavePayload(const QString& nativePath, QString& note) {
  PosixFile::Descriptor fd(::open(PosixFile::Encode(nativePath).constData(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  bool flushed = fd.IsOpen();
  if (flushed) flushed = ::fsync(fd.Get()) == 0;
  if (!fd.Close()) flushed = false;
  if (!flushed) note = QStringLiteral("The completed temporary file could not be flushed.");
  return flushed;
}

bool CommitSavePayload(const QString& workFolder, const QString& destination, bool replace,
                       const QString& expectedIdentity, QString& note, bool& keepWorkFolder) {
  const QString payload = Child(workFolder, QStringLiteral("payload"));
  if (!FlushSavePayload(payload, note)) return false;
  const QString target = NativePath(destination);
  if (payload.isEmpty() || target.isEmpty()) return false;
  const QByteArray from = PosixFile::Encode(payload);
  const QByteArray to = PosixFile::Encode(target);

  if (!replace) {
    // A file that appeared at the destination meanwhile is never overwritten.
    if (PosixFile::MoveWithoutReplacing(AT_FDCWD, from.constData(), AT_FDCWD, to.constData())) {
      PosixFile::SyncFolder(Parent(target));
      return true;
    }
    note = PosixFile::ErrorText(errno) + kLineEnd + note;
    return false;
  }

  keepWorkFolder = true;
  if (::rename(from.constData(), to.constData()) == 0) {
    keepWorkFolder = false;
    PosixFile::SyncFolder(Parent(target));
    return true;
  }
  const int error = errno;
  // rename either happens whole or not at all, so the original is where it was; the work
  // folder is kept only when what stands at the destination is not the file expected there.
  if (!expectedIdentity.isEmpty())
    keepWorkFolder = SaveFileIdentity(target).compare(expectedIdentity, Qt::CaseInsensitive) != 0;
  if (keepWorkFolder && note.isEmpty())
    note = QStringLiteral("The replacement work directory was retained at ") + NativePath(workFolder);
  note = PosixFile::ErrorText(error) + kLineEnd + note;
  return false;
}

bool ApplyTempFile(const QString& source, const QString& destination, bool logOnly) {
  QString note;
  bool keep = false;
  bool committed = false;
  bool pathRead = false;
  QString sourcePath;
  QString destinationPath;
  QString sourceIdentity;
  QString workFolder;
  try {
    if (source.isEmpty() || destination.isEmpty()) {
      note = QStringLiteral("The source or destination location could not be found.");
    } else if (!Exists(source) || IsFolder(source)) {
      note = QStringLiteral("The source must be an existing file.");
    } else {
      sourcePath = NativePath(source);
      // A link at the destination is written through to its target.
      destinationPath = ResolveSaveDestination(destination);
      if (destinationPath.isEmpty()) destinationPath = NativePath(destination);
      pathRead = true;
      const bool existed = Exists(destinationPath);
      const QString refusal = SaveRefusal(destinationPath);
      if (existed && IsFolder(destinationPath)) {
        note = QStringLiteral("A file cannot replace a folder.");
      } else if (!refusal.isEmpty()) {
        note = refusal;
      } else {
        sourceIdentity = SaveFileIdentity(sourcePath);
        const QString before = existed ? SaveFileIdentity(destinationPath) : QString();
        if (sourcePath == destinationPath ||
            (!sourceIdentity.isEmpty() && sourceIdentity.compare(before, Qt::CaseInsensitive) == 0))
          return true;
        workFolder = CreateSaveWorkFolder(destinationPath, note);
        if (!workFolder.isEmpty()) {
          CopyIntoNewFile(sourcePath, Child(workFolder, QStringLiteral("payload")),
                          existed ? destinationPath : QString());
          SaveTestSeam::Reach("apply.before-change-test");
          QString now = ResolveSaveDestination(destination);
          if (now.isEmpty()) now = NativePath(destination);
          const bool changed =
              now != destinationPath ||
              (existed && !before.isEmpty() &&
               SaveFileIdentity(destinationPath).compare(before, Qt::CaseInsensitive) != 0);
          if (changed) {
            note = QStringLiteral("The destination changed during the save. The file was not replaced.");
          } else {
            committed = CommitSavePayload(workFolder, destinationPath, existed, before, note, keep);
          }
        }
      }
    }
  } catch (const RuntimeException& error) {
    note = error.Message() + QStringLiteral(" (") + QString::number(error.ErrorNumber()) + QLatin1Char(')');
  } catch (const std::exception& error) {
    note = QString::fromLocal8Bit(error.what()) + QStringLiteral(" (0)");
  }

  if (!workFolder.isEmpty() && !keep) {
    DiscardSaveItem(Child(workFolder, QStringLiteral("payload")));
    DiscardSaveItem(workFolder);
  }

  if (committed) {
    const QString now = SaveFileIdentity(sourcePath);
    if (!sourceIdentity.isEmpty() && now == sourceIdentity &&
        SaveFileIdentity(destinationPath) != sourceIdentity) {
      DiscardSaveItem(sourcePath);
    } else if (PosixFile::StatusOf(sourcePath, false).Exists) {
      SystemLog(QStringLiteral("The save succeeded. The source file was retained: ") + sourcePath);
    }
    return true;
  }

  QString report = QStringLiteral("The file could not be saved.");
  if (pathRead) report += kLineEnd + destinationPath;
  if (!note.isEmpty()) report += kLineEnd + kLineEnd + note;
  if (logOnly)
    CoreBasicUI::DebugLogBRV(report);
  else
    ShowMessage(report);
  return false;
}

bool SaveInfoToFileBRV(const QString& destination, const EncodedText& text, bool showErrors,
                       bool omitMark) {
  QByteArray content;
  {
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!omitMark) WriteEncodingBitsBRV(buffer, text);
    buffer.write(text.Bytes);
  }
  QString note;
  QString destinationPath;
  int error = 0;
  bool saved = false;
  Files::StagedWriter writer;
  try {
    if (destination.isEmpty()) {
      note = QStringLiteral("The source or destination location could not be found.");
    } else {
      // A link at the destination is written through to its target.
      destinationPath = ResolveSaveDestination(destination);
      if (destinationPath.isEmpty()) destinationPath = NativePath(destination);
      const bool existed = Exists(destinationPath);
      if (existed && IsFolder(destinationPath)) {
        note = QStringLiteral("A file cannot replace a folder.");
      } else if (!writer.Open(destination)) {
        if (writer.LastFailure() == Files::StagedWriter::Failure::Create)
          error = writer.Error();
        else
          note = QStringLiteral("A temporary file could not be created on the selected volume.");
      } else if (!writer.Append(content) || !writer.Flush() || !writer.Close()) {
        error = writer.Error();
      } else if (!writer.Proved()) {
        note = QStringLiteral("The destination changed during the save. The file was not replaced.");
      } else {
        saved = writer.Publish(destination, existed, note);
      }
    }
  } catch (const RuntimeException& failure) {
    note = failure.Message() + QStringLiteral(" (") + QString::number(failure.ErrorNumber()) + QLatin1Char(')');
  } catch (const std::exception& failure) {
    note = QString::fromLocal8Bit(failure.what()) + QStringLiteral(" (0)");
  }
  writer.Cleanup();
  if (saved) return true;

  QString report;
  if (error != 0) {
    report = QStringLiteral("There was en error writing to the destination file.") + kLineEnd + kLineEnd +
             QStringLiteral("Error Number: ") + QString::number(error) + kLineEnd +
             QStringLiteral("Error Message: ") + PosixFile::ErrorText(error);
  } else {
    report = QStringLiteral("The file could not be saved.");
    if (!destinationPath.isEmpty()) report += kLineEnd + destinationPath;
    if (!note.isEmpty()) report += kLineEnd + kLineEnd + note;
  }
  if (showErrors)
    ShowMessage(report);
  else
    CoreBasicUI::DebugLogBRV(report);
  return false;
}

void WriteEncodingBitsBRV(QIODevice& stream, const EncodedText& text) {
  using GlobalMethods::Same;
  const QString& encoding = text.Encoding;
  if (encoding.isEmpty() || Same(encoding, "UTF-8")) return;
  using ByteOrderMark::Form;
  if (Same(encoding, "UTF-16BE")) stream.write(ByteOrderMark::Of(Form::UTF16BE));
  else if (Same(encoding, "UTF-16LE")) stream.write(ByteOrderMark::Of(Form::UTF16LE));
  else if (Same(encoding, "UTF-32BE")) stream.write(ByteOrderMark::Of(Form::UTF32BE));
  else if (Same(encoding, "UTF-32LE")) stream.write(ByteOrderMark::Of(Form::UTF32LE));
  else if (Same(encoding, "UTF-16")) stream.write(ByteOrderMark::Of(Form::UTF16LE));
}

}  // namespace FolderItemExtension
