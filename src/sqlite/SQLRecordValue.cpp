/*
 * Turns a stored value into the text it is edited as, and an edited text back into a typed value
 * with the SQL expression that stores it. The chosen kind, not the look of the text, decides how
 * input is read. The integer, real and blob branches check it and refuse by exception, so a
 * returned dictionary always holds both keys.
 */
#include "sqlite/SQLRecordValue.h"

#include "core/GlobalHelpers.h"

#include <QRegularExpression>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include <locale.h>

#include "core/InvalidArgumentException.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/SQLValueType.h"

namespace SQLDatabaseTasks {

namespace {

using GlobalMethods::Is;

[[noreturn]] void Refuse(const char* message) { throw InvalidArgumentException(QString::fromUtf8(message), 0); }

// The program runs in the user's locale, whose decimal separator may be a comma; the form's
// numbers always use a point.
double ParseReal(const QByteArray& text) {
  // Created once and kept for the life of the process; the locale the rest of the program runs in
  // stays untouched.
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return ::strtod_l(text.constData(), nullptr, c);
}

}  // namespace

QString RecordInput(const QByteArray& stored, int storage) {
  if (storage == SQLValueType::Blob) return QString::fromLatin1(BlobFromText(stored).toHex().toUpper());
  if (storage == SQLValueType::Null) return QString();
  return QString::fromUtf8(stored);
}

Dictionary RecordValue(const QString& kind, const QString& input) {
  const auto value = [](const QVariant& v, const QString& expression) {
    return Dictionary{{QStringLiteral("value"), v}, {QStringLiteral("expression"), expression}};
  };
  // Text is taken before the trimming below, so its outer spaces are stored.
  if (Is(kind, "text")) return value(input, QStringLiteral("?"));
  if (Is(kind, "null")) return value(QVariant(), QStringLiteral("?"));
  const QString t = input.trimmed();
  if (Is(kind, "integer")) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(t).hasMatch()) Refuse("Enter a whole number for Integer.");
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    // Brings the typed form to the one QString::number gives, so that a plus sign or leading zeros
    // do not pass for overflow: "+007" becomes "7" and "-0" becomes "0".
    QString c = t.startsWith(QLatin1Char('+')) ? t.mid(1) : t;
    const bool negative = c.startsWith(QLatin1Char('-'));
    if (negative) c = c.mid(1);
    while (c.size() > 1 && c.startsWith(QLatin1Char('0'))) c = c.mid(1);
    if (negative && c != QLatin1String("0")) c.prepend(QLatin1Char('-'));
    if (!ok || QString::number(n) != c) Refuse("The integer is outside SQLite's 64-bit range.");
    return value(n, QStringLiteral("?"));
  }
  if (Is(kind, "real")) {
    static const QRegularExpression pattern(
        QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    if (!pattern.match(t).hasMatch()) Refuse("Enter a number for Real.");
    const double x = ParseReal(t.toLatin1());
    // The pattern admits no infinity by name, but an exponent can reach it, as 1e400 does.
    if (std::isinf(x)) Refuse("The number is outside SQLite's Real range.");
    return value(x, QStringLiteral("?"));
  }
  if (Is(kind, "blob")) {
    if (t.size() > 240000) Refuse("Enter up to 120,000 bytes of hexadecimal data.");
    const QByteArray digits = t.toLatin1();
    // fromHex skips characters that are no hex digits, so the bytes are written out again and
    // compared: "4G" comes back as "04" and is refused.
    const QByteArray again = QByteArray::fromHex(digits).toHex().toUpper();
    if (t.size() % 2 != 0 || QString::fromLatin1(again).compare(t, Qt::CaseInsensitive) != 0)
      Refuse("Enter whole bytes as hexadecimal digits.");
    // The blob is a literal inside the expression, with no placeholder to bind, so the value stays
    // null. Empty input gives X''.
    return value(QVariant(), QStringLiteral("X'") + QString::fromLatin1(again) + QStringLiteral("'"));
  }
  Refuse("Choose a storage type listed in the dialog.");
}

}  // namespace SQLDatabaseTasks
