/*
 * Takes one hash of a file between two looks at it, and turns the outcome into the signature text
 * or the Measured value that saves compare. Files::Measure runs the steps, while Look supplies the
 * wording, the chunk size and the test that decides whether bytes are read. Signature and
 * MeasureAgain each go through Look and tell the unread cases apart by Hashed and the first look.
 * A failed read leaves as an exception, so they never see a half-filled result.
 */
#include "files/FileMeasure.h"

#include <cerrno>

#include "core/IOException.h"
#include "files/FileBytesIOSizes.h"
#include "files/FolderItemExtension.h"
#include "files/PosixFile.h"
#include "platform/PlatformSHA256.h"

namespace Files {

Measurement Measure(const QString& path, const MeasureSteps& steps) {
  Measurement measured;
  measured.Before = FileSnapshot::Of(path, steps.FollowLinks);
  // Returning here leaves Hashed false, which is how callers know that Before alone describes the
  // item.
  if (steps.Admit && !steps.Admit(measured.Before)) return measured;
  measured.Hex = FileSnapshot::SignatureHex(path, steps.FollowLinks, steps.Cancelled, steps.Messages, steps.Chunk,
                                            &measured.Seen, steps.Kind);
  // Also reached after a cancelled read, since SignatureHex then returns an empty text instead of
  // raising: Hashed with an empty Hex means cancelled.
  measured.Hashed = true;
  measured.After = FileSnapshot::Of(path, steps.FollowLinks);
  return measured;
}

}  // namespace Files

namespace {

// The file's bytes read once, as the byte and text saves measure it: nothing there (a missing
// item or folder on the way) and a folder are not read; any other failed look raises.
Files::Measurement Look(const QString& file, const std::function<bool()>& cancelled) {
  Files::MeasureSteps steps;
  steps.Cancelled = cancelled;
  steps.Chunk = FileBytesIO::kChunkSize;
  steps.Messages = {FileBytesIO::CannotOpen, FileBytesIO::NotARegularFile(), FileBytesIO::NotVerifiedCompletely(),
                    FileBytesIO::ChangedWhileVerified(), QStringLiteral("The file signature could not be verified.")};
  steps.Admit = [](const Files::FileSnapshot& look) {
    if (!look.Exists()) {
      const int error = look.Error();
      if (error == ENOENT || error == ENOTDIR) return false;
      throw IOException(FileBytesIO::CannotOpen(error), error);
    }
    // A FIFO or device passes this test too; the signature read then refuses it with the
    // NotARegularFile text.
    return !look.IsFolder();
  };
  return Files::Measure(file, steps);
}

}  // namespace

namespace FileBytesIO {

QString CannotOpen(int error) {
  return QStringLiteral("The file could not be opened. ") + PosixFile::ErrorText(error) + QLatin1Char('.');
}

QString NotVerifiedCompletely() {
  return QStringLiteral("The current file could not be verified completely. Save As to preserve your edits.");
}

QString ChangedWhileVerified() { return QStringLiteral("The file changed while it was being verified. Try saving again."); }

QString NotARegularFile() { return QStringLiteral("This item is not a regular file and cannot be read."); }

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
  // Folders must be settled before the hash comparison, because HoldsBytes is false for a folder
  // and two folders would count as different.
  if (File.IsFolder() || other.File.IsFolder()) return File.IsFolder() && other.File.IsFolder();
  return other.HoldsBytes(File.Hex());
}

bool Measured::HoldsBytes(const QString& signature) const {
  return File.Exists() && !File.IsFolder() && File.Hex() == signature;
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
  // Seen is missing when the state cannot prove the bytes, for example with whole-second file
  // times or a mode change during the read. The later look then carries the hash, but Settled
  // stays false.
  measured.File = look.After.IsFolder() ? look.After : look.After.WithHex(look.Hex);
  return measured;
}

}  // namespace FileBytesIO
