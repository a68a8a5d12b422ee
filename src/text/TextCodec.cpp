#include "text/TextCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Windows-1252 from 0x80 to 0x9F. The five bytes the code page leaves undefined (81, 8D, 8F,
// 90, 9D) map to the C1 controls of the same value, so that every byte reads and writes back
// unchanged.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Mac OS Roman from 0x80 to 0xFF (0xDB is the euro sign, 0xF0 the Apple logo in private use).
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

struct SingleByteTable {
  std::array<char16_t, 256> toUnicode{};
  // Characters of bytes 0x80..0xFF with their byte, sorted by character for lookup.
  std::array<std::pair<char16_t, unsigned char>, 128> fromUnicode{};
};

SingleByteTable MakeTable(TextEncoding encoding) {
  SingleByteTable table;
  for (int b = 0; b < 256; ++b) {
    char16_t ch = char16_t(b);
    if (b >= 0x80) {
      if (encoding == TextEncoding::MacRoman) ch = kMacRomanHigh[b - 0x80];
      else if (b < 0xA0) ch = kWindows1252High[b - 0x80];
    }
    table.toUnicode[b] = ch;
    if (b >= 0x80) table.fromUnicode[b - 0x80] = {ch, static_cast<unsigned char>(b)};
  }
  std::sort(table.fromUnicode.begin(), table.fromUnicode.end());
  return table;
}

const SingleByteTable& TableFor(TextEncoding encoding) {
  static const SingleByteTable windows = MakeTable(TextEncoding::Windows1252);
  static const SingleByteTable mac = MakeTable(TextEncoding::MacRoman);
  return encoding == TextEncoding::MacRoman ? mac : windows;
}

inline bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Strict UTF-8 to UTF-16. out may be null (validation only); it needs room for size units.
bool DecodeUTF8Into(const unsigned char* p, const unsigned char* end, char16_t* out,
                    qsizetype& written) {
  char16_t* d = out;
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & kHighBits) break;
      if (d) {
        for (int i = 0; i < 8; ++i) d[i] = p[i];
        d += 8;
      }
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      if (d) *d++ = c;
      ++p;
      continue;
    }
    char32_t cp;
    if (c < 0xC2) return false;
    if (c < 0xE0) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      cp = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else if (c < 0xF0) {
      if (end - p < 3) return false;
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = c == 0xED ? 0x9F : 0xBF;  // ED A0.. would be a surrogate
      if (p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80) return false;
      cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      p += 3;
    } else if (c < 0xF5) {
      if (end - p < 4) return false;
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
      if (p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
      cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
           (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      p += 4;
    } else {
      return false;
    }
    if (d) {
      if (cp >= 0x10000) {
        cp -= 0x10000;
        *d++ = char16_t(0xD800 + (cp >> 10));
        *d++ = char16_t(0xDC00 + (cp & 0x3FF));
      } else {
        *d++ = char16_t(cp);
      }
    }
  }
  written = d ? d - out : 0;
  return true;
}

bool DecodeUTF16(bool bigEndian, QByteArrayView bytes, QString& text) {
  if (bytes.size() % 2 != 0) return false;
  const qsizetype units = bytes.size() / 2;
  QString result(units, Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(result.data());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (qsizetype i = 0; i < units; ++i) {
    d[i] = bigEndian ? char16_t((p[2 * i] << 8) | p[2 * i + 1])
                     : char16_t(p[2 * i] | (p[2 * i + 1] << 8));
  }
  for (qsizetype i = 0; i < units; ++i) {
    const char16_t u = d[i];
    if (u < 0xD800 || u > 0xDFFF) continue;
    if (!IsHigh(u) || i + 1 >= units || !IsLow(d[i + 1])) return false;
    ++i;
  }
  text = std::move(result);
  return true;
}

bool HasUnpairedSurrogate(QStringView text) {
  const char16_t* s = text.utf16();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i];
    if (u < 0xD800 || u > 0xDFFF) continue;
    if (!IsHigh(u) || i + 1 >= n || !IsLow(s[i + 1])) return true;
    ++i;
  }
  return false;
}

