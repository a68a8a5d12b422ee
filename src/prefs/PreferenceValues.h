#pragma once

#include <QString>
#include <QVariant>

// The Variant conversions the typed getters apply to stored values.
namespace PreferenceValues {

// Text of a value: strings as they are, Booleans "True"/"False", numbers in plain digits,
// dates as timestamps, data as UTF-8; containers give an empty text.
QString ToText(const QVariant& value);
// Booleans as they are, numbers non-zero, texts "true" (any case) or a non-zero number.
bool ToBool(const QVariant& value);
// A number, or a text that is one decimal number as a whole.
bool IsNumeric(const QVariant& value);
// Numbers as they are, texts the decimal number at their start (0 when none).
double ToDouble(const QVariant& value);
// Integers exactly, other numbers and numeric texts truncated toward zero.
qint64 ToInteger(const QVariant& value);

}  // namespace PreferenceValues
