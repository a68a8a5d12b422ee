#pragma once

#include <QString>

// The JSON number test of the value prompt's number field. The structured document engine owns the
// shared form of this test; this copy stays until it lands there.
namespace JsonNumberText {

// partial false: the whole text is a JSON number. partial true: the text could still grow into one
// while it is typed (empty, a lone "-", leading zeros, a trailing "." or exponent mark).
bool ValidJSONNumber(const QString& text, bool partial);

}  // namespace JsonNumberText
