// A text-recovery record file's bytes: a record taken as valid holds a text whose bytes match
// its length and digest and encode back to its canonical Base64; anything else is refused with
// the reader's message, never taken in part.
#include "FuzzSupport.h"

#include "core/Base64.h"
#include "core/RuntimeException.h"
#include "files/stage/PlatformSHA256.h"
#include "text/recovery/TextRecoveryIO.h"

namespace {

constexpr const char* kName = "recovery";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  // The record's own ID when it names one, so the checks after the ID's are reached.
  QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
  const qsizetype at = bytes.indexOf("\"ID\":\"");
  if (at >= 0) id = QString::fromUtf8(bytes.mid(at + 6, 32));
  Dictionary record;
  try {
    record = TextRecoveryIO::RecordFromBytes(bytes, id);
  } catch (const RuntimeException& e) {
    FUZZ_CHECK(!e.Message().isEmpty(), kName, QStringLiteral("a refusal without a message"));
    return 0;
  }
  const QByteArray text = record.Value(QStringLiteral("DecodedText")).toString().toUtf8();
  FUZZ_CHECK(double(text.size()) == record.Value(QStringLiteral("TextBytes")).toDouble(), kName,
             QStringLiteral("the text's length differs from the record's"));
  FUZZ_CHECK(PlatformSHA256::HexOf(text) == record.Value(QStringLiteral("TextSHA256")).toString(), kName,
             QStringLiteral("the text's digest differs from the record's"));
  QByteArray base64;
  Base64::Append(base64, text);
  FUZZ_CHECK(base64 == record.Value(QStringLiteral("Text")).toByteArray(), kName,
             QStringLiteral("the text does not encode back to the record's"));
  return 0;
}
