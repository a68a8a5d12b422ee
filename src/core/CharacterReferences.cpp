#include "core/CharacterReferences.h"

namespace CharacterReferences {

namespace {

// The longest reference looked at, "&" to ";" included.
constexpr qsizetype kLongest = 13;

bool AllDigits(QStringView digits, int base) {
  if (digits.isEmpty()) return false;
  for (const QChar c : digits) {
    const char16_t u = c.unicode();
    const bool decimal = u >= u'0' && u <= u'9';
    const bool hex = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    if (!decimal && !(base == 16 && hex)) return false;
  }
  return true;
}

// The character a reference's name (between "&" and ";") stands for; 0 when none.
char32_t CodeOf(QStringView name, Names names) {
  if (name.startsWith(u'#')) {
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    const QStringView digits = name.mid(hex ? 2 : 1);
    if (!AllDigits(digits, hex ? 16 : 10)) return 0;
    bool ok = false;
    const char32_t code = digits.toUInt(&ok, hex ? 16 : 10);
    if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return code;
  }
  static const struct {
    const char* name;
    char32_t code;
  } kNamed[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", 0xA0}};
  const Qt::CaseSensitivity sensitivity = names == Names::AnyCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  for (const auto& entry : kNamed) {
    if (name.compare(QLatin1String(entry.name), sensitivity) == 0) return entry.code;
  }
  return 0;
}

}  // namespace

QString Decode(const QString& text, Names names) {
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  for (qsizetype at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&', at + 1)) {
    const qsizetype end = text.indexOf(u';', at + 1);
    if (end < 0) break;
    if (end - at >= kLongest) continue;
    const char32_t code = CodeOf(QStringView(text).mid(at + 1, end - at - 1), names);
    if (code == 0) continue;
    out += QStringView(text).mid(last, at - last);
    out += QString::fromUcs4(&code, 1);
    last = end + 1;
    at = end;
  }
  out += QStringView(text).mid(last);
  return out;
}

}  // namespace CharacterReferences
