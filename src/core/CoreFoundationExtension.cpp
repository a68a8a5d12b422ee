#include "core/CoreFoundationExtension.h"

#include <QUrl>

#include <cmath>

#include "core/CoreAlert.h"
#include "core/CoreLog.h"
#include "core/Dictionary.h"
#include "core/ExtensionDate.h"
#include "core/NestingTooDeepException.h"
#include "core/NilObjectException.h"
#include "core/RuntimeException.h"
#include "core/UniversalExtension.h"

namespace {

[[noreturn]] void TooDeep() { throw NestingTooDeepException(UniversalExtension::kMaximumNesting); }

QVariant ToVariant(const PropertyListValue& object, int depth) {
  using Kind = PropertyListValue::Kind;
  if (depth > UniversalExtension::kMaximumNesting) TooDeep();
  switch (object.GetKind()) {
    case Kind::None:
      throw NilObjectException(QStringLiteral("ValueAsRBBRV needs a value."));
    case Kind::String:
      return object.Text();
    case Kind::Real:
      return object.RealValue();
    case Kind::Integer:
      return object.IntegerValue();
    case Kind::Boolean:
      return object.BooleanValue();
    case Kind::Dictionary: {
      Dictionary dictionary;
      for (qsizetype i = 0; i < object.Count(); ++i) {
        dictionary.SetValue(object.KeyAt(i), ToVariant(object.ValueAt(i), depth + 1));
      }
      return QVariant::fromValue(dictionary);
    }
    case Kind::Array: {
      QVariantList list;
      list.reserve(object.Count());
      for (qsizetype i = 0; i < object.Count(); ++i) {
        list.append(ToVariant(object.ValueAt(i), depth + 1));
      }
      return list;
    }
    case Kind::Date: {
      const QDateTime date = CoreFoundationExtension::ToRBDateBRV(object);
      return date.isValid() ? QVariant(date) : QVariant();
    }
    case Kind::Data:
      return object.Bytes();
    case Kind::Url:
      return QUrl::fromLocalFile(object.Text());
    case Kind::Uuid:
      return object.Text();
    case Kind::Uid:
      break;
  }
  CoreLog::Write(QStringLiteral("Unhandled RBDictFromCFDict() of type: ") +
                 object.TypeDescription());
  return QVariant();
}

PropertyListValue FromVariant(const QVariant& value, int depth) {
  if (depth > UniversalExtension::kMaximumNesting) TooDeep();
  if (!value.isValid()) return {};
  const QMetaType type = value.metaType();
  if (type == QMetaType::fromType<PropertyListValue>()) return value.value<PropertyListValue>();
  switch (type.id()) {
    case QMetaType::Bool:
      return PropertyListValue::Boolean(value.toBool());
    case QMetaType::Double:
      return PropertyListValue::Real(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
      return PropertyListValue::Integer(value.toLongLong());
    case QMetaType::Float:
      return PropertyListValue::Real(value.toFloat(), true);
    case QMetaType::QString:
      return PropertyListValue::String(value.toString());
    case QMetaType::QDateTime: {
      const QDateTime date = value.toDateTime();
      if (!date.isValid()) return {};
      return CoreFoundationExtension::ValueAsCFDateBRV(date);
    }
    case QMetaType::QByteArray:
      return PropertyListValue::Data(value.toByteArray());
    default:
      break;
  }
  if (UniversalExtension::IsArray(value)) {
    const QVariantList elements = UniversalExtension::ArrayValueBRV(value);
    PropertyListValue array = PropertyListValue::NewArray();
    try {
      for (const QVariant& element : elements) {
        if (!element.isValid()) continue;
        const PropertyListValue converted = FromVariant(element, depth + 1);
        // An element without a property-list form would end the array here; leave it out.
        if (!converted.IsNone()) array.Append(converted);
      }
    } catch (const NestingTooDeepException&) {
      throw;
    } catch (const RuntimeException&) {
      // The elements appended so far are the array.
    }
    return array;
  }
  if (type == QMetaType::fromType<Dictionary>()) {
    const Dictionary dictionary = value.value<Dictionary>();
    PropertyListValue result = PropertyListValue::NewDictionary();
    for (qsizetype i = 0; i < dictionary.Count(); ++i) {
      const QVariant& entry = dictionary.ValueAt(i);
      if (!entry.isValid()) continue;
      const PropertyListValue converted = FromVariant(entry, depth + 1);
      if (converted.IsNone()) continue;
      result.Add(dictionary.Key(i), converted);
    }
    return result;
  }
  return {};
}

}  // namespace

namespace CoreFoundationExtension {

QDateTime ToRBDateBRV(const PropertyListValue& date) {
  if (date.GetKind() != PropertyListValue::Kind::Date) return {};
  const double seconds = std::floor(date.AbsoluteTime()) + double(kEpoch2001FromUnix);
  // Beyond about ±290 million years no calendar date is formed.
  if (!std::isfinite(seconds) || std::abs(seconds) > 9.0e15) return {};
  const QDateTime result = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::LocalTime);
  return result.isValid() ? result : QDateTime();
}

QString ToStringBRV(const PropertyListValue& object, const QString& /*text*/, bool alert,
                    bool bracket) {
  using Kind = PropertyListValue::Kind;
  switch (object.GetKind()) {
    case Kind::String:
      return UniversalExtension::EnsureUTF8EncodingBRV(object.Text());
    case Kind::Real:
      return UniversalExtension::Double2StrBRV(object.RealValue(), false, -1);
    case Kind::Integer:
      return QString::number(object.IntegerValue());
    case Kind::Boolean:
      return UniversalExtension::ToEnglishBRV(object.BooleanValue());
    case Kind::Date: {
      const QDateTime date = ToRBDateBRV(object);
      return date.isValid() ? ExtensionDate::ISO8601TimeStampBRV(date) : QString();
    }
    case Kind::Data: {
      QStringList bytes;
      for (const char byte : object.Bytes()) {
        bytes.append(UniversalExtension::HexPadBRV(
            QString::number(static_cast<unsigned char>(byte), 16).toUpper()));
      }
      return bytes.join(u' ');
    }
    case Kind::Dictionary:
    case Kind::Array:
      return QString::fromUtf8(object.XML());
    default:
      break;
  }
  if (alert) {
    const QString xml = QString::fromUtf8(object.XML());
    CoreAlert::Show(QStringLiteral("CFObjectMBS.ToStringBRV() was not able to convert an object to a string.\n\nType: ") +
                    object.TypeDescription() + QStringLiteral("\nType ID: ") +
                    QString::number(object.TypeId()) + QStringLiteral("\nXML: ") + xml.left(512));
  }
  return bracket ? u'[' + object.TypeDescription() + u']' : QString();
}

QVariant ValueAsRBBRV(const PropertyListValue& object) { return ToVariant(object, 0); }

PropertyListValue ValueAsCFBRV(const QVariant& value) { return FromVariant(value, 0); }

PropertyListValue ValueAsCFDateBRV(const QDateTime& dateTime) {
  if (!dateTime.isValid()) throw NilObjectException(QStringLiteral("ValueAsCFDateBRV needs a date."));
  return PropertyListValue::Date(double(dateTime.toMSecsSinceEpoch()) / 1000.0 -
                                 double(kEpoch2001FromUnix));
}

}  // namespace CoreFoundationExtension
