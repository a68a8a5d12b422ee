#pragma once

#include <QString>

// The clean-up transforms of the text editor's Cleanup sheet. Each takes text whose line ends
// are LF and returns a new text; none reports an error.
namespace TextCleanup {

// Removes horizontal white space before each LF and at the very end.
QString TrimTrailingWhitespaceLF(const QString& text);

// Every run of blank lines (empty or white space only) becomes one empty line.
QString NormalizeBlankLinesLF(const QString& text);

// Tabs to spaces (toSpaces) or runs of spaces to tabs, keeping every visible column; columns
// are counted in code points from the start of each line.
QString ConvertTabs(const QString& text, qint64 tabWidth, bool toSpaces);

// piece repeated count times; empty for a count of 0 or less.
QString RepeatWhitespace(const QString& piece, qint64 count);

// Removes invisible control and formatting characters (C0 and C1 controls but tab, LF and CR;
// soft hyphen; zero-width and byte-order marks; bidirectional controls; word joiner).
QString ZapGremlins(const QString& text);

}  // namespace TextCleanup
