#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>

// A colour value as the engine keeps it: red, green, blue and an alpha that counts
// transparency (0 = opaque). Widgets turn it into a QColor; the engine needs no Gui.
class Color {
 public:
  Color() = default;
  Color(quint8 red, quint8 green, quint8 blue, quint8 transparency = 0)
      : mRed(red), mGreen(green), mBlue(blue), mTransparency(transparency) {}

  // The packed form 0xTTRRGGBB.
  static Color FromPacked(quint32 packed);
  quint32 Packed() const;

  // Text form "&c" + RRGGBBTT (hex); the reader also takes "&h" + packed hex. Case is ignored.
  QString ToText() const;
  static bool FromText(const QString& text, Color& color);

  quint8 Red() const { return mRed; }
  quint8 Green() const { return mGreen; }
  quint8 Blue() const { return mBlue; }
  quint8 Transparency() const { return mTransparency; }

  bool operator==(const Color& other) const { return Packed() == other.Packed(); }
  bool operator!=(const Color& other) const { return !(*this == other); }

 private:
  quint8 mRed = 0;
  quint8 mGreen = 0;
  quint8 mBlue = 0;
  quint8 mTransparency = 0;
};

Q_DECLARE_METATYPE(Color)
