/*
 * Builds property-list values of different kinds, compares them and writes them as XML. The
 * factories set the kind and the one field that belongs to it; Add and Append then fill the
 * containers. XML first walks the whole tree with HasXMLForm and starts WriteValue only if every
 * value can be written. Both walks count depth from 0 and share one limit, so they must change
 * together.
 */
#include "core/PropertyListValue.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

#include "core/NestingTooDeepException.h"
#include "core/RuntimeException.h"

namespace {

constexpr int kMaximumDepth = 512;
// Seconds from the Unix epoch to the start of 2001 in UTC, the zero point of the stored dates.
constexpr qint64 kEpoch2001 = 978307200;

// Quotes need no escape in element text, so they are put back. A literal "&quot;" in the text
// survives: its ampersand was escaped first, giving "&amp;quot;", which the replacement does not
// match.
QByteArray Escaped(const QString& text) {
  return text.toHtmlEscaped().replace(QLatin1String("&quot;"), QLatin1String("\"")).toUtf8();
}

QByteArray RealText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
  // Seventeen significant digits let a double be read back exactly; 0.1 is written as
  // 0.10000000000000001.
  return QByteArray::number(value, 'g', 17);
}

QByteArray DateText(double absoluteTime) {
  // Fractions round down to the earlier second, also before 2001: -0.5 gives 2000-12-31T23:59:59Z.
  const double seconds = std::floor(absoluteTime) + double(kEpoch2001);
  // Tested before the cast below, because converting NaN, infinity or a value outside qint64's
  // range is undefined.
  if (!std::isfinite(seconds) || std::abs(seconds) > 1e15) return QByteArray();
  const QDateTime date = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
  return date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toUtf8();
}

// Writes the value with its own indentation and a final newline, so callers add neither.
// Containers recurse one level deeper.
void WriteValue(const PropertyListValue& value, int depth, QByteArray& out) {
  if (depth > kMaximumDepth) {
    throw NestingTooDeepException(kMaximumDepth);
  }
  const QByteArray indent(depth, '\t');
  out += indent;
  switch (value.GetKind()) {
    case PropertyListValue::Kind::String:
      out += "<string>" + Escaped(value.Text()) + "</string>\n";
      break;
    case PropertyListValue::Kind::Integer:
      out += "<integer>" + QByteArray::number(value.IntegerValue()) + "</integer>\n";
      break;
    case PropertyListValue::Kind::Real:
      out += "<real>" + RealText(value.RealValue()) + "</real>\n";
      break;
    case PropertyListValue::Kind::Boolean:
      out += value.BooleanValue() ? "<true/>\n" : "<false/>\n";
      break;
    case PropertyListValue::Kind::Date:
      out += "<date>" + DateText(value.AbsoluteTime()) + "</date>\n";
      break;
    case PropertyListValue::Kind::Data: {
      const QByteArray base64 = value.Bytes().toBase64();
      out += "<data>\n";
      // 68 is a multiple of four, so no base64 group is split between lines. 100 bytes become 136
      // characters, which is two full lines.
      for (qsizetype at = 0; at < base64.size(); at += 68) {
        out += indent + base64.mid(at, 68) + "\n";
      }
      out += indent + "</data>\n";
      break;
    }
    case PropertyListValue::Kind::Dictionary:
      if (value.Count() == 0) {
        out += "<dict/>\n";
        break;
      }
      out += "<dict>\n";
      for (qsizetype i = 0; i < value.Count(); ++i) {
        // The key is indented one tab deeper than its dictionary, level with the value that
        // follows it.
        out += indent + "\t<key>" + Escaped(value.KeyAt(i)) + "</key>\n";
        WriteValue(value.ValueAt(i), depth + 1, out);
      }
      out += indent + "</dict>\n";
      break;
    case PropertyListValue::Kind::Array:
      if (value.Count() == 0) {
        out += "<array/>\n";
        break;
      }
      out += "<array>\n";
      for (qsizetype i = 0; i < value.Count(); ++i) WriteValue(value.ValueAt(i), depth + 1, out);
      out += indent + "</array>\n";
      break;
    // XML does not get here, since HasXMLForm turns these kinds away beforehand.
    default:
      throw RuntimeException(
          QStringLiteral("A %1 value has no property-list form.").arg(value.TypeDescription()));
  }
}

// Must refuse the kinds that WriteValue has no case for. A kind added to neither switch would pass
// here and then throw there.
bool HasXMLForm(const PropertyListValue& value, int depth) {
  if (depth > kMaximumDepth) return false;
  switch (value.GetKind()) {
    case PropertyListValue::Kind::None:
    case PropertyListValue::Kind::Url:
    case PropertyListValue::Kind::Uuid:
    case PropertyListValue::Kind::Uid:
      return false;
    case PropertyListValue::Kind::Dictionary:
    case PropertyListValue::Kind::Array:
      // One value without an XML form, however deep, rules out the whole tree.
      for (qsizetype i = 0; i < value.Count(); ++i) {
        if (!HasXMLForm(value.ValueAt(i), depth + 1)) return false;
      }
      return true;
    default:
      return true;
  }
}

}  // namespace

PropertyListValue PropertyListValue::String(const QString& text) {
  PropertyListValue v;
  v.mKind = Kind::String;
  v.mText = text;
  return v;
}

