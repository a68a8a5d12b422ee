#pragma once

#include <QString>
#include <QVariant>

// Small stateless helpers of the GlobalMethods module. Safe on any thread.
namespace GlobalMethods {

// False for Nil, "", "false"/"no"/"off" (any case, untrimmed) and numeric zero; else True.
bool CBool(const QVariant& value);

// The singular exactly when count == 1.0.
QString PluralizeBRV(double count, const QString& singular, const QString& plural);

// A new random UUID: 32 upper-case hex digits grouped with "-".
QString GenerateUUID();

// 0-based position of the last (possibly overlapping) occurrence, case-insensitive; -1 when
// none; the text's length for an empty search text.
qsizetype LastIndexOf(const QString& text, const QString& search);

// Whether text is the name, letter case aside: commands, operations, kinds, actions and the
// like are matched so. A file that matches many brings these in with a using-declaration.
bool Same(const QString& text, const char* name);
bool Same(const QString& text, const QString& name);
inline bool Is(const QString& text, const char* name) { return Same(text, name); }

QString LiteralAsStringBRV(const QString& text);
int Win32FixFontSize(const QString& fontName, int fontSize);

inline constexpr int kRaisedExceptionNumber = 13371337;

// Raises a RuntimeException carrying the message and kRaisedExceptionNumber.
[[noreturn]] void RaiseNewException(const QString& message);

}  // namespace GlobalMethods
