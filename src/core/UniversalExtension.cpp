#include "core/UniversalExtension.h"

#include <QDateTime>
#include <QLocale>
#include <QSequentialIterable>
#include <QStringDecoder>
#include <QUrl>

#include <cmath>
#include <limits>

#include "core/ByteOrderMark.h"
#include "core/Color.h"
#include "core/CoreLog.h"
#include "core/Dictionary.h"
#include "core/ExtensionDate.h"
#include "core/LegacyEncodings.h"
#include "core/NestingTooDeepException.h"
#include "core/NumericText.h"
#include "core/RuntimeException.h"

namespace {

[[noreturn]] void TooDeep() { throw NestingTooDeepException(UniversalExtension::kMaximumNesting); }

qint64 ToInt64Clamped(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return qint64(std::trunc(value));
}

bool DecodeStrict(QStringConverter::Encoding encoding, const QByteArray& bytes, QString& text) {
  QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
  text = decoder.decode(bytes);
  return !decoder.hasError();
}

// Zero bytes on one side of each pair only, and on at least a quarter of the pairs.
bool LooksLikeUtf16(const QByteArray& bytes, bool& littleEndian) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
  const qsizetype pairs = std::min<qsizetype>(bytes.size() / 2, 4096);
  qsizetype zeroHigh = 0;
  qsizetype zeroLow = 0;
  for (qsizetype i = 0; i < pairs; ++i) {
    if (bytes[2 * i] == 0) ++zeroLow;
    if (bytes[2 * i + 1] == 0) ++zeroHigh;
  }
  if (zeroHigh * 4 >= pairs && zeroLow == 0) {
    littleEndian = true;
    return true;
  }
  if (zeroLow * 4 >= pairs && zeroHigh == 0) {
    littleEndian = false;
    return true;
  }
  return false;
}

QString WithoutNul(QString text) {
  text.remove(QChar(u'\0'));
  return text;
}

QString Grouped(const QString& digits) {
  QString out;
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += u',';
    out += digits.at(i);
  }
  return out;
}

// Fixed-point text with "." and ","; a negative value that rounds to zero loses its sign.
QString FixedText(double value, int decimals, bool grouping) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  QString text = decimals == 0 ? QString::number(std::round(std::abs(value)), 'f', 0)
                               : QString::number(std::abs(value), 'f', decimals);
  const qsizetype point = text.indexOf(u'.');
  QString integer = point < 0 ? text : text.left(point);
  const QString fraction = point < 0 ? QString() : text.mid(point);
  if (grouping) integer = Grouped(integer);
  text = integer + fraction;
  bool allZero = true;
  for (const QChar c : text) {
    if (c.isDigit() && c != u'0') allZero = false;
  }
  if (value < 0 && !allZero) text.prepend(u'-');
  return text;
}

template <typename T>
bool CopyTyped(const QVariant& value, QVariantList& out) {
  if (value.metaType() != QMetaType::fromType<QList<T>>()) return false;
  for (const T& element : value.value<QList<T>>()) out.append(QVariant::fromValue(element));
  return true;
}

QVariantList ArrayValue(const QVariant& value, int depth);

// An array of variants: nested arrays become arrays of variants too. False on a mismatch.
bool CopyVariantArray(const QVariantList& list, int depth, QVariantList& out) {
  QVariantList result;
  for (const QVariant& element : list) {
    result.append(UniversalExtension::IsArray(element) ? QVariant(ArrayValue(element, depth + 1))
                                                       : element);
  }
  out = result;
  return true;
}

