#pragma once

#include <QByteArray>
#include <QString>

// Windows Latin 1 and Mac Roman, from tables of our own so that every platform decodes alike.
namespace LegacyEncodings {

// False (and text untouched) when a byte has no character in Windows Latin 1
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool DecodeWindowsLatin1(const QByteArray& bytes, QString& text);
// Every byte has a character in Mac Roman.
QString DecodeMacRoman(const QByteArray& bytes);

}  // namespace LegacyEncodings
