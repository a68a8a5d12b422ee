/*
 * Maps between the encoding enum and the stored numeric codes with plain switches, so for a known
 * code CodeOf undoes EncodingForCode. An unknown code gives no encoding, and the caller decides
 * what follows: DecodeRaw goes on to detection, EncodeForSave takes UTF-8. Another encoding needs
 * a case in both directions and in DisplayName.
 */
#include "text/TextEncodingRegistry.h"

namespace TextEncodingRegistry {

std::optional<TextEncoding> EncodingForCode(qint64 code) {
  switch (code) {
    case kCodeUTF8: return TextEncoding::UTF8;
    case kCodeUTF16LE: return TextEncoding::UTF16LE;
    case kCodeUTF16BE: return TextEncoding::UTF16BE;
    case kCodeWindows1252: return TextEncoding::Windows1252;
    case kCodeMacRoman: return TextEncoding::MacRoman;
    default: return std::nullopt;
  }
}

std::optional<TextEncoding> EncodingForCode(const std::optional<qint64>& code) {
  if (!code) return std::nullopt;
  return EncodingForCode(*code);
}

qint64 CodeOf(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::UTF8: return kCodeUTF8;
    case TextEncoding::UTF16LE: return kCodeUTF16LE;
    case TextEncoding::UTF16BE: return kCodeUTF16BE;
    case TextEncoding::Windows1252: return kCodeWindows1252;
    case TextEncoding::MacRoman: return kCodeMacRoman;
  }
  // Reached only by a value outside the enumerators, which a cast can make; running off the end
  // would be undefined.
  return kCodeUTF8;
}

QString DisplayName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::UTF8: return QStringLiteral("UTF-8");
    case TextEncoding::UTF16LE: return QStringLiteral("UTF-16 LE");
    case TextEncoding::UTF16BE: return QStringLiteral("UTF-16 BE");
    case TextEncoding::Windows1252: return QStringLiteral("Windows (Latin 1)");
    case TextEncoding::MacRoman: return QStringLiteral("Mac Roman");
  }
  return QStringLiteral("UTF-8");
}

}  // namespace TextEncodingRegistry
