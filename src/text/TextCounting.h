#pragma once

#include <QString>
#include <QStringView>

// The counts of the text editor's Statistics sheet. Pure functions of the text.
namespace TextCounting {

// Code points of text, and those that are not Unicode white space.
void CountCharacters(const QString& text, qint64& characters, qint64& nonWhitespace);

// Code points of text: the characters that the status strip and the Statistics sheet both count.
qint64 CharacterCount(QStringView text);
// The surrogate pairs of text that hold a unit of [position, position + length) or join the unit
// before it to the first: all an edit of that range can make or break. A count kept edit by edit
// with it costs the edit, not the text.
qint64 SurrogatePairsAround(QStringView text, qint64 position, qint64 length);

// Lines, at least 1: LF, CR and CR LF each end one; a final break counts the empty line after it.
qint64 FastLineCount(const QString& text);

// Words by Unicode word boundaries; 0 on any failure, never negative.
qint64 WordCount(const QString& text);

}  // namespace TextCounting
