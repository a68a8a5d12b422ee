#include "core/Color.h"

namespace {

bool ParseHex(const QString& digits, quint32& value) {
  if (digits.isEmpty() || digits.size() > 8) return false;
  bool ok = false;
  value = digits.toUInt(&ok, 16);
  return ok;
}

}  // namespace

Color Color::FromPacked(quint32 packed) {
  return Color(quint8(packed >> 16), quint8(packed >> 8), quint8(packed),
               quint8(packed >> 24));
}

quint32 Color::Packed() const {
  return (quint32(mTransparency) << 24) | (quint32(mRed) << 16) | (quint32(mGreen) << 8) |
         quint32(mBlue);
}

QString Color::ToText() const {
  const quint32 rgbt = (quint32(mRed) << 24) | (quint32(mGreen) << 16) |
                       (quint32(mBlue) << 8) | quint32(mTransparency);
  return QStringLiteral("&c") + QStringLiteral("%1").arg(rgbt, 8, 16, QLatin1Char('0')).toUpper();
}

bool Color::FromText(const QString& text, Color& color) {
  if (text.size() < 3 || text.at(0) != u'&') return false;
  const QChar kind = text.at(1).toLower();
  const QString digits = text.mid(2);
  quint32 value = 0;
  if (!ParseHex(digits, value)) return false;
  if (kind == u'h') {
    color = FromPacked(value);
    return true;
  }
  if (kind == u'c') {
    if (digits.size() == 6) {
      color = Color(quint8(value >> 16), quint8(value >> 8), quint8(value));
      return true;
    }
    if (digits.size() == 8) {
      color = Color(quint8(value >> 24), quint8(value >> 16), quint8(value >> 8), quint8(value));
      return true;
    }
  }
  return false;
}
