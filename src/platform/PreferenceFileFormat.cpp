#include "platform/PreferenceFileFormat.h"

#include <QDateTime>
#include <QTimeZone>

#include <limits>

#include "core/Dictionary.h"
#include "core/plist/PlistCodec.h"

// The preference store's side of the property-list codec: QVariant values in, the codec's
// values through the preference dialect, and the store's own messages out.
namespace {

bool IsIntegerType(int id) {
  switch (id) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

// One level of Normalize: containers keep their members as they are, so they are normalised
// as the conversion reaches them.
QVariant Shallow(const QVariant& value) {
  const int id = value.metaType().id();
  if (Dictionary::IsDictionary(value) || id == QMetaType::QVariantList) return value;
  if (id == QMetaType::QVariantMap) {
    const QVariantMap map = value.toMap();
    Dictionary out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) out.SetValue(it.key(), it.value());
    return out.ToVariant();
  }
  if (id == QMetaType::QStringList) return QVariant(value.toList());
  return PreferenceFileFormat::Normalize(value);
}

// Depth counts the root dictionary as 1, as the reader does.
struct ToPlist {
  QString message;

  PlistRef Scalar(const QVariant& value) {
    switch (value.metaType().id()) {
      case QMetaType::Bool:
        return PlistObject::NewBoolean(value.toBool());
      case QMetaType::LongLong:
        return PlistObject::NewInteger(value.toLongLong());
      case QMetaType::Double:
        return PlistObject::NewReal(value.toDouble());
      case QMetaType::QString:
        return PlistObject::NewString(value.toString());
      case QMetaType::QDateTime:
        return PlistObject::NewDate(
            PlistCodec::AbsoluteTimeFromUnixMilliseconds(value.toDateTime().toMSecsSinceEpoch()));
      case QMetaType::QByteArray:
        return PlistObject::NewData(value.toByteArray());
      default:
        return {};
    }
  }

  PlistRef Member(const QVariant& member, int depth) {
    const QVariant value = Shallow(member);
    if (Dictionary::IsDictionary(value) || value.metaType().id() == QMetaType::QVariantList) {
      if (depth >= PlistCodec::kPreferenceDepth) {
        message = QStringLiteral("The preferences are nested too deeply to be stored.");
        return {};
      }
      return Collection(value, depth + 1);
    }
    PlistRef scalar = value.isValid() ? Scalar(value) : PlistRef();
    if (!scalar) message = QStringLiteral("A preference value of this kind cannot be stored.");
    return scalar;
  }

  PlistRef Collection(const QVariant& value, int depth) {
    if (Dictionary::IsDictionary(value)) {
      const Dictionary* dictionary = static_cast<const Dictionary*>(value.constData());
      PlistRef out = PlistObject::NewDictionary();
      out->Reserve(dictionary->Count());
      for (qsizetype i = 0; i < dictionary->Count(); ++i) {
        PlistRef member = Member(dictionary->ValueAt(i), depth);
        if (!member) return {};
        out->Set(dictionary->Key(i), std::move(member));
      }
      return out;
    }
    const QVariantList* list = static_cast<const QVariantList*>(value.constData());
    PlistRef out = PlistObject::NewArray();
    out->Reserve(list->size());
    for (const QVariant& item : *list) {
      PlistRef member = Member(item, depth);
      if (!member) return {};
      out->Append(std::move(member));
    }
    return out;
  }
};

QVariant FromPlist(const PlistObject& value) {
  switch (value.GetType()) {
    case PlistObject::Type::String:
      return value.Text();
    case PlistObject::Type::Boolean:
      return QVariant(value.BooleanValue());
    case PlistObject::Type::Number:
      if (value.IsReal()) return QVariant(value.RealValue());
      return QVariant(value.IntegerValue());
    case PlistObject::Type::Date:
      return QDateTime::fromMSecsSinceEpoch(PlistCodec::UnixMillisecondsFromAbsoluteTime(value.AbsoluteTime()),
                                            QTimeZone::utc());
    case PlistObject::Type::Data:
      return value.Bytes();
    case PlistObject::Type::Array: {
      QVariantList list;
      list.reserve(value.Count());
      for (qsizetype i = 0; i < value.Count(); ++i) list.append(FromPlist(*value.At(i)));
      return list;
    }
    case PlistObject::Type::Dictionary: {
      Dictionary dictionary;
      for (qsizetype i = 0; i < value.Count(); ++i) dictionary.SetValue(value.KeyAt(i), FromPlist(*value.ValueAt(i)));
      return dictionary.ToVariant();
    }
    case PlistObject::Type::Uid:
      break;
  }
  return {};
}

QString FailureText(const PlistCodec::XMLReading& reading) {
  using Failure = PlistCodec::ReadFailure;
  switch (reading.failure) {
    case Failure::DeclaresEntities: return QStringLiteral("The preference file declares entities.");
    case Failure::UsesEntities: return QStringLiteral("The preference file uses entities.");
    case Failure::NotPropertyList: return QStringLiteral("The preference file is not a property list.");
    case Failure::MoreThanOneRoot: return QStringLiteral("The preference file has more than one root.");
    case Failure::TooDeep: return QStringLiteral("The preference file is nested too deeply.");
    case Failure::MisplacedKey: return QStringLiteral("A key in the preference file is misplaced.");
    case Failure::ValueWithoutKey: return QStringLiteral("A value in the preference file has no key.");
    case Failure::KeyWithoutValue: return QStringLiteral("A key in the preference file has no value.");
    case Failure::BadKey: return QStringLiteral("A key in the preference file cannot be read.");
    case Failure::BadString: return QStringLiteral("A text in the preference file cannot be read.");
    case Failure::BadInteger: return QStringLiteral("An integer in the preference file cannot be read.");
    case Failure::BadReal: return QStringLiteral("A number in the preference file cannot be read.");
    case Failure::BadDate: return QStringLiteral("A date in the preference file cannot be read.");
    case Failure::BadData: return QStringLiteral("Data in the preference file cannot be read.");
    case Failure::UnknownElement: return QStringLiteral("The preference file holds an unknown element.");
    case Failure::Malformed:
      return QStringLiteral("The preference file is not well-formed XML: ") + reading.detail;
    case Failure::None:
    case Failure::NotDictionary:
      break;
  }
  return QStringLiteral("The preference file does not hold a dictionary.");
}

}  // namespace

