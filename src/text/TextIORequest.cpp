/*
 * Builds the follow-up request of a two-step read or save from the first step's request and its
 * answer.
 */
#include "text/TextIORequest.h"

namespace TextIO {

Decode MakeDecode(const Open& read, const ReadResult& result, qint64 encodingCode) {
  Decode decode;
  decode.File = read.File;
  decode.Serial = read.Serial;
  decode.Raw = result.Raw;
  decode.Signature = result.Signature;
  decode.Identity = result.Identity;
  decode.EncodingCode = encodingCode;
  return decode;
}

Write MakeWrite(const PrepareSave& prepare, const PrepareSaveResult& prepared) {
  Write write;
  // Copies the whole prepare request through its base, so a field added there reaches the write
  // too.
  static_cast<PrepareSave&>(write) = prepare;
  write.Output = prepared.Output;
  write.OutputSignature = prepared.OutputSignature;
  write.Before = prepared.Before;
  return write;
}

}  // namespace TextIO
