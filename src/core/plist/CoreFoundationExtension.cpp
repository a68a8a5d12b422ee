/*
 * Converts between property-list objects and QVariant values, and turns property-list objects into
 * text. ToVariant and FromVariant each recurse through arrays and dictionaries, throwing once the
 * depth passes UniversalExtension::kMaximumNesting; the public functions start them at 0. The
 * directions treat absence differently: a null object makes ToVariant throw, whereas FromVariant
 * returns a null reference for a value without a property-list form and its container branches
 * leave that entry out. Dates are held as seconds relative to PlistCodec::kEpoch2001FromUnix,
 * which is added on reading and subtracted on writing.
 */
#include "core/plist/CoreFoundationExtension.h"

#include <cmath>

#include "core/CoreAlert.h"
#include "core/CoreLog.h"
#include "core/Dictionary.h"
#include "core/ExtensionDate.h"
#include "core/NestingTooDeepException.h"
#include "core/NilObjectException.h"
#include "core/RuntimeException.h"
#include "core/UniversalExtension.h"
#include "core/plist/PlistCodec.h"

namespace {

[[noreturn]] void TooDeep() { throw NestingTooDeepException(UniversalExtension::kMaximumNesting); }

// The kind's name and number, for messages.
QString TypeDescription(const PlistRef& object) {
  if (!object) return QStringLiteral("null");
  switch (object->GetType()) {
    case PlistObject::Type::String: return QStringLiteral("string");
    case PlistObject::Type::Number: return QStringLiteral("number");
    case PlistObject::Type::Boolean: return QStringLiteral("boolean");
    case PlistObject::Type::Date: return QStringLiteral("date");
    case PlistObject::Type::Data: return QStringLiteral("data");
    case PlistObject::Type::Dictionary: return QStringLiteral("dictionary");
    case PlistObject::Type::Array: return QStringLiteral("array");
    case PlistObject::Type::Uid: return QStringLiteral("uid");
  }
  return QString();
}

// Zero is kept for a null reference, so a real kind reports its enum value plus one.
int TypeId(const PlistRef& object) { return object ? int(object->GetType()) + 1 : 0; }

// The XML property-list document of a value; empty where XML cannot hold it.
QString XMLText(const PlistRef& object) {
  QByteArray xml;
  if (!object || !PlistCodec::WriteXML(object, xml, PlistCodec::Dialect::Standard)) return QString();
  return QString::fromUtf8(xml);
}

// Builds the variant bottom-up. A null object at any level throws and abandons the whole
// conversion, while an unreadable date or a uid only becomes Nil in its place.
QVariant ToVariant(const PlistRef& object, int depth) {
  using Type = PlistObject::Type;
  if (depth > UniversalExtension::kMaximumNesting) TooDeep();
  if (!object) throw NilObjectException(QStringLiteral("ValueAsRBBRV needs a value."));
  switch (object->GetType()) {
    case Type::String:
      return object->Text();
    case Type::Number:
      // Reals and integers share one kind, so this flag decides whether the variant holds a
      // floating-point or an integer value.
      if (object->IsReal()) return object->RealValue();
      return object->IntegerValue();
    case Type::Boolean:
      return object->BooleanValue();
    case Type::Dictionary: {
      Dictionary dictionary;
      for (qsizetype i = 0; i < object->Count(); ++i) {
        dictionary.SetValue(object->KeyAt(i), ToVariant(object->ValueAt(i), depth + 1));
      }
      return QVariant::fromValue(dictionary);
    }
    case Type::Array: {
      QVariantList list;
      list.reserve(object->Count());
      for (qsizetype i = 0; i < object->Count(); ++i) {
        list.append(ToVariant(object->At(i), depth + 1));
      }
      return list;
    }
    case Type::Date: {
      const QDateTime date = CoreFoundationExtension::ToRBDateBRV(object);
      return date.isValid() ? QVariant(date) : QVariant();
    }
    case Type::Data:
      return object->Bytes();
    case Type::Uid:
      break;
  }
  // A uid reaches this point, since it has no variant form; it is logged and becomes Nil.
  CoreLog::Write(QStringLiteral("Unhandled RBDictFromCFDict() of type: ") + TypeDescription(object));
  return QVariant();
}

// A null result means "no property-list form" and is not an error. The array and dictionary
// branches test for it before adding anything.
PlistRef FromVariant(const QVariant& value, int depth) {
  if (depth > UniversalExtension::kMaximumNesting) TooDeep();
  if (!value.isValid()) return {};
  const QMetaType type = value.metaType();
  switch (type.id()) {
    case QMetaType::Bool:
      return PlistObject::NewBoolean(value.toBool());
    case QMetaType::Double:
      return PlistObject::NewReal(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
      return PlistObject::NewInteger(value.toLongLong());
    case QMetaType::Float:
      return PlistObject::NewReal(double(value.toFloat()));
    case QMetaType::QString:
      return PlistObject::NewString(value.toString());
    case QMetaType::QDateTime: {
      const QDateTime date = value.toDateTime();
      // ValueAsCFDateBRV throws for an invalid date, so this check turns one into an omitted value
      // instead.
      if (!date.isValid()) return {};
      return CoreFoundationExtension::ValueAsCFDateBRV(date);
    }
    case QMetaType::QByteArray:
      return PlistObject::NewData(value.toByteArray());
    default:
      break;
  }
  if (UniversalExtension::IsArray(value)) {
    const QVariantList elements = UniversalExtension::ArrayValueBRV(value);
    PlistRef array = PlistObject::NewArray();
    try {
      for (const QVariant& element : elements) {
        // Nil elements are dropped and later ones move up: 1, Nil, 3 becomes an array of two.
        if (!element.isValid()) continue;
        PlistRef converted = FromVariant(element, depth + 1);
        // An element without a property-list form would end the array here; leave it out.
        if (converted) array->Append(std::move(converted));
      }
    } catch (const NestingTooDeepException&) {
      // Excessive nesting must fail the whole conversion, so it is rethrown before the wider
      // handler can turn it into a shortened array.
      throw;
    } catch (const RuntimeException&) {
      // The elements appended so far are the array.
    }
    return array;
  }
  if (type == QMetaType::fromType<Dictionary>()) {
    const Dictionary dictionary = value.value<Dictionary>();
    PlistRef result = PlistObject::NewDictionary();
    for (qsizetype i = 0; i < dictionary.Count(); ++i) {
      const QVariant& entry = dictionary.ValueAt(i);
      // A Nil value removes its key altogether, as does a value whose conversion gives null.
      if (!entry.isValid()) continue;
      PlistRef converted = FromVariant(entry, depth + 1);
      // Adding never replaces: of two equal keys the first stays.
      if (!converted || result->Contains(dictionary.Key(i))) continue;
      result->Set(dictionary.Key(i), std::move(converted));
    }
    return result;
  }
  // Any other type ends here as null. At the top level the caller receives that null; inside a
  // container the entry disappears.
  return {};
}

}  // namespace

namespace CoreFoundationExtension {

// Returns an invalid QDateTime for null, for another kind of object and for a time out of range,
// so callers test isValid.
QDateTime ToRBDateBRV(const PlistRef& date) {
  if (!date || date->GetType() != PlistObject::Type::Date) return {};
  // Floor rounds towards the past on both sides of the epoch: 0.75 becomes 0 and -0.25 becomes -1,
  // whereas truncation would move the second one forward to 0.
  const double seconds = std::floor(date->AbsoluteTime()) + double(PlistCodec::kEpoch2001FromUnix);
  // Beyond about ±290 million years no calendar date is formed.
  if (!std::isfinite(seconds) || std::abs(seconds) > 9.0e15) return {};
  // The range check above has to come first, because converting NaN or an oversized double to
  // qint64 is undefined. The result is in local time.
  const QDateTime result = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime);
  return result.isValid() ? result : QDateTime();
}

// Kinds with a text form return from the switch, even when that text is empty because a date is
// out of range or the XML could not be written. The fallback, with its alert and bracketed name,
// is left for null and uid.
QString ToStringBRV(const PlistRef& object, const QString& /*text*/, bool alert, bool bracket) {
  using Type = PlistObject::Type;
  // Null is treated as a uid so that both reach the fallback without the object being
  // dereferenced.
  switch (object ? object->GetType() : Type::Uid) {
    case Type::String:
      return UniversalExtension::EnsureUTF8EncodingBRV(object->Text());
    case Type::Number:
      if (object->IsReal()) return UniversalExtension::Double2StrBRV(object->RealValue(), false, -1);
      // Values flagged unsigned are printed through the unsigned accessor, so those above the
      // signed 64-bit range do not appear negative.
      if (object->IsUnsigned()) return QString::number(object->UnsignedValue());
      return QString::number(object->IntegerValue());
    case Type::Boolean:
      return UniversalExtension::ToEnglishBRV(object->BooleanValue());
    case Type::Date: {
      const QDateTime date = ToRBDateBRV(object);
      return date.isValid() ? ExtensionDate::ISO8601TimeStampBRV(date) : QString();
    }
    case Type::Data: {
      QStringList bytes;
      for (const char byte : object->Bytes()) {
        // A plain char may be signed, and without the cast a byte of 255 would be formatted as a
        // negative number. The bytes 255 and 16 give "FF 10".
        bytes.append(UniversalExtension::HexPadBRV(
            QString::number(static_cast<unsigned char>(byte), 16).toUpper()));
      }
      return bytes.join(u' ');
    }
    case Type::Dictionary:
    case Type::Array:
      return XMLText(object);
    case Type::Uid:
      break;
  }
  if (alert) {
    // The XML is cut to 512 characters to keep the message short, and is empty where no XML form
    // exists.
    CoreAlert::Show(QStringLiteral("CFObjectMBS.ToStringBRV() was not able to convert an object to a string.\n\nType: ") +
                    TypeDescription(object) + QStringLiteral("\nType ID: ") + QString::number(TypeId(object)) +
                    QStringLiteral("\nXML: ") + XMLText(object).left(512));
  }
  // With `bracket` set, a null object gives "[null]" and a uid gives "[uid]"; otherwise the result
  // is empty.
  return bracket ? u'[' + TypeDescription(object) + u']' : QString();
}

QVariant ValueAsRBBRV(const PlistRef& object) { return ToVariant(object, 0); }

PlistRef ValueAsCFBRV(const QVariant& value) { return FromVariant(value, 0); }

PlistRef ValueAsCFDateBRV(const QDateTime& dateTime) {
  if (!dateTime.isValid()) throw NilObjectException(QStringLiteral("ValueAsCFDateBRV needs a date."));
  // Dividing by 1000.0 keeps the milliseconds as a fraction. A time 500 ms after the epoch is
  // stored as 0.5, which ToRBDateBRV floors to 0, so a round trip keeps whole seconds only.
  return PlistObject::NewDate(double(dateTime.toMSecsSinceEpoch()) / 1000.0 - double(PlistCodec::kEpoch2001FromUnix));
}

}  // namespace CoreFoundationExtension
