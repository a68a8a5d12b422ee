/*
 * Reduces loosely typed values to booleans and gathers small text helpers that keep no state
 * between calls. CBool settles booleans and numbers by their value and turns other valid types
 * into text, which passes a word test and then the number rules of NumericText. The text
 * comparisons ignore letter case. RaiseNewException leaves by throwing, so nothing after a call to
 * it runs.
 */
#include "core/GlobalHelpers.h"

#include <QUuid>

#include <cmath>

#include "core/NumericText.h"
#include "core/RuntimeException.h"
#include "core/UniversalExtension.h"

namespace GlobalMethods {

bool CBool(const QVariant& value) {
  if (!value.isValid()) return false;
  QString text;
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double number = value.toDouble();
      // NaN counts as true, like a nonzero number.
      return std::isnan(number) || number != 0.0;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return value.toLongLong() != 0;
    case QMetaType::QString:
      text = value.toString();
      break;
    default:
      text = UniversalExtension::StringValueBRV(value, true);
      break;
  }
  if (text.isEmpty()) return false;
  // The words are tested before the numeric reading, and text that is neither a listed word nor a
  // number is true.
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
      text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
      text.compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
    return false;
  }
  // "0.0" and "0e5" are numeric zeros and give false; " 0" is not numeric because of its blank, so
  // it gives true.
  if (NumericText::IsNumeric(text)) return NumericText::Val(text) != 0.0;
  return true;
}

QString PluralizeBRV(double count, const QString& singular, const QString& plural) {
  return count == 1.0 ? singular : plural;
}

QString GenerateUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

bool Same(const QString& text, const char* name) { return text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

bool Same(const QString& text, const QString& name) { return text.compare(name, Qt::CaseInsensitive) == 0; }

qsizetype LastIndexOf(const QString& text, const QString& search) {
  if (search.isEmpty()) return text.size();
  // Starts at the last position where the search text still fits: "aaa" and "aa" start at 1 and
  // match there. A search text longer than the text starts below zero, so the loop is skipped.
  for (qsizetype p = text.size() - search.size(); p >= 0; --p) {
    if (QStringView(text).mid(p, search.size()).compare(search, Qt::CaseInsensitive) == 0) {
      return p;
    }
  }
  return -1;
}

QString LiteralAsStringBRV(const QString& text) { return text; }

int Win32FixFontSize(const QString& /*fontName*/, int fontSize) { return fontSize; }

void RaiseNewException(const QString& message) {
  RuntimeException error;
  error.SetMessage(message);
  error.SetErrorNumber(kRaisedExceptionNumber);
  throw error;
}

}  // namespace GlobalMethods
