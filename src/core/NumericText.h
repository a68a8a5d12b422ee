#pragma once

#include <QString>

// The numeric reading of text used throughout: an optional sign, digits, an optional decimal
// point with digits and an optional exponent. Locale never matters.
namespace NumericText {

// True when the whole text forms one such number (no blanks around it).
bool IsNumeric(const QString& text);

// The number the text begins with (leading blanks skipped unless skipBlanks is false), read as
// far as it forms a number; 0 when it does not begin with one.
double Val(const QString& text, bool skipBlanks = true);

// Whether the whole text forms one number, and then whether it is written as an integer (no
// decimal point, no exponent).
bool IsNumeric(const QString& text, bool& integer);

// The stricter JSON number form. partial false: the whole text is a JSON number. partial true: the
// text could still grow into one while it is typed (empty, a lone "-", leading zeros, a trailing
// "." or exponent mark).
bool ValidJSONNumber(const QString& text, bool partial);

}  // namespace NumericText