PropertyListValue PropertyListValue::Integer(qint64 value) {
  PropertyListValue v;
  v.mKind = Kind::Integer;
  v.mInteger = value;
  return v;
}

PropertyListValue PropertyListValue::Real(double value, bool single) {
  PropertyListValue v;
  v.mKind = Kind::Real;
  // Rounded to float precision at once, so the stored number is what a 32-bit real can hold: 0.1
  // becomes about 0.10000000149.
  v.mReal = single ? double(float(value)) : value;
  v.mSingle = single;
  return v;
}

PropertyListValue PropertyListValue::Boolean(bool value) {
  PropertyListValue v;
  v.mKind = Kind::Boolean;
  v.mBoolean = value;
  return v;
}

PropertyListValue PropertyListValue::Date(double absoluteTime) {
  PropertyListValue v;
  v.mKind = Kind::Date;
  // Dates share the field of reals; the kind tells them apart.
  v.mReal = absoluteTime;
  return v;
}

PropertyListValue PropertyListValue::Data(const QByteArray& bytes) {
  PropertyListValue v;
  v.mKind = Kind::Data;
  v.mBytes = bytes;
  return v;
}

PropertyListValue PropertyListValue::NewDictionary() {
  PropertyListValue v;
  v.mKind = Kind::Dictionary;
  return v;
}

PropertyListValue PropertyListValue::NewArray() {
  PropertyListValue v;
  v.mKind = Kind::Array;
  return v;
}

PropertyListValue PropertyListValue::Url(const QString& path) {
  PropertyListValue v;
  v.mKind = Kind::Url;
  v.mText = path;
  return v;
}

PropertyListValue PropertyListValue::Uuid(const QString& text) {
  PropertyListValue v;
  v.mKind = Kind::Uuid;
  v.mText = text;
  return v;
}

PropertyListValue PropertyListValue::Uid(quint64 value) {
  PropertyListValue v;
  v.mKind = Kind::Uid;
  // Keeps the 64 bits in the signed field, so values from 2^63 up are stored as negative numbers
  // and need a cast back to quint64.
  v.mInteger = qint64(value);
  return v;
}

// Scalars count as 0, so a loop up to Count() does nothing for them.
qsizetype PropertyListValue::Count() const {
  if (mKind == Kind::Dictionary) return qsizetype(mEntries.size());
  if (mKind == Kind::Array) return qsizetype(mElements.size());
  return 0;
}

// Kinds other than a dictionary go to the element list; the index must be below Count().
const PropertyListValue& PropertyListValue::ValueAt(qsizetype index) const {
  if (mKind == Kind::Dictionary) return mEntries.at(size_t(index)).second;
  return mElements.at(size_t(index));
}

// The first value for a key stays: a duplicate is refused with false, as is a value that is no
// dictionary. Entries keep the order in which they were added. The search is linear, so filling a
// large dictionary takes quadratic time.
bool PropertyListValue::Add(const QString& key, const PropertyListValue& value) {
  if (mKind != Kind::Dictionary) return false;
  for (const auto& entry : mEntries) {
    if (entry.first == key) return false;
  }
  mEntries.emplace_back(key, value);
  return true;
}

// Does nothing, and reports nothing, when this value is no array.
void PropertyListValue::Append(const PropertyListValue& value) {
  if (mKind == Kind::Array) mElements.push_back(value);
}

QString PropertyListValue::TypeDescription() const {
  // Integers and reals share one description, so the text cannot be used to recover the kind.
  switch (mKind) {
    case Kind::None: return QStringLiteral("null");
    case Kind::String: return QStringLiteral("string");
    case Kind::Integer:
    case Kind::Real: return QStringLiteral("number");
    case Kind::Boolean: return QStringLiteral("boolean");
    case Kind::Date: return QStringLiteral("date");
    case Kind::Data: return QStringLiteral("data");
    case Kind::Dictionary: return QStringLiteral("dictionary");
    case Kind::Array: return QStringLiteral("array");
    case Kind::Url: return QStringLiteral("url");
    case Kind::Uuid: return QStringLiteral("uuid");
    case Kind::Uid: return QStringLiteral("uid");
  }
  return QString();
}

QByteArray PropertyListValue::XML() const {
  // An empty result stands for a tree that is too deep or holds a kind without an XML form; the
  // caller gets no partial document.
  if (!HasXMLForm(*this, 0)) return QByteArray();
  QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  WriteValue(*this, 0, out);
  out += "</plist>\n";
  return out;
}

// Kinds must match first, so the integer 1 differs from the real 1.0.
bool PropertyListValue::operator==(const PropertyListValue& other) const {
  if (mKind != other.mKind) return false;
  switch (mKind) {
    case Kind::None: return true;
    case Kind::String:
    case Kind::Url:
    case Kind::Uuid: return mText == other.mText;
    case Kind::Integer:
    case Kind::Uid: return mInteger == other.mInteger;
    // Equal numbers of different width differ, and a NaN real is unequal even to itself.
    case Kind::Real: return mReal == other.mReal && mSingle == other.mSingle;
    case Kind::Date: return mReal == other.mReal;
    case Kind::Boolean: return mBoolean == other.mBoolean;
    case Kind::Data: return mBytes == other.mBytes;
    // Compared in stored order: the same pairs added in another order make a different dictionary.
    case Kind::Dictionary: return mEntries == other.mEntries;
    case Kind::Array: return mElements == other.mElements;
  }
  return false;
}
