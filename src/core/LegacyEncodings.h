#pragma once

#include <QByteArray>
#include <QString>

// Windows Latin 1 and Mac Roman, from tables of our own so that every platform decodes alike.
namespace LegacyEncodings {

// A byte the code page leaves without a character.
constexpr char16_t kUndefined = 0xFFFF;
// The characters of bytes 0x80..0xFF, 128 entries each.
const char16_t* WindowsLatin1High();
const char16_t* MacRomanHigh();

// False (and text untouched) when a byte has no character in Windows Latin 1
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
bool DecodeWindowsLatin1(const QByteArray& bytes, QString& text);
// Every byte has a character in Mac Roman.
QString DecodeMacRoman(const QByteArray& bytes);

}  // namespace LegacyEncodings
