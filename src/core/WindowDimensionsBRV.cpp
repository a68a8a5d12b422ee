/*
 * Packs four 64-bit window fields into 32 bytes and reads them back; both directions must list the
 * fields in the same order.
 */
#include "core/WindowDimensionsBRV.h"

#include <QtEndian>

namespace UniversalExtension {

void WindowDimensionsBRV::EndianSwap() {
  // A field of -1 has all its bits set, so the swap leaves it -1.
  Top = qbswap(Top);
  Left = qbswap(Left);
  Width = qbswap(Width);
  Height = qbswap(Height);
}

QByteArray WindowDimensionsBRV::StringValue(bool littleEndian) const {
  QByteArray out(32, '\0');
  const qint64 fields[4] = {Top, Left, Width, Height};
  for (int i = 0; i < 4; ++i) {
    if (littleEndian) {
      qToLittleEndian(fields[i], out.data() + 8 * i);
    } else {
      // Top = 1 puts the byte 01 at offset 7 here, but at offset 0 in the little-endian form.
      qToBigEndian(fields[i], out.data() + 8 * i);
    }
  }
  return out;
}

bool WindowDimensionsBRV::SetStringValue(bool littleEndian, const QByteArray& packed) {
  if (packed.size() < 32) return false;
  qint64* fields[4] = {&Top, &Left, &Width, &Height};
  for (int i = 0; i < 4; ++i) {
    const char* at = packed.constData() + 8 * i;
    *fields[i] = littleEndian ? qFromLittleEndian<qint64>(at) : qFromBigEndian<qint64>(at);
  }
  return true;
}

}  // namespace UniversalExtension