QVariantList ArrayValue(const QVariant& value, int depth) {
  if (depth > UniversalExtension::kMaximumNesting) TooDeep();
  QVariantList out;
  if (!value.isValid() || !UniversalExtension::IsArray(value)) return out;
  if (CopyTyped<bool>(value, out) || CopyTyped<Color>(value, out) ||
      CopyTyped<QDateTime>(value, out) || CopyTyped<double>(value, out) ||
      CopyTyped<float>(value, out) || CopyTyped<QString>(value, out)) {
    return out;
  }
  if (value.metaType() == QMetaType::fromType<QList<int>>()) {
    for (int element : value.value<QList<int>>()) out.append(QVariant(qint64(element)));
    return out;
  }
  if (value.metaType() == QMetaType::fromType<QList<qint64>>()) {
    for (qint64 element : value.value<QList<qint64>>()) out.append(QVariant(element));
    return out;
  }
  if (CopyTyped<Dictionary>(value, out)) return out;
  if (value.metaType() == QMetaType::fromType<QVariantList>()) {
    CopyVariantArray(value.toList(), depth, out);
    return out;
  }
  // Arrays of other objects: take the elements one by one.
  CoreLog::Write(QStringLiteral("Failed to convert variant to correct type."));
  const QSequentialIterable iterable = value.value<QSequentialIterable>();
  for (const QVariant& element : iterable) out.append(element);
  return out;
}

QString StringValue(const QVariant& value, int depth);

QString DictionaryText(const Dictionary& dictionary, int depth) {
  QStringList entries;
  for (qsizetype i = 0; i < dictionary.Count(); ++i) {
    entries.append(u'"' + dictionary.Key(i) + QStringLiteral("\" => \"") +
                   StringValue(dictionary.ValueAt(i), depth + 1) + u'"');
  }
  return u'{' + entries.join(u',') + u'}';
}

QStringList ArrayStrings(const QVariant& value, int depth) {
  QStringList out;
  if (!value.isValid() || !UniversalExtension::IsArray(value)) return out;
  const QVariantList elements = ArrayValue(value, depth);
  for (const QVariant& element : elements) {
    try {
      out.append(StringValue(element, depth + 1));
    } catch (const NestingTooDeepException&) {
      throw;
    } catch (const RuntimeException&) {
      // An element that cannot be shown is left out.
    }
  }
  return out;
}

QString StringValue(const QVariant& value, int depth) {
  if (depth > UniversalExtension::kMaximumNesting) TooDeep();
  if (!value.isValid()) return QString();
  const QMetaType type = value.metaType();
  switch (type.id()) {
    case QMetaType::Bool:
      return UniversalExtension::ToEnglishBRV(value.toBool());
    case QMetaType::QDateTime: {
      const QDateTime date = value.toDateTime();
      return date.isValid() ? ExtensionDate::NiceDateBRV(date, false, true) : QString();
    }
    case QMetaType::Double:
      return UniversalExtension::Double2StrBRV(value.toDouble(), false, -1);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
      return UniversalExtension::Int2StrBRV(value.toLongLong(), false);
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
      return QString::number(value.toULongLong());
    case QMetaType::Float:
      return QString::number(value.toFloat());
    case QMetaType::QString:
      return value.toString();
    case QMetaType::QByteArray: {
      const QByteArray hex = value.toByteArray().toHex(' ').toUpper();
      return u'<' + QString::fromLatin1(hex) + u'>';
    }
    case QMetaType::QUrl: {
      const QUrl url = value.toUrl();
      return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    default:
      break;
  }
  if (type == QMetaType::fromType<Dictionary>()) {
    return DictionaryText(value.value<Dictionary>(), depth);
  }
  if (UniversalExtension::IsArray(value)) return ArrayStrings(value, depth).join(u'\n');
  return QString();
}

}  // namespace

namespace UniversalExtension {

QString JoinIntegerArrayBRV(const QList<qint64>& values, const QString& separator) {
  QStringList texts;
  texts.reserve(values.size());
  for (qint64 value : values) texts.append(QString::number(value));
  return texts.join(separator);
}

QList<qint64> SplitIntegerArrayBRV(const QString& text, const QString& separator) {
  QList<qint64> out;
  if (text.isEmpty()) return out;
  const QStringList pieces =
      separator.isEmpty() ? QStringList{text} : text.split(separator, Qt::KeepEmptyParts);
  for (const QString& piece : pieces) out.append(ToInt64Clamped(NumericText::Val(piece)));
  return out;
}

QString ToEnglishBRV(bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); }

