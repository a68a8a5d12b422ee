#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The small conversions the whole program shares. Stateless; safe on any thread.
//
// Variant kinds: an invalid QVariant is Nil; bool, int, qint64, float, double, QString,
// QDateTime, QByteArray (a memory block), Dictionary, Color, and a QUrl
// holding a local file (a file item). Arrays are QVariantList or a QList of one of those
// kinds (QStringList, QList<qint64>, QList<Dictionary>, ...).
namespace UniversalExtension {

// Nesting deeper than this is refused with a RuntimeException instead of recursing on.
inline constexpr int kMaximumNesting = 256;

QString JoinIntegerArrayBRV(const QList<qint64>& values, const QString& separator);
// Each piece's numeric reading, cut toward zero and clamped to the 64-bit range.
QList<qint64> SplitIntegerArrayBRV(const QString& text, const QString& separator);

QString ToEnglishBRV(bool value);

// Percent-decodes ("+" stays "+") and reads the bytes through EnsureUTF8EncodingBRV.
QString DecodingFromURLBRV(const QString& text);

// Reads outside bytes as text: UTF-16 when they start with a byte-order mark, UTF-8 when
// valid, UTF-16 when zero bytes fall only on one side of each pair, then Windows Latin 1,
// then Mac Roman. Every NUL is removed. Never fails: Mac Roman reads any bytes.
QString EnsureUTF8EncodingBRV(const QByteArray& bytes);
// A text that is already Unicode only loses its NUL characters.
QString EnsureUTF8EncodingBRV(const QString& text);

QString HexPadBRV(const QString& text);

// "." decimal point and "," grouping whatever the locale. decimals -1: whole values without
// decimals, others with up to two; 0 or below -1: no decimals; otherwise exactly that many.
QString Double2StrBRV(double value, bool grouping, int decimals);
// With grouping the separator is the user's locale's, as the integer mask writes it.
QString Int2StrBRV(qint64 value, bool grouping);
QString Int2StrBRV(int value, bool grouping);
// Rewrites the locale's separators into "," (grouping) and "." (decimal point).
QString NormalizeNumberSeparators_(const QString& formatted);

// True for a value held as one of the integer types (any width, signed or not; never Bool or a
// character type), and for those or Double and Float.
bool IsIntegerVariant(const QVariant& value);
bool IsNumberVariant(const QVariant& value);

// True for the array kinds above (never for QString or QByteArray).
bool IsArray(const QVariant& value);
QVariantList ArrayValueBRV(const QVariant& value);
QStringList ArrayValueAsStringBRV(const QVariant& value);
// The display text of any value. The flag does not change the text.
QString StringValueBRV(const QVariant& value, bool flag = true);

}  // namespace UniversalExtension
