#pragma once

#include "files/FileSnapshot.h"
#include "text/TextCancelToken.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct TextIOResult;

// The operations of the file steps.
enum class TextIOKind { OPEN, DECODE, PREPARE_SAVE, WRITE };

// The input of one file step. Fields carry the keys of the request; an optional that is empty is
// a key that is absent. A file item is an absolute path; the empty text means none.
struct TextIORequest {
  TextIOKind Kind = TextIOKind::OPEN;
  qint64 Generation = 0;
  TextIOCancelTokenRef Token;  // null counts as cancelled
  QString File;
  std::optional<qint64> Serial;
  std::optional<QString> CurrentFile;
  std::optional<QString> Text;
  std::optional<QString> LineEnding;
  std::optional<qint64> EncodingCode;
  std::optional<bool> BOM;
  std::optional<QString> LoadedSignature;
  // PREPARE_SAVE: the destination was picked in the save dialog (Save As), so an existing file
  // there is replaced only after a question, the document's own file included.
  std::optional<bool> Chosen;
  std::optional<QByteArray> Raw;
  std::optional<QString> Signature;
  std::optional<QString> Identity;
  std::optional<QByteArray> Output;
  std::optional<QString> OutputSignature;
  std::optional<QString> SignatureBefore;
  std::optional<QString> IdentityBefore;
  // WRITE: the destination as it stood when SignatureBefore was taken, when that state proves
  // its bytes; a destination still in it is not hashed again.
  std::optional<Files::FileSnapshot> Baseline;

  // DECODE after an OPEN that asked for an encoding: "File" and "Serial" of the OPEN request,
  // "Raw", "Signature" and "Identity" of its result, and the chosen code.
  static TextIORequest MakeDecode(const TextIORequest& open, const TextIOResult& openResult,
                                  qint64 encodingCode);

  // WRITE after PREPARE_SAVE: every key of the prepare request but "Token" and "Generation",
  // then the four keys of its result.
  static TextIORequest MakeWrite(const TextIORequest& prepare, const TextIOResult& prepared);
};