QString DecodingFromURLBRV(const QString& text) {
  return EnsureUTF8EncodingBRV(QByteArray::fromPercentEncoding(text.toUtf8()));
}

QString EnsureUTF8EncodingBRV(const QByteArray& bytes) {
  QString text;
  // Only the UTF-16 marks count here; a UTF-32LE mark begins with the UTF-16LE one and is read
  // as that, past its first two bytes.
  using ByteOrderMark::Form;
  if (const ByteOrderMark::Mark* mark = ByteOrderMark::Find(bytes);
      mark && mark->form != Form::UTF8 && mark->form != Form::UTF32BE) {
    const bool little = mark->form != Form::UTF16BE;
    if (DecodeStrict(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, bytes.mid(2), text))
      return WithoutNul(text);
  }
  if (DecodeStrict(QStringConverter::Utf8, bytes, text)) return WithoutNul(text);
  bool littleEndian = true;
  if (LooksLikeUtf16(bytes, littleEndian) &&
      DecodeStrict(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, bytes,
                   text)) {
    return WithoutNul(text);
  }
  if (LegacyEncodings::DecodeWindowsLatin1(bytes, text)) return WithoutNul(text);
  return WithoutNul(LegacyEncodings::DecodeMacRoman(bytes));
}

QString EnsureUTF8EncodingBRV(const QString& text) { return WithoutNul(text); }

QString HexPadBRV(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("00");
  if (text.size() == 1) return u'0' + text;
  return text;
}

QString Double2StrBRV(double value, bool grouping, int decimals) {
  if (decimals == -1) {
    if (std::isfinite(value) && std::floor(value) == value) return FixedText(value, 0, grouping);
    QString text = FixedText(value, 2, grouping);
    // ".##": up to two decimals.
    if (text.contains(u'.')) {
      while (text.endsWith(u'0')) text.chop(1);
      if (text.endsWith(u'.')) text.chop(1);
    }
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
  }
  return FixedText(value, decimals > 0 ? decimals : 0, grouping);
}

QString Int2StrBRV(qint64 value, bool grouping) {
  // Digits straight from the integer: a trip through a double loses the low digits past 2^53.
  const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
  QString text = QString::number(magnitude);
  if (grouping) text = Grouped(text);
  if (value < 0) text.prepend(u'-');
  if (grouping) {
    const QString separator = QLocale().groupSeparator();
    if (separator != QLatin1String(",")) text.replace(u',', separator);
  }
  return text;
}

QString Int2StrBRV(int value, bool grouping) { return Int2StrBRV(qint64(value), grouping); }

QString NormalizeNumberSeparators_(const QString& formatted) {
  // The default locale follows the system unless the application sets another.
  const QLocale locale;
  const QString decimal = locale.decimalPoint();
  const QString group = locale.groupSeparator();
  if (decimal == QLatin1String(".") && group == QLatin1String(",")) return formatted;
  QString text = formatted;
  if (!group.isEmpty()) text.replace(group, QLatin1String("{__GRP__}"));
  if (!decimal.isEmpty()) text.replace(decimal, QLatin1String("{__DEC__}"));
  text.replace(QLatin1String("{__GRP__}"), QLatin1String(","));
  text.replace(QLatin1String("{__DEC__}"), QLatin1String("."));
  return text;
}

bool IsIntegerVariant(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

bool IsNumberVariant(const QVariant& value) {
  const int id = value.metaType().id();
  return id == QMetaType::Double || id == QMetaType::Float || IsIntegerVariant(value);
}

bool IsArray(const QVariant& value) {
  const QMetaType type = value.metaType();
  if (!type.isValid() || type.id() == QMetaType::QString || type.id() == QMetaType::QByteArray) {
    return false;
  }
  return QMetaType::canConvert(type, QMetaType::fromType<QSequentialIterable>());
}

QVariantList ArrayValueBRV(const QVariant& value) { return ArrayValue(value, 0); }

QStringList ArrayValueAsStringBRV(const QVariant& value) { return ArrayStrings(value, 0); }

QString StringValueBRV(const QVariant& value, bool /*flag*/) { return StringValue(value, 0); }

}  // namespace UniversalExtension
