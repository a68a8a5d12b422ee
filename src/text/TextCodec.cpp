/*
 * Converts between bytes and UTF-16 text strictly: malformed input, or a character the target
 * encoding lacks, makes the call return false instead of putting in a substitute. Decode and
 * Encode choose the routine by encoding; the single-byte ones share lookup tables built once, and
 * a long UTF-8 decode is split over two threads. Results are built in a local buffer and moved to
 * the caller's argument at the end, so a failed call leaves that argument as it was.
 */
#include "text/TextCodec.h"

#include "core/LegacyEncodings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <system_error>

namespace {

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
      // The legacy tables hold only the upper half, hence the index less 0x80; lower bytes map to
      // themselves.
      ch = encoding == TextEncoding::MacRoman ? LegacyEncodings::MacRomanHigh()[b - 0x80]
                                              : LegacyEncodings::WindowsLatin1High()[b - 0x80];
      // The five bytes Windows-1252 leaves undefined read as the C1 controls of the same value,
      // so that every byte reads and writes back unchanged.
      if (ch == LegacyEncodings::kUndefined) ch = char16_t(b);
    }
    table.toUnicode[b] = ch;
    if (b >= 0x80) table.fromUnicode[b - 0x80] = {ch, static_cast<unsigned char>(b)};
  }
  // Pairs compare by character first, the order that the binary search in EncodeSingleByte depends
  // on.
  std::sort(table.fromUnicode.begin(), table.fromUnicode.end());
  return table;
}

const SingleByteTable& TableFor(TextEncoding encoding) {
  // Both tables are built on the first call, whichever encoding is asked for; the language makes
  // that initialization thread-safe, and they are only read afterwards.
  static const SingleByteTable windows = MakeTable(TextEncoding::Windows1252);
  static const SingleByteTable mac = MakeTable(TextEncoding::MacRoman);
  return encoding == TextEncoding::MacRoman ? mac : windows;
}

inline bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The top bit of each of eight bytes; a word that has none of them set is pure ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Strict UTF-8 to UTF-16; out needs room for size units.
bool DecodeUTF8Into(const unsigned char* p, const unsigned char* end, char16_t* out,
                    qsizetype& written) {
  char16_t* d = out;
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t word;
      // Copied rather than read through a cast pointer, because p can stand at any alignment.
      std::memcpy(&word, p, 8);
      if (const std::uint64_t high = word & kHighBits) {
        // Here the first byte in memory is the lowest in the word, so trailing zeros count the
        // ASCII bytes: for "ab" followed by C3 the lowest set bit is 23, and 23 / 8 is 2. On other
        // byte orders the loop below takes them singly.
        if constexpr (std::endian::native == std::endian::little) {
          // The ASCII bytes before the first high one go at once, not one by one.
          const int ascii = std::countr_zero(high) / 8;
          for (int i = 0; i < ascii; ++i) d[i] = p[i];
          d += ascii;
          p += ascii;
        }
        break;
      }
      for (int i = 0; i < 8; ++i) d[i] = p[i];
      d += 8;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      *d++ = c;
      ++p;
      continue;
    }
    char32_t cp;
    // 80 to BF cannot begin a character, and C0 and C1 would only begin overlong forms of ASCII.
    if (c < 0xC2) return false;
    if (c < 0xE0) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
      // C3 A9 gives (3 << 6) | 0x29, which is U+00E9.
      cp = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
      p += 2;
    } else if (c < 0xF0) {
      if (end - p < 3) return false;
      // After E0, a second byte below A0 would be an overlong form of something under U+0800.
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
      const unsigned char hi = c == 0xED ? 0x9F : 0xBF;  // ED A0.. would be a surrogate
      if (p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80) return false;
      cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      p += 3;
    } else if (c < 0xF5) {
      if (end - p < 4) return false;
      // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
      // U+10FFFF.
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
      if (p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return false;
      cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
           (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      p += 4;
    } else {
      return false;
    }
    // U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00. Four bytes become two units
    // here, so the output never outgrows one unit a byte.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *d++ = char16_t(0xD800 + (cp >> 10));
      *d++ = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      *d++ = char16_t(cp);
    }
  }
  written = d - out;
  return true;
}

