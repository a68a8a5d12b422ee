#pragma once

#include "text/TextIORequest.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The output of one file step. The frame fields are always set; a step field is an optional that
// is empty when the step did not write that key.
struct TextIOResult {
  TextIOKind Kind = TextIOKind::OPEN;
  qint64 Generation = 0;
  std::shared_ptr<const TextIORequest> Request;
  bool Cancelled = false;

  std::optional<QString> Error;
  std::optional<QByteArray> Raw;
  std::optional<QString> Identity;
  std::optional<QString> Signature;
  std::optional<QString> Text;
  std::optional<QString> LineEnding;
  std::optional<qint64> EncodingCode;
  std::optional<bool> BOM;
  std::optional<bool> Binary;
  std::optional<bool> NeedEncoding;
  std::optional<QByteArray> Output;
  std::optional<QString> SignatureBefore;
  std::optional<QString> IdentityBefore;
  std::optional<QString> OutputSignature;
  std::optional<Files::FileSnapshot> Baseline;
  std::optional<bool> Conflict;
  std::optional<bool> ReplaceTarget;
  std::optional<bool> Saved;
};
