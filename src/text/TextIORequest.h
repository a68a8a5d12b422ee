#pragma once

#include "files/FileSnapshot.h"
#include "text/TextCancelToken.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextIOResult.h"
#include "text/TextIOSteps.h"
#include "text/TextSaveHold.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// The file steps of the plain-text editor: one struct per step, each holding what the step reads
// and naming its result type. A file item is an absolute path; the empty text means none.
namespace TextIO {

// OPEN: reads the file and decodes it, detecting the encoding.
struct Open {
  QString File;
  qint64 Serial = 0;  // the editor's text serial; no step reads it
  using Result = OpenResult;
};

// DECODE after a read that asked for an encoding: "File" and "Serial" of that read, "Raw",
// "Signature" and "Identity" of its result, and the chosen code; without one the bytes are
// guessed as OPEN does (never taken for code 0, Mac Roman).
struct Decode : Open {
  QByteArray Raw;
  QString Signature;
  QString Identity;
  std::optional<qint64> EncodingCode;
  using Result = DecodeResult;
};

// PREPARE_SAVE: encodes the text and measures the target.
struct PrepareSave {
  QString File;
  std::optional<QString> CurrentFile;  // the document's own file, when it has one
  QString Text;
  qint64 Serial = 0;
  QString LineEnding;
  qint64 EncodingCode = TextEncodingRegistry::kCodeUTF8;
  bool BOM = false;
  QString LoadedSignature;
  // The destination was picked in the save dialog (Save As), so an existing file there is
  // replaced only after a question, the document's own file included.
  bool Chosen = false;
  // Released once text recovery holds this text; the write waits for it before its first byte.
  // None: nothing to wait for.
  TextSaveHoldRef Hold;
  using Result = PrepareSaveResult;
};

// WRITE after PREPARE_SAVE: every field of the prepare request, then what its result measured.
struct Write : PrepareSave {
  QByteArray Output;
  QString OutputSignature;
  // The destination as PREPARE_SAVE measured it; settled, a destination still in its state is
  // not hashed again.
  FileBytesIO::Measured Before;
  using Result = WriteResult;
};

// The DECODE of what read (an OPEN or a DECODE) answered, with the chosen code.
Decode MakeDecode(const Open& read, const ReadResult& result, qint64 encodingCode);
// The WRITE of what PREPARE_SAVE answered.
Write MakeWrite(const PrepareSave& prepare, const PrepareSaveResult& prepared);

}  // namespace TextIO

// One file step as the editor hands it to a worker: the step and the editor's bookkeeping
// around it, set for every start.
struct TextIORequest {
  TextIO::Operation Step;
  qint64 Generation = 0;
  TextIOCancelTokenRef Token;  // null counts as cancelled
};
