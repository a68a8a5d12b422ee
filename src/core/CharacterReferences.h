#pragma once

#include <QString>

namespace CharacterReferences {

// How the names of named references are matched.
enum class Names {
  ExactCase,   // "&amp;" only, as XML spells them
  AnyCase,     // "&AMP;" too, as browsers read old pages
};

// The text with its character references decoded: the five named references of XML, "&nbsp;",
// and numbered references ("&#233;", "&#xE9;"). A reference that names no character (an unknown
// name, zero, a surrogate, past U+10FFFF) stays as written.
QString Decode(const QString& text, Names names);

}  // namespace CharacterReferences
