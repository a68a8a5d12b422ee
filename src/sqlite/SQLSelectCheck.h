#pragma once

#include <QString>

namespace SQLDatabaseTasks {

// SQLite's own white space (sqlite3Isspace).
bool IsSQLSpace(char16_t c);
// The text without SQLite white space at either end.
QString TrimSQLSpace(const QString& text);
// Upper case of ASCII letters only: no other letter may turn into one of the admitted forms.
QString AsciiUpper(const QString& text);

// The check of a typed SELECT: exactly one statement that begins with SELECT, no command word
// unquoted, no file, extension, execution or pragma function called. Returns the text with
// comments made single spaces, outer white space trimmed and a final ";" removed, or raises
// InvalidArgumentException.
QString CheckedSelectSQL(const QString& sql);

// Raises when a token is refused: quoted is False for an unquoted word, callFollows when "("
// comes next.
void CheckSQLToken(const QString& token, bool unquotedWord, bool callFollows);

// True when the first character at or after position that is neither white space nor part of a
// comment is "(".
bool SQLFunctionFollows(const QString& text, qsizetype position);

}  // namespace SQLDatabaseTasks