bool EncodeUTF8(QStringView text, QByteArray& bytes) {
  const char16_t* s = text.utf16();
  const qsizetype n = text.size();
  QByteArray out(n * 3, Qt::Uninitialized);
  auto* d = reinterpret_cast<unsigned char*>(out.data());
  for (qsizetype i = 0; i < n; ++i) {
    char32_t cp = s[i];
    if (cp < 0x80) {
      *d++ = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
      *d++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
      *d++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0xD800 || cp > 0xDFFF) {
      *d++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
      *d++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      *d++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
      if (!IsHigh(s[i]) || i + 1 >= n || !IsLow(s[i + 1])) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
      *d++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
      *d++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      *d++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      *d++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
  }
  out.truncate(reinterpret_cast<char*>(d) - out.data());
  bytes = std::move(out);
  return true;
}

bool EncodeUTF16(bool bigEndian, QStringView text, QByteArray& bytes) {
  if (HasUnpairedSurrogate(text)) return false;
  const char16_t* s = text.utf16();
  const qsizetype n = text.size();
  QByteArray out(n * 2, Qt::Uninitialized);
  auto* d = reinterpret_cast<unsigned char*>(out.data());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i];
    d[2 * i + (bigEndian ? 1 : 0)] = static_cast<unsigned char>(u & 0xFF);
    d[2 * i + (bigEndian ? 0 : 1)] = static_cast<unsigned char>(u >> 8);
  }
  bytes = std::move(out);
  return true;
}

bool EncodeSingleByte(TextEncoding encoding, QStringView text, QByteArray& bytes) {
  const SingleByteTable& table = TableFor(encoding);
  const char16_t* s = text.utf16();
  const qsizetype n = text.size();
  QByteArray out(n, Qt::Uninitialized);
  char* d = out.data();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i];
    if (u < 0x80) {
      d[i] = static_cast<char>(u);
      continue;
    }
    const auto it = std::lower_bound(
        table.fromUnicode.begin(), table.fromUnicode.end(), u,
        [](const std::pair<char16_t, unsigned char>& entry, char16_t key) { return entry.first < key; });
    if (it == table.fromUnicode.end() || it->first != u) return false;
    d[i] = static_cast<char>(it->second);
  }
  bytes = std::move(out);
  return true;
}

}  // namespace

namespace TextCodec {

bool IsValidUTF8(QByteArrayView bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  qsizetype written = 0;
  return DecodeUTF8Into(p, p + bytes.size(), nullptr, written);
}

bool Decode(TextEncoding encoding, QByteArrayView bytes, QString& text) {
  switch (encoding) {
    case TextEncoding::UTF8: {
      QString result(bytes.size(), Qt::Uninitialized);
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      qsizetype written = 0;
      if (!DecodeUTF8Into(p, p + bytes.size(), reinterpret_cast<char16_t*>(result.data()), written))
        return false;
      result.truncate(written);
      text = std::move(result);
      return true;
    }
    case TextEncoding::UTF16LE: return DecodeUTF16(false, bytes, text);
    case TextEncoding::UTF16BE: return DecodeUTF16(true, bytes, text);
    case TextEncoding::Windows1252:
    case TextEncoding::MacRoman: {
      const SingleByteTable& table = TableFor(encoding);
      QString result(bytes.size(), Qt::Uninitialized);
      char16_t* d = reinterpret_cast<char16_t*>(result.data());
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      for (qsizetype i = 0; i < bytes.size(); ++i) d[i] = table.toUnicode[p[i]];
      text = std::move(result);
      return true;
    }
  }
  return false;
}

bool Encode(TextEncoding encoding, QStringView text, QByteArray& bytes) {
  switch (encoding) {
    case TextEncoding::UTF8: return EncodeUTF8(text, bytes);
    case TextEncoding::UTF16LE: return EncodeUTF16(false, text, bytes);
    case TextEncoding::UTF16BE: return EncodeUTF16(true, text, bytes);
    case TextEncoding::Windows1252:
    case TextEncoding::MacRoman: return EncodeSingleByte(encoding, text, bytes);
  }
  return false;
}

char16_t SingleByteCharacter(TextEncoding encoding, unsigned char byte) {
  return TableFor(encoding).toUnicode[byte];
}

}  // namespace TextCodec
