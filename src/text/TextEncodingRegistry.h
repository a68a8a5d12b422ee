#pragma once

#include <QString>

#include <optional>

// The five encodings a text document can be read and saved in.
enum class TextEncoding { UTF8, UTF16LE, UTF16BE, Windows1252, MacRoman };

// Numeric encoding codes as requests, results, the editor and recovery records carry them.
// The values are fixed for good: stored recovery records hold them.
namespace TextEncodingRegistry {

inline constexpr qint64 kCodeUTF8 = 134217984;
inline constexpr qint64 kCodeUTF16LE = 335544576;
inline constexpr qint64 kCodeUTF16BE = 268435712;
inline constexpr qint64 kCodeWindows1252 = 1280;
inline constexpr qint64 kCodeMacRoman = 0;

// The encoding a code names; none for a code of no known encoding. A code that is absent
// altogether must stay absent (std::nullopt) before it reaches here: 0 is Mac Roman.
std::optional<TextEncoding> EncodingForCode(qint64 code);
std::optional<TextEncoding> EncodingForCode(const std::optional<qint64>& code);

qint64 CodeOf(TextEncoding encoding);

// "UTF-8", "UTF-16 LE", "UTF-16 BE", "Windows (Latin 1)" or "Mac Roman".
QString DisplayName(TextEncoding encoding);

}  // namespace TextEncodingRegistry
