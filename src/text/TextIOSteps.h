#pragma once

#include <variant>

// The text editor's file steps and their answers by name only: a header that passes them on
// need not carry what they hold (the file's snapshots among it). TextIORequest.h and
// TextIOResult.h define them.
namespace TextIO {

struct Open;
struct Decode;
struct PrepareSave;
struct Write;

struct Outcome;
struct ReadResult;
struct OpenResult;
struct DecodeResult;
struct PrepareSaveResult;
struct WriteResult;

using Operation = std::variant<Open, Decode, PrepareSave, Write>;
// The answer to an Operation: the alternative of the same place, Step::Result.
using Reply = std::variant<OpenResult, DecodeResult, PrepareSaveResult, WriteResult>;

}  // namespace TextIO

struct TextIORequest;
