#pragma once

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
