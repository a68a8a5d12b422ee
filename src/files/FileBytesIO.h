#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

#include "files/stage/NativeOutputStageLease.h"
#include "files/FileBytesIOSizes.h"
#include "files/SaveProcedure.h"
#include "files/FileSnapshot.h"

// The byte and text saves' measures of a file, in their words: one SHA-256 of its bytes in chunks
// of FileBytesIO::kChunkSize.
namespace FileBytesIO {

// The file's words when it cannot be opened: "The file could not be opened. " and the system's.
QString CannotOpen(int error);
// What the byte saves say where a file's bytes are read to be proved (the destination hashed, the
// staging file read back): not all of them could be read; they changed meanwhile.
QString NotVerifiedCompletely();
QString ChangedWhileVerified();
// An item that is not a regular file, refused before a byte of it is read.
QString NotARegularFile();

// "missing", "folder" or the upper-case hexadecimal SHA-256 of the file's bytes; empty when
// cancelled. Raises IOException.
QString Signature(const QString& file, const std::function<bool()>& cancelled);

// The signature form of bytes in memory.
QString SignatureOf(QByteArrayView bytes);

// A file as a save measures it before writing: one hash of its bytes and the look it belongs to.
struct Measured {
  // The look with the hex of the bytes; a missing one where nothing is; a folder's look without
  // a hex; the hex empty when cancelled.
  Files::FileSnapshot File;
  // The look proves the bytes (a signature's Seen): a later look in its state stands for them.
  bool Settled = false;

  bool Exists() const { return File.Exists(); }
  // The same bytes as the two measures tell them: nothing at both, a folder at both, or files
  // whose hashes agree. The looks' states are not compared.
  bool SameBytes(const Measured& other) const;
  // A file (neither nothing nor a folder) whose hash is signature: the bytes a document last
  // loaded or saved, as it keeps them.
  bool HoldsBytes(const QString& signature) const;
  bool operator==(const Measured& other) const {
    return File.SameState(other.File) && File.Hex() == other.File.Hex() && Settled == other.Settled;
  }
};
// Hashes file once (see Signature) and takes the look that goes with the hash. Only reads: a save
// settles what a save cut short left beside the file first, as a step of its own
// (FolderItemExtension::SettleSaveLeftovers). Raises IOException as Signature does.
Measured Measure(const QString& file, const std::function<bool()>& cancelled);
// The second measure of a save, the same read as the first.
Measured MeasureAgain(const QString& file, const std::function<bool()>& cancelled);

}  // namespace FileBytesIO

// The bytes of a file, away from the main thread: reading a whole file and its identity, and the
// staged write, and the measures of a file a save takes. No state between calls; any thread. `cancelled` (when set)
// is asked between chunks.
namespace FileBytesIO {

// The whole content of file, read in chunks; empty when cancelled. limit 0 means none; a file
// over it raises limitMessage. Anything but a regular file is refused before a byte is read,
// and a short read or a length that changes meanwhile raises. A file of a kernel file system
// (see KernelFileSystem) is read to its end whatever size it reports. Raises IOException.
QByteArray ReadBytes(const QString& file, quint64 limit, const std::function<bool()>& cancelled,
                     const QString& limitMessage);

// FileSnapshot's identity of the file, links resolved; empty for none or missing.
QString Identity(const QString& file);

// One staged write of bytes over a file: Before is the destination as the caller measured it,
// OutputSignature the signature of the bytes. A settled Before that the destination still
// matches by its state is not read again.
struct WriteRequest {
  QString File;
  QByteArray Output;
  QString OutputSignature;
  Measured Before;
  std::function<bool()> Cancelled;
};

struct WriteResult {
  bool Saved = false;
  // Empty when saved, or when the write was cancelled.
  QString Error;
};

// Writes Output to a staging file beside File, proves it, checks that the destination is still
// what the caller saw, and publishes it in File's place (replacing it unless it was missing).
// Every failure leaves File as it was and comes back in Error.
void WriteBytes(const WriteRequest& request, WriteResult& result);

// Makes the lease of every later write; empty restores the writer's own (tests).
void SetOutputStageFactory(OutputStageLeaseFactory factory);

}  // namespace FileBytesIO
