#include "text/TextIORequest.h"

#include "text/TextIOResult.h"

TextIORequest TextIORequest::MakeDecode(const TextIORequest& open, const TextIOResult& openResult,
                                        qint64 encodingCode) {
  TextIORequest decode;
  decode.Kind = TextIOKind::DECODE;
  decode.File = open.File;
  decode.Serial = open.Serial;
  decode.Raw = openResult.Raw;
  decode.Signature = openResult.Signature;
  decode.Identity = openResult.Identity;
  decode.EncodingCode = encodingCode;
  return decode;
}

TextIORequest TextIORequest::MakeWrite(const TextIORequest& prepare, const TextIOResult& prepared) {
  TextIORequest write = prepare;
  write.Token.reset();
  write.Generation = 0;
  write.Kind = TextIOKind::WRITE;
  write.Output = prepared.Output;
  write.OutputSignature = prepared.OutputSignature;
  write.SignatureBefore = prepared.SignatureBefore;
  write.IdentityBefore = prepared.IdentityBefore;
  write.Baseline = prepared.Baseline;
  return write;
}
