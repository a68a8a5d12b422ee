#include "core/DocumentText.h"
#include "core/ByteOrderMark.h"

#include <cstring>

namespace DocumentText {

QString FromUtf8(QByteArrayView bytes) {
  static const QByteArray kMark = ByteOrderMark::Of(ByteOrderMark::Form::UTF8);
  if (!bytes.startsWith(kMark)) return QString::fromUtf8(bytes);
  // Each leading mark is a character here; the decoder would take the first for a byte-order mark.
  QString text;
  text.reserve(bytes.size());
  while (bytes.startsWith(kMark)) {
    text.append(QChar(0xFEFF));
    bytes = bytes.sliced(kMark.size());
  }
  text.append(QString::fromUtf8(bytes));
  return text;
}

QString FromUtf8(const char* text) { return text ? FromUtf8(QByteArrayView(text, qsizetype(std::strlen(text)))) : QString(); }

qsizetype WholeCut(const QString& text, qsizetype units) {
  if (units <= 0) return 0;
  if (units >= text.size()) return text.size();
  if (text.at(units - 1).isHighSurrogate() && text.at(units).isLowSurrogate()) return units - 1;
  return units;
}

QString LeftWhole(const QString& text, qsizetype units) { return text.left(WholeCut(text, units)); }

}  // namespace DocumentText
