/*
 * Reads property-list bytes into a value tree, writes one back, and moves single values between
 * kinds by way of their text. Parse tells the binary form by its leading magic and takes
 * everything else as XML; the preferenceForms flag it reports is what a caller hands back to
 * Encode, so that a file is written in the dialect it was read in. ConvertValue builds collections
 * directly, but sends scalars through ConversionText and then through the same readers that take
 * typed text, so a conversion accepts what typing accepts.
 */
#include "dataeditor/plist/PropertyListDocumentBRV.h"

#include <QDateTime>
#include <QTimeZone>

#include <charconv>
#include <cmath>

#include "core/ExtensionDate.h"
#include "core/NumericText.h"
#include "core/plist/PlistCodec.h"

namespace PropertyListDocumentBRV {

namespace {

const QString kArray = QStringLiteral("Array");
const QString kDictionary = QStringLiteral("Dictionary");
const QString kBoolean = QStringLiteral("Boolean");
const QString kData = QStringLiteral("Data");
const QString kDate = QStringLiteral("Date");
const QString kNumber = QStringLiteral("Number");
const QString kString = QStringLiteral("String");

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Seconds from the start of 2001, the scale on which date values are kept. The division is done in
// floating point so that milliseconds survive: 1500 ms after that instant gives 1.5.
double AbsoluteTimeOf(const QDateTime& date) {
  return double(date.toMSecsSinceEpoch()) / 1000.0 - double(PlistCodec::kEpoch2001FromUnix);
}

// Reads hex digits, with or without enclosing angle brackets and with blanks anywhere between
// them: "<0A ff>" gives the two bytes 0A and FF. Empty text gives an empty Data value, not null.
PlistRef DataFromText(const QString& source) {
  QString text = source.trimmed();
  if (text.size() >= 2 && text.startsWith(u'<') && text.endsWith(u'>')) text = text.mid(1, text.size() - 2);
  QByteArray hex;
  hex.reserve(text.size());
  for (const QChar c : text) {
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
    const bool isHex = IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    // QByteArray::fromHex skips characters that are not hex digits, so without this check a
    // mistyped letter would quietly yield different bytes.
    if (!isHex) return {};
    hex.append(char(c.unicode()));
  }
  if (hex.size() % 2 != 0) return {};
  return PlistObject::NewData(QByteArray::fromHex(hex));
}

// The text a scalar is converted through. It departs from ValueText for Boolean and Data, for
// which that function gives an empty string. The value must not be null.
QString ConversionText(const PlistRef& value) {
  switch (value->GetType()) {
    case PlistObject::Type::Boolean:
      return value->BooleanValue() ? QStringLiteral("true") : QStringLiteral("false");
    case PlistObject::Type::Data:
      return QString::fromLatin1(value->Bytes().toHex().toUpper());
    default:
      return ValueText(value);
  }
}

}  // namespace

const QStringList& KindNames() {
  static const QStringList names{kArray, kDictionary, kBoolean, kData, kDate, kNumber, kString};
  return names;
}

PlistRef Parse(const QByteArray& bytes, bool* preferenceForms, bool* tooDeep) {
  if (preferenceForms) *preferenceForms = false;
  if (tooDeep) *tooDeep = false;
  if (bytes.isEmpty()) return {};
  if (bytes.startsWith(PlistCodec::kBinaryMagic)) {
    PlistCodec::ReadFailure failure = PlistCodec::ReadFailure::None;
    PlistRef root = PlistCodec::ReadBinary(bytes, &failure);
    if (tooDeep) *tooDeep = failure == PlistCodec::ReadFailure::TooDeep;
    return root;
  }
  PlistCodec::XMLReading reading;
  PlistRef root = PlistCodec::ReadXML(bytes, PlistCodec::Dialect::Standard, &reading);
  if (tooDeep) *tooDeep = reading.failure == PlistCodec::ReadFailure::TooDeep;
  // A second reading is made only when the first one met the preference forms. Should it fail, the
  // standard reading still stands and preferenceForms stays false.
  if (!root || !reading.preferenceForms) return root;
  // Written in the preference files' forms: read as one, milliseconds and all, where it is one.
  if (PlistRef preference = PlistCodec::ReadXML(bytes, PlistCodec::Dialect::Preferences, nullptr)) {
    if (preferenceForms) *preferenceForms = true;
    return preference;
  }
  return root;
}

// The dialect matters to XML alone; the binary writer is not given it. A null value is refused
// before either writer runs.
bool Encode(const PlistRef& value, bool binary, QByteArray& bytes, bool preferenceForms) {
  bytes.clear();
  if (!value) return false;
  const PlistCodec::Dialect dialect = preferenceForms ? PlistCodec::Dialect::Preferences : PlistCodec::Dialect::Standard;
  const bool ok = binary ? PlistCodec::WriteBinary(value, bytes) : PlistCodec::WriteXML(value, bytes, dialect);
  // A writer may fail after it has put out some bytes, and the caller must not see a partial file.
  if (!ok) bytes.clear();
  return ok;
}

PlistRef NewValue(const QString& kindName) {
  if (kindName == kArray) return PlistObject::NewArray();
  if (kindName == kDictionary) return PlistObject::NewDictionary();
  if (kindName == kBoolean) return PlistObject::NewBoolean(false);
  if (kindName == kData) return PlistObject::NewData(QByteArray());
  // A new date starts at the current moment, while the other kinds start empty, false or zero.
  if (kindName == kDate) return PlistObject::NewDate(AbsoluteTimeOf(QDateTime::currentDateTimeUtc()));
  if (kindName == kNumber) return PlistObject::NewInteger(0);
  if (kindName == kString) return PlistObject::NewString(QString());
  return {};
}

QString Kind(const PlistRef& value) {
  // Null counts as a String here, so code that must tell a missing value from a text has to test
  // for null first, as ConvertValue does.
  if (!value) return kString;
  switch (value->GetType()) {
    case PlistObject::Type::Array: return kArray;
    case PlistObject::Type::Dictionary: return kDictionary;
    case PlistObject::Type::Boolean: return kBoolean;
    case PlistObject::Type::Data: return kData;
    case PlistObject::Type::Date: return kDate;
    case PlistObject::Type::Number: return kNumber;
    case PlistObject::Type::String: return kString;
    case PlistObject::Type::Uid: return QStringLiteral("UID");
  }
  return kString;
}

// Gives an integer or a real, depending on how NumericText classifies the trimmed text. Null
// covers both text that is no number and a number out of range; NumberRefusal tells the two apart.
PlistRef ParseNumber(const QString& source) {
  const QString text = source.trimmed();
  bool integer = false;
  if (!NumericText::IsNumeric(text, integer)) return {};
  const QByteArray latin = text.toLatin1();
  if (integer) {
    // Read, then check that the decimal form of what was read is the canonical text.
    QByteArray canonical = latin;
    // The sign and the leading zeros are taken off so that the comparison below is fair: "+007"
    // becomes "7" and "-0" becomes "0". The plus must go in any case, as from_chars does not
    // accept one.
    const bool negative = canonical.startsWith('-');
    if (negative || canonical.startsWith('+')) canonical.remove(0, 1);
    while (canonical.size() > 1 && canonical.startsWith('0')) canonical.remove(0, 1);
    if (negative && canonical != "0") canonical.prepend('-');
    qint64 number = 0;
    const auto result = std::from_chars(canonical.constData(), canonical.constData() + canonical.size(), number);
    // from_chars reports 9223372036854775808 as out of range, but it also stops without an error
    // at the first character it cannot use. Comparing the printed number with the whole text
    // catches such a remainder.
    if (result.ec != std::errc() || QByteArray::number(number) != canonical) return {};
    return PlistObject::NewInteger(number);
  }
  bool ok = false;
  const double real = PlistCodec::CLocaleDouble(latin.constData(), size_t(latin.size()), ok);
  if (!ok || std::isinf(real) || std::isnan(real)) return {};
  return PlistObject::NewReal(real);
}

QString NumberRefusal(const QString& source) {
  const QString text = source.trimmed();
  bool integer = false;
  // Silent both for text that is not numeric and for a number that ParseNumber accepts, so a
  // non-empty answer always means a number out of range.
  if (!NumericText::IsNumeric(text, integer) || ParseNumber(text)) return QString();
  if (integer)
    return QStringLiteral("The number ") + text +
           QStringLiteral(" does not fit: a whole number goes from -9223372036854775808 to 9223372036854775807.");
  return QStringLiteral("The number ") + text + QStringLiteral(" does not fit: it is too large for a real number.");
}

QString DateRefusal(const QString& text) {
  return QStringLiteral("\u201C") + text +
         QStringLiteral("\u201D is not a date the editor reads. Type a time stamp such as 2024-01-01T09:30:00Z, "
                        "one with an offset such as 2024-01-01T09:30:00+02:00, or a local date such as "
                        "2024-01-01 09:30:00.");
}

// The text is passed on untrimmed; ConvertValue trims it before calling.
PlistRef DateFromTimeStamp(const QString& text) {
  const QDateTime date = ExtensionDate::ParseTimeStampBRV(text);
  if (!date.isValid()) return {};
  return PlistObject::NewDate(AbsoluteTimeOf(date));
}

QString DateText(double absoluteTime) {
  // The bound comes before the cast below, because converting a double outside the range of qint64
  // is undefined. Infinities and NaN are turned away for the same reason.
  if (!std::isfinite(absoluteTime) || std::fabs(absoluteTime) > 1e15) return QString();
  // Rounds down, not toward zero, so that times before 2001 fall in the right second: -0.5 becomes
  // -1, where a plain cast would give 0, a second too late.
  const qint64 seconds = qint64(std::floor(absoluteTime)) + PlistCodec::kEpoch2001FromUnix;
  const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
  if (!utc.isValid()) return QString();
  const QDateTime local = utc.toLocalTime();
  const int year = local.date().year();
  // Local time is used only if its year has one to four digits and its offset is a whole number of
  // minutes; otherwise the same instant is written in UTC.
  const bool readable = local.isValid() && year >= 1 && year <= 9999 && local.offsetFromUtc() % 60 == 0;
  return ExtensionDate::ISO8601TimeStampBRV(readable ? local : utc);
}

QString ValueText(const PlistRef& value) {
  if (!value) return QString();
  switch (value->GetType()) {
    case PlistObject::Type::String:
      return value->Text();
    case PlistObject::Type::Number:
      if (value->IsReal()) return PlistCodec::RealText(value->RealValue());
      if (value->IsUnsigned()) return QString::number(value->UnsignedValue());
      return QString::number(value->IntegerValue());
    case PlistObject::Type::Date:
      return DateText(value->AbsoluteTime());
    case PlistObject::Type::Uid:
      return QString::number(value->UidValue());
    default:
      return QString();
  }
}

bool ConversionDropsContent(const PlistRef& value, const QString& kindName) {
  return value && value->GetType() == PlistObject::Type::Dictionary && value->Count() > 0 && kindName == kArray;
}

// A value already of the target kind comes back as the same reference, not a copy. Collection
// targets are handled first because they accept any value; the scalar targets after them can
// refuse with null.
PlistRef ConvertValue(const PlistRef& value, const QString& target) {
  if (!value) return {};
  if (Kind(value) == target) return value;
  if (target == kArray) {
    PlistRef array = PlistObject::NewArray();
    if (value->GetType() == PlistObject::Type::Dictionary) {
      for (qsizetype i = 0; i < value->Count(); ++i) array->Append(value->ValueAt(i));
    } else {
      array->Append(value);
    }
    return array;
  }
  if (target == kDictionary) {
    PlistRef dictionary = PlistObject::NewDictionary();
    if (value->GetType() == PlistObject::Type::Array) {
      for (qsizetype i = 0; i < value->Count(); ++i) {
        // Numbering from zero keeps the keys distinct: three items become "Key 0", "Key 1" and
        // "Key 2".
        dictionary->Set(QStringLiteral("Key ") + QString::number(i), value->At(i));
      }
    } else {
      dictionary->Set(QStringLiteral("key"), value);
    }
    return dictionary;
  }
  // Collections never become scalars, and an object reference never becomes text.
  if (value->IsCollection() || value->GetType() == PlistObject::Type::Uid) return {};
  const QString text = ConversionText(value);
  if (target == kString) return PlistObject::NewString(text);
  if (target == kBoolean) {
    // The words are tried before numbers, in any letter case. Other text must read as a number,
    // where zero is false and anything else true: "No" and "0" give false, "2.5" gives true, and
    // "maybe" gives null.
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("yes")) return PlistObject::NewBoolean(true);
    if (word == QLatin1String("false") || word == QLatin1String("no")) return PlistObject::NewBoolean(false);
    const PlistRef number = ParseNumber(text);
    if (!number) return {};
    return PlistObject::NewBoolean(number->NumericValue() != 0);
  }
  if (target == kNumber) {
    // Taken from the value itself, since its conversion text, "true" or "false", is no number.
    if (value->GetType() == PlistObject::Type::Boolean) return PlistObject::NewInteger(value->BooleanValue() ? 1 : 0);
    return ParseNumber(text);
  }
  if (target == kDate) return DateFromTimeStamp(text.trimmed());
  // The text is read as hex digits, not as characters: the number 1234 becomes the two bytes 12
  // and 34, and 123 is refused for its odd digit.
  if (target == kData) return DataFromText(text);
  return {};
}

}  // namespace PropertyListDocumentBRV