bool DecodeUTF16(bool bigEndian, QByteArrayView bytes, QString& text) {
  // Half a unit at the end is an error, not something to drop.
  if (bytes.size() % 2 != 0) return false;
  const qsizetype units = bytes.size() / 2;
  QString result(units, Qt::Uninitialized);
  char16_t* d = reinterpret_cast<char16_t*>(result.data());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (qsizetype i = 0; i < units; ++i) {
    // Assembled from single bytes, so the result does not depend on the byte order of the machine.
    d[i] = bigEndian ? char16_t((p[2 * i] << 8) | p[2 * i + 1])
                     : char16_t(p[2 * i] | (p[2 * i + 1] << 8));
  }
  // Each high surrogate must be followed at once by a low one; the extra step skips that low half,
  // which would otherwise be rejected as unpaired.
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
  // Three bytes a unit is the worst case, as a surrogate pair needs four for its two units; the
  // surplus is cut off at the end.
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
      // The reverse of the split in decoding: D83D DE00 gives 0x10000 + 0xF400 + 0x200, or
      // U+1F600.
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
  // Checked up front, so the loop below can copy units without looking at them.
  if (HasUnpairedSurrogate(text)) return false;
  const char16_t* s = text.utf16();
  const qsizetype n = text.size();
  QByteArray out(n * 2, Qt::Uninitialized);
  auto* d = reinterpret_cast<unsigned char*>(out.data());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i];
    // U+20AC is stored as AC 20 in little-endian order and as 20 AC in big-endian order.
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
    // The search stops at the first entry not below u, which may be a different character, so
    // equality has to be tested too.
    if (it == table.fromUnicode.end() || it->first != u) return false;
    d[i] = static_cast<char>(it->second);
  }
  bytes = std::move(out);
  return true;
}

// From this size on, a second thread decodes the second half.
constexpr qsizetype kHalvedDecode = qsizetype(4) << 20;

// DecodeUTF8Into, in two halves at once for a long text. The second half starts at a byte that
// continues no character, so that each half is valid exactly when the whole is: a character
// the first half leaves unfinished would need that byte to go on.
bool DecodeUTF8(const unsigned char* p, const unsigned char* end, char16_t* out, qsizetype& written) {
  const qsizetype size = end - p;
  const unsigned char* middle = p + size / 2;
  // A valid character has at most three continuation bytes, so a few steps reach the next start.
  // If the split still falls on a continuation byte, the input is malformed and the single pass
  // below rejects it.
  for (int step = 0; step < 4 && middle < end && (*middle & 0xC0) == 0x80; ++step) ++middle;
  if (size < kHalvedDecode || middle >= end || (*middle & 0xC0) == 0x80) return DecodeUTF8Into(p, end, out, written);
  // The first half writes at most a unit a byte, so the second half's units start beyond it.
  char16_t* secondOut = out + (middle - p);
  std::future<std::optional<qsizetype>> second;
  try {
    // The worker fills only the part of the buffer from secondOut on, so the two halves never
    // write to the same units.
    second = std::async(std::launch::async, [middle, end, secondOut]() -> std::optional<qsizetype> {
      qsizetype units = 0;
      if (!DecodeUTF8Into(middle, end, secondOut, units)) return std::nullopt;
      return units;
    });
  } catch (const std::system_error&) {
    // No thread could be started, so the whole text is decoded on this one.
    return DecodeUTF8Into(p, end, out, written);
  }
  qsizetype first = 0;
  const bool firstValid = DecodeUTF8Into(p, middle, out, first);
  // Waits for the worker even if the first half failed, because it writes into a buffer that the
  // caller discards on failure.
  const std::optional<qsizetype> secondUnits = second.get();
  if (!firstValid || !secondUnits) return false;
  // Closes the gap left by multi-byte characters: if 3,000,000 bytes gave 2,000,000 units, the
  // second half moves down by 1,000,000. The ranges can overlap, which memcpy does not allow.
  std::memmove(out + first, secondOut, size_t(*secondUnits) * sizeof(char16_t));
  written = first + *secondUnits;
  return true;
}

}  // namespace

namespace TextCodec {

bool Decode(TextEncoding encoding, QByteArrayView bytes, QString& text) {
  switch (encoding) {
    case TextEncoding::UTF8: {
      // One unit a byte is enough room for any UTF-8 input; truncate then drops what was not
      // written. A byte-order mark is not stripped but decodes to U+FEFF.
      QString result(bytes.size(), Qt::Uninitialized);
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      qsizetype written = 0;
      if (!DecodeUTF8(p, p + bytes.size(), reinterpret_cast<char16_t*>(result.data()), written)) return false;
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
      // Every byte value has an entry, so a single-byte decode cannot fail.
      for (qsizetype i = 0; i < bytes.size(); ++i) d[i] = table.toUnicode[p[i]];
      text = std::move(result);
      return true;
    }
  }
  // Reached only for a value outside the cases above, and reported like any other failure.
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

}  // namespace TextCodec
