#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

#include "files/FileSnapshot.h"

namespace Files {

// A save's destination as it is measured before the write or checked again after it: one look
// at the item, one hash of its bytes when the look lets them be read, and a look once the hash
// is done. Each caller judges the looks with its own words. Any thread; no state.
struct Measurement {
  // The look before a byte is read.
  FileSnapshot Before;
  // Whether the bytes were read (the judge let them be).
  bool Hashed = false;
  // The hex of the bytes; empty when they were not read or the read was cancelled.
  QString Hex;
  // The item as it stood while it was hashed, where that proves its bytes (Signature::Seen).
  FileSnapshot Seen;
  // The look once the hash is done; taken only when the bytes were read.
  FileSnapshot After;
};

struct MeasureSteps {
  bool FollowLinks = true;
  std::function<bool()> Cancelled;
  qint64 Chunk = 1 << 20;
  FileSnapshot::SignatureKind Kind = FileSnapshot::SignatureKind::SHA256;
  // The caller's words for a failed read (see FileSnapshot::SignatureHex).
  FileSnapshot::SignatureMessages Messages;
  // Judges the first look before a byte is read: true reads the bytes, false takes the item as
  // it stands (nothing there, a folder); raises to refuse it with the caller's message.
  std::function<bool(const FileSnapshot& look)> Admit;
};

// Raises IOException with the caller's words when the bytes cannot be read.
Measurement Measure(const QString& path, const MeasureSteps& steps);

}  // namespace Files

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
// Hashes file once (see Signature) and takes the look that goes with the hash, once what a save
// cut short left beside it is settled. Raises IOException as Signature does.
Measured Measure(const QString& file, const std::function<bool()>& cancelled);
// As Measure, leaving whatever stands beside the file alone: the second measure of a save.
Measured MeasureAgain(const QString& file, const std::function<bool()>& cancelled);

}  // namespace FileBytesIO