namespace PreferenceFileFormat {

QVariant Normalize(const QVariant& value) {
  struct Local {
    bool tooDeep = false;
    QVariant Run(const QVariant& value, int depth) {
      if (depth > kMaximumDepth) {
        tooDeep = true;
        return {};
      }
      const int id = value.metaType().id();
      if (id == QMetaType::Bool || id == QMetaType::LongLong || id == QMetaType::Double ||
          id == QMetaType::QString || id == QMetaType::QByteArray)
        return value;
      if (IsIntegerType(id)) return QVariant(value.toLongLong());
      if (id == QMetaType::ULongLong) {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max())) return QVariant(double(u));
        return QVariant(qint64(u));
      }
      if (id == QMetaType::Float) return QVariant(double(value.toFloat()));
      if (id == QMetaType::QDateTime) return value.toDateTime().isValid() ? value : QVariant();
      if (Dictionary::IsDictionary(value)) {
        const Dictionary source = value.value<Dictionary>();
        Dictionary out;
        for (qsizetype i = 0; i < source.Count(); ++i) {
          const QVariant member = Run(source.ValueAt(i), depth + 1);
          if (member.isValid()) out.SetValue(source.Key(i), member);
        }
        return out.ToVariant();
      }
      if (id == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        Dictionary out;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
          const QVariant member = Run(it.value(), depth + 1);
          if (member.isValid()) out.SetValue(it.key(), member);
        }
        return out.ToVariant();
      }
      if (id == QMetaType::QVariantList || id == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        QVariantList out;
        for (const QVariant& item : list) {
          const QVariant member = Run(item, depth + 1);
          if (member.isValid()) out.append(member);
        }
        return out;
      }
      return {};
    }
  };
  Local local;
  QVariant out = local.Run(value, 0);
  if (local.tooDeep) return {};
  return out;
}

bool Write(const Dictionary& root, QByteArray& text, QString& message) {
  text.clear();
  ToPlist convert;
  const PlistRef value = convert.Collection(root.ToVariant(), 1);
  if (!value) {
    message = convert.message;
    return false;
  }
  if (!PlistCodec::WriteXML(value, text, PlistCodec::Dialect::Preferences)) {
    text.clear();
    message = QStringLiteral("A preference value of this kind cannot be stored.");
    return false;
  }
  return true;
}

bool Read(const QByteArray& text, Dictionary& root, QString& message) {
  root.Clear();
  PlistCodec::XMLReading reading;
  const PlistRef value = PlistCodec::ReadXML(text, PlistCodec::Dialect::Preferences, &reading);
  if (!value || value->GetType() != PlistObject::Type::Dictionary) {
    message = FailureText(reading);
    return false;
  }
  root = FromPlist(*value).value<Dictionary>();
  return true;
}

}  // namespace PreferenceFileFormat
