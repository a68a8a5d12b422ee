#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace UniversalExtension {

// A window's wanted position and size; -1 in a field means "not given". Travels inside a
// Variant as its packed 32-byte form.
struct WindowDimensionsBRV {
  qint64 Top = 0;
  qint64 Left = 0;
  qint64 Width = 0;
  qint64 Height = 0;

  // Reverses the bytes of each field in place.
  void EndianSwap();
  // Top, Left, Width, Height, 8 bytes each, little-endian when `littleEndian`, else big-endian.
  QByteArray StringValue(bool littleEndian) const;
  // Reads the first 32 bytes; a shorter text leaves the record unchanged and returns false.
  bool SetStringValue(bool littleEndian, const QByteArray& packed);

  bool operator==(const WindowDimensionsBRV&) const = default;
};

}  // namespace UniversalExtension
