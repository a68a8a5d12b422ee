/*
 * Judges whether a parsed record has exactly the expected fields with acceptable values, and
 * writes single values as JSON text. Both halves go by a value's stored type, so nothing is
 * accepted merely because it could be converted. ValidFields settles presence and types first,
 * then ranges and the rules between fields; it neither decodes the text nor compares it with its
 * recorded size and hash.
 */
#include "text/recovery/TextRecoveryRecordText.h"

#include <cmath>

#include "text/TextEncodingRegistry.h"
#include "text/recovery/TextRecoveryIO.h"

namespace TextRecoveryIO::RecordText {

namespace {

int TypeOf(const QVariant& value) { return value.metaType().id(); }

const QStringList& StringKeys() {
  static const QStringList keys = {"Format", "ID", "Revision", "Title", "SourcePath", "LoadedSignature",
                                   "LineEnding", "Text", "TextSHA256"};
  return keys;
}

const QStringList& NumberKeys() {
  static const QStringList keys = {"Version", "When", "Encoding", "TextBytes"};
  return keys;
}

// The finite test is needed because infinity equals its own floor.
bool Integral(double value) { return std::isfinite(value) && std::floor(value) == value; }

}  // namespace

// Text held as raw UTF-8 bytes counts as a string too; Utf8Of then hands those bytes on
// unconverted.
bool IsString(const QVariant& value) {
  const int type = TypeOf(value);
  return type == QMetaType::QString || type == QMetaType::QByteArray;
}

QByteArray Utf8Of(const QVariant& value) {
  if (TypeOf(value) == QMetaType::QByteArray) return value.toByteArray();
  return value.toString().toUtf8();
}

// Booleans are left out, so true cannot pass for the number 1.
bool IsNumber(const QVariant& value) {
  switch (TypeOf(value)) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

bool IsBoolean(const QVariant& value) { return TypeOf(value) == QMetaType::Bool; }

bool ValidFields(const Dictionary& record, const QString& id) {
  // Nine string keys, four number keys and "BOM" make 14. With each of them required below, the
  // exact count also rules out extra keys.
  if (record.Count() != 14) return false;
  for (const QString& key : StringKeys())
    if (!record.HasKey(key) || !IsString(record.Value(key))) return false;
  for (const QString& key : NumberKeys())
    if (!record.HasKey(key) || !IsNumber(record.Value(key))) return false;
  if (!record.HasKey(QStringLiteral("BOM")) || !IsBoolean(record.Value(QStringLiteral("BOM")))) return false;

  // These conversions rely on the type checks above: a missing or mistyped value would otherwise
  // read as an empty string or 0.
  auto text = [&](const char* key) { return record.Value(QString::fromLatin1(key)).toString(); };
  auto number = [&](const char* key) { return record.Value(QString::fromLatin1(key)).toDouble(); };

  if (text("Format") != QLatin1String(kFormat)) return false;
  if (number("Version") != 1.0) return false;
  if (text("ID") != id || !IsHex(id, 32)) return false;
  const QString revision = text("Revision");
  if (revision.isEmpty() || revision.size() > 200) return false;
  if (text("Title").toUtf8().size() > 4096) return false;
  const double when = number("When");
  // NaN makes both comparisons false, so it has to be caught by the finite test.
  if (!std::isfinite(when) || when < 0 || when > 32503680000.0) return false;
  const double encoding = number("Encoding");
  // Every code is far inside the range where doubles hold integers exactly; beyond it the
  // conversion below would not be defined.
  if (!Integral(encoding) || std::fabs(encoding) > 9007199254740992.0) return false;
  const QString source = text("SourcePath");
  if (source.toUtf8().size() > 32768 || source.contains(QChar(0))) return false;
  if (!source.isEmpty() && !source.startsWith(QLatin1Char('/'))) return false;
  const QString signature = text("LoadedSignature");
  // The three checks tie signature to path: with a path, 64 hex digits are required; without one,
  // the signature must be empty. Lower-case digits are accepted through toUpper.
  if (!signature.isEmpty() && !IsHex(signature.toUpper(), 64)) return false;
  if (!source.isEmpty() && !IsHex(signature.toUpper(), 64)) return false;
  if (source.isEmpty() && !signature.isEmpty()) return false;
  const QString lineEnding = text("LineEnding");
  if (lineEnding != QLatin1String("LF") && lineEnding != QLatin1String("CRLF") &&
      lineEnding != QLatin1String("CR"))
    return false;
  const qint64 code = qint64(encoding);
  const bool unicode = code == TextEncodingRegistry::kCodeUTF8 || code == TextEncodingRegistry::kCodeUTF16LE ||
                       code == TextEncodingRegistry::kCodeUTF16BE;
  if (!unicode && code != TextEncodingRegistry::kCodeWindows1252 && code != TextEncodingRegistry::kCodeMacRoman)
    return false;
  // A byte-order mark is accepted only with the three Unicode encodings.
  if (record.Value(QStringLiteral("BOM")).toBool() && !unicode) return false;
  const double textBytes = number("TextBytes");
  if (!Integral(textBytes) || textBytes < 0 || textBytes > double(kTextLimit)) return false;
  // The limit applies to the encoded text as stored, before any decoding.
  return Utf8Of(record.Value(QStringLiteral("Text"))).size() <= kBase64Limit;
}

void AppendJSONValue(QByteArray& out, const QVariant& value) {
  switch (TypeOf(value)) {
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QByteArray utf8 = Utf8Of(value);
      out.reserve(out.size() + utf8.size() + 2);
      out.append('"');
      static const char kHex[] = "0123456789abcdef";
      for (const char c : utf8) {
        // Unsigned, so that bytes of multi-byte UTF-8 characters, negative where char is signed,
        // are not taken for control characters and pass through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
          out.append('\\').append(c);
        } else if (u < 0x20) {
          out.append("\\u00").append(kHex[u >> 4]).append(kHex[u & 15]);
        } else {
          out.append(c);
        }
      }
      out.append('"');
      return;
    }
    case QMetaType::Bool:
      out.append(value.toBool() ? "true" : "false");
      return;
    case QMetaType::Int:
    case QMetaType::LongLong:
      out.append(QByteArray::number(value.toLongLong()));
      return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      out.append(QByteArray::number(value.toULongLong()));
      return;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = value.toDouble();
      // JSON has no infinity or NaN, so these leave the switch and become null.
      if (!std::isfinite(number)) break;
      // Whole numbers are written without fraction or exponent, 3.0 as 3; others get 17
      // significant digits, enough to read back the same double.
      if (Integral(number) && std::fabs(number) < 9007199254740992.0)
        out.append(QByteArray::number(qint64(number)));
      else
        out.append(QByteArray::number(number, 'g', 17));
      return;
    }
    default:
      break;
  }
  out.append("null");
}

}  // namespace TextRecoveryIO::RecordText
