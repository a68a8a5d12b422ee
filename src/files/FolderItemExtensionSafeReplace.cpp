/*
 * Makes temporary items in a folder private to the user, and saves finished text through the
 * shared save procedure. A save builds its whole content in memory, then hands Files::RunSave a
 * plan of what to write and where, with words for the ways it can stop. Callbacks in both reach
 * back into the save's own locals. A failure ends in one report, built from the system's error
 * number if one was recorded and otherwise from the note.
 */
#include <QBuffer>
#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ByteOrderMark.h"
#include "core/GlobalHelpers.h"
#include "core/RandomName.h"
#include "files/FolderItemExtension.h"
#include "files/stage/PosixFile.h"
#include "files/SaveProcedure.h"
#include "prefs/CoreBasicUI.h"

namespace FolderItemExtension {

namespace {

const QString kLineEnd = QStringLiteral("\n");

QString TempRandomPart() { return RandomName::Part(20, RandomName::Letters::LowerAndDigits); }

}  // namespace

QString PrivateTempFolder() {
  const QString base = NativePath(QDir::tempPath());
  if (base.isEmpty()) return {};
  // The user id in the name keeps users who share one temp folder apart.
  const QString folder = Child(base, QStringLiteral("norvalk-") + QString::number(::getuid()));
  const QByteArray native = PosixFile::Encode(folder);
  // EEXIST does not tell what is there, so an existing item goes on to the checks of type, owner
  // and mode below.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return {};
  // Someone else's folder, or a link planted under the name, is never used.
  const PosixFile::Status status = PosixFile::StatusOf(folder, false);
  if (!status.Exists || !S_ISDIR(status.Mode) || status.Owner != ::getuid()) return {};
  // A folder with rights for group or others, such as 0755, is narrowed to 0700 before use; if
  // that fails, no folder is offered.
  if ((status.Mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return {};
  return folder;
}

QString GetTempFolderItemBRV(bool create, const QString& extension, const QString& folder) {
  const QString base = folder.isEmpty() ? PrivateTempFolder() : NativePath(folder);
  if (base.isEmpty() || !IsFolder(base)) return {};
  // Draws random names until one is free. Without create the name is only found free, not
  // reserved; with create an empty file of mode 0600 is made under it.
  for (;;) {
    QString name = QStringLiteral("BRVTemp-") + TempRandomPart();
    if (!extension.isEmpty()) name = FileNameWithNewExtension(name, CleanFileName(extension));
    const QString item = Child(base, name);
    if (item.isEmpty()) return {};
    if (PosixFile::StatusOf(item, false).Exists) continue;
    if (!create) return item;
    // O_EXCL joins the test and the making in one step: a name taken since the look above fails
    // with EEXIST and another is drawn. Other errors end the loop, as a new name would not cure
    // them.
    PosixFile::Descriptor fd(::open(PosixFile::Encode(item).constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.IsOpen()) {
      // When the close fails, the item is unlinked so that no stray file stays behind the empty
      // answer.
      if (fd.Close()) return item;
      ::unlink(PosixFile::Encode(item).constData());
      return {};
    }
    if (errno != EEXIST) return {};
  }
}

bool SaveInfoToFileBRV(const QString& destination, const EncodedText& text, bool showErrors,
                       bool omitMark) {
  QByteArray content;
  {
    // The mark goes in ahead of the bytes, which are written without conversion, so the size given
    // to the plan counts both.
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!omitMark) WriteEncodingBitsBRV(buffer, text);
    buffer.write(text.Bytes);
  }
  QString note;
  QString destinationPath;
  int error = 0;
  bool saved = false;
  if (destination.isEmpty()) {
    note = QStringLiteral("The source or destination location could not be found.");
  } else {
    // A link at the destination is written through to its target.
    destinationPath = ResolveSaveDestination(destination);
    // An unresolved destination falls back to the path as given, so the folder check and the
    // report still have a path to work with.
    if (destinationPath.isEmpty()) destinationPath = NativePath(destination);
    const bool existed = Exists(destinationPath);
    // The system's error is reported by its number; the procedure's own refusals by their text.
    const auto byNumber = [&error](int number) {
      // The empty text returned here leaves the telling to the number, which the report below
      // looks at first.
      error = number;
      return QString();
    };
    const QString changed = QStringLiteral("The destination changed during the save. The file was not replaced.");
    Files::SaveWords words;
    words.NotStaged = [&byNumber](Files::StagedWriter::Failure failure, int number) {
      // Only a failure to create the staging file is told by its number; the other staging
      // failures get the volume text.
      if (failure == Files::StagedWriter::Failure::Create) return byNumber(number);
      return Files::NoStagingFileOnVolume();
    };
    words.NotWritten = byNumber;
    words.NotFlushed = byNumber;
    words.ChangedBeforeCheck = changed;
    words.Incomplete = changed;
    words.NotVerified = changed;
    words.ChangedBeforePublish = changed;
    Files::SavePlan plan;
    // The procedure gets the destination as the caller gave it; the resolved path serves the
    // checks and the report here.
    plan.Destination = destination;
    // The content is captured by reference, as are the locals in the other callbacks, so none of
    // them may be called after this block has ended.
    plan.Produce = [&content](Files::StagedWriter& writer) { return writer.Append(content); };
    plan.Size = content.size();
    plan.Replace = existed;
    // Returning false with a refusal text stops the save before staging begins.
    plan.BeforeStaging = [&](QString& refusal) {
      if (!existed || !IsFolder(destinationPath)) return true;
      refusal = QStringLiteral("A file cannot replace a folder.");
      return false;
    };
    const Files::SaveOutcome outcome = Files::RunSave(plan, words);
    saved = outcome.Saved;
    note = outcome.Error;
    // What raised is told with its error number, 0 for none.
    if (outcome.Raised != Files::SaveOutcome::Raise::None)
      note += QStringLiteral(" (") + QString::number(outcome.ErrorNumber) + QLatin1Char(')');
  }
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
