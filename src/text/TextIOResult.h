#pragma once

#include "files/FileBytesIO.h"
#include "files/FileSnapshot.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextIOSteps.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// What each file step answers: one struct per step, each with the frame every answer carries.
namespace TextIO {

// The frame: the generation of the request, whether its token was found cancelled once the
// step ended, and the failure. An Error that is present but empty is a failure without a message.
struct Outcome {
  qint64 Generation = 0;
  bool Cancelled = false;
  std::optional<QString> Error;
};

// What a read answers, OPEN's and DECODE's alike: the bytes and the file's marks always (for a
// later DECODE), then the text, or NeedEncoding when no encoding settles the bytes. The text
// fields are the defaults until the bytes were decoded.
struct ReadResult : Outcome {
  QByteArray Raw;
  QString Identity;
  QString Signature;
  bool NeedEncoding = false;
  QString Text;
  QString LineEnding = QStringLiteral("\n");
  // The bytes hold more than one kind of line break; a save writes LineEnding throughout.
  bool MixedLineEndings = false;
  qint64 EncodingCode = TextEncodingRegistry::kCodeUTF8;
  bool BOM = false;
  bool Binary = false;
};

struct OpenResult : ReadResult {};
struct DecodeResult : ReadResult {};

// PREPARE_SAVE: the exact bytes to write and the target as they were measured, once the text
// could be encoded. Before is the target as it stood while it was hashed (a missing one for a
// new file), settled when that state proves its bytes.
struct PrepareSaveResult : Outcome {
  QByteArray Output;
  QString OutputSignature;
  FileBytesIO::Measured Before;
  bool Conflict = false;
  bool ReplaceTarget = false;
};

struct WriteResult : Outcome {
  bool Saved = false;
};

}  // namespace TextIO
