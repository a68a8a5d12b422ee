/*
 * Checks a typed query by scanning its text, without parsing it as SQL. One pass copies the text,
 * turns comments into spaces, and hands words and quoted names to the token check together with
 * whether a call follows. The result must then begin with SELECT, and a second pass over the
 * comment-free copy looks for a semicolon with more text behind it. The scanner has to split text
 * where SQLite does, since a difference would let the check judge other tokens than the ones that
 * run. Refusals leave as exceptions; no state is kept between calls.
 */
#include "sqlite/SQLSelectCheck.h"

#include <QStringList>

#include "core/InvalidArgumentException.h"

namespace SQLDatabaseTasks {

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// SQLite takes every character beyond ASCII as part of a name, so such characters start and
// continue words here too. Digits and "$" can only continue one.
bool IsWordStart(char16_t c) { return IsAsciiLetter(c) || c == '_' || c > 127; }
bool IsWordChar(char16_t c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c > 127;
}
bool IsAscii(const QString& text) {
  for (QChar c : text)
    if (c.unicode() > 127) return false;
  return true;
}

// Zero means that the character opens no quoted run, so callers also use this as the test for an
// opener.
char16_t CloserOf(char16_t opener) {
  switch (opener) {
    case '\'':
    case '"':
    case '`':
      return opener;
    case '[':
      return ']';
    default:
      return 0;
  }
}

// The position just past the closer of the quoted run that opens at start, or -1 when the text
// ends inside it.
qsizetype QuotedRunEnd(const QString& text, qsizetype start) {
  const char16_t opener = text.at(start).unicode();
  const char16_t closer = CloserOf(opener);
  qsizetype i = start + 1;
  while (i < text.size()) {
    if (text.at(i).unicode() == closer) {
      // A doubled closer stands for one character inside the run: 'it''s' starting at 0 ends at 7,
      // not at 4. Brackets have no such escape, so the first "]" ends them.
      if (opener != '[' && i + 1 < text.size() && text.at(i + 1).unicode() == closer) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return -1;
}

const QString kCommandWords = QStringLiteral(
    "Only SELECT queries are available. Quote table or column names that use SQL command words.");

}  // namespace

bool IsSQLSpace(char16_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

QString TrimSQLSpace(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && IsSQLSpace(text.at(start).unicode())) ++start;
  while (end > start && IsSQLSpace(text.at(end - 1).unicode())) --end;
  return text.mid(start, end - start);
}

QString AsciiUpper(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() >= 'a' && c.unicode() <= 'z') c = QChar(char16_t(c.unicode() - 32));
  return out;
}

bool SQLFunctionFollows(const QString& text, qsizetype position) {
  qsizetype i = position;
  const qsizetype n = text.size();
  while (true) {
    if (i >= n) return false;
    const char16_t c = text.at(i).unicode();
    if (IsSQLSpace(c)) {
      ++i;
    } else if (c == '-' && i + 1 < n && text.at(i + 1).unicode() == '-') {
      // As in SQLite, only a line feed ends a line comment.
      const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), i + 2);
      if (lineEnd < 0) return false;
      // The line feed itself is skipped as white space in the next round.
      i = lineEnd;
    } else if (c == '/' && i + 1 < n && text.at(i + 1).unicode() == '*') {
      const qsizetype close = text.indexOf(QLatin1String("*/"), i + 2);
      // An unclosed comment only means that no call follows; CheckedSelectSQL raises for it when
      // its own scan gets there.
      if (close < 0) return false;
      i = close + 2;
    } else {
      return c == '(';
    }
  }
}

void CheckSQLToken(const QString& token, bool unquotedWord, bool callFollows) {
  // The refused names are all ASCII, and SQLite folds the case of ASCII letters only, so a token
  // with any other character cannot match one.
  if (!IsAscii(token)) return;
  const QString upper = AsciiUpper(token);
  // Applies to quoted names as well, because SQLite also calls a function whose name is in double
  // quotes. Without a following "(" the same name passes here as an ordinary column or table name.
  if (callFollows) {
    static const QStringList functions = {QStringLiteral("LOAD_EXTENSION"),
                                          QStringLiteral("WRITEFILE"), QStringLiteral("READFILE"),
                                          QStringLiteral("EVAL"), QStringLiteral("FTS3_TOKENIZER")};
    if (functions.contains(upper))
      throw InvalidArgumentException(
          QStringLiteral("File, extension and execution functions are unavailable in this viewer."),
          0);
    if (upper.startsWith(QLatin1String("PRAGMA_")))
      throw InvalidArgumentException(
          QStringLiteral("PRAGMA functions are unavailable in manual queries."), 0);
  }
  // Quoting turns a command word into a plain name, so "update" in double quotes passes where a
  // bare update is refused, even as a column name.
  if (unquotedWord) {
    static const QStringList commands = {
        QStringLiteral("ATTACH"),  QStringLiteral("DETACH"),   QStringLiteral("PRAGMA"),
        QStringLiteral("VACUUM"),  QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),  QStringLiteral("CREATE"),   QStringLiteral("DROP"),
        QStringLiteral("ALTER"),   QStringLiteral("REINDEX"),  QStringLiteral("ANALYZE"),
        QStringLiteral("BEGIN"),   QStringLiteral("COMMIT"),   QStringLiteral("ROLLBACK"),
        QStringLiteral("SAVEPOINT"), QStringLiteral("RELEASE")};
    if (commands.contains(upper)) throw InvalidArgumentException(kCommandWords, 0);
  }
}

QString CheckedSelectSQL(const QString& sql) {
  // Measured in UTF-8 bytes rather than characters, so text beyond ASCII reaches the limit sooner.
  if (sql.toUtf8().size() > 262144)
    throw InvalidArgumentException(
        QStringLiteral("The SELECT statement is too long (maximum 256 KB)."), 0);
  // SQLite stops reading a statement at a NUL, so the text checked and the text run would differ.
  if (sql.contains(QChar(0)))
    throw InvalidArgumentException(QStringLiteral("SQL cannot contain a NUL character."), 0);

  QString cleaned;
  cleaned.reserve(sql.size());
  QString firstWord;
  bool firstWordSet = false;
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = sql.at(i).unicode();
    const char16_t d = i + 1 < n ? sql.at(i + 1).unicode() : 0;
    if (c == '-' && d == '-') {
      // Only a line feed ends it, as SQLite reads it; the line feed stays as text.
      const qsizetype lineEnd = sql.indexOf(QLatin1Char('\n'), i + 2);
      i = lineEnd < 0 ? n : lineEnd;
      cleaned.append(QLatin1Char(' '));
    } else if (c == '/' && d == '*') {
      const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
      if (close < 0)
        throw InvalidArgumentException(QStringLiteral("The SQL block comment is not closed."), 0);
      i = close + 2;
      cleaned.append(QLatin1Char(' '));
    } else if (CloserOf(c)) {
      const qsizetype end = QuotedRunEnd(sql, i);
      if (end < 0)
        throw InvalidArgumentException(
            QStringLiteral("A SQL string or identifier is not closed."), 0);
      if (c != '\'') {
        // The token check needs the name as SQLite understands it, so the quotes come off and
        // doubled closers become single; the copy below keeps the run as typed.
        QString inner = sql.mid(i + 1, end - i - 2);
        if (c != '[') {
          const QString closer(QChar(CloserOf(c)));
          inner.replace(closer + closer, closer);
        }
        CheckSQLToken(inner, false, SQLFunctionFollows(sql, end));
      }
      cleaned.append(QStringView(sql).mid(i, end - i));
      i = end;
    } else if (IsWordStart(c)) {
      qsizetype end = i + 1;
      while (end < n && IsWordChar(sql.at(end).unicode())) ++end;
      const QString word = sql.mid(i, end - i);
      if (!firstWordSet) {
        firstWordSet = true;
        // A first word beyond ASCII is recorded as empty, which fails the SELECT test below.
        firstWord = IsAscii(word) ? AsciiUpper(word) : QString();
      }
      CheckSQLToken(word, true, SQLFunctionFollows(sql, end));
      cleaned.append(word);
      i = end;
    } else {
      cleaned.append(QChar(c));
      ++i;
    }
  }

  cleaned = TrimSQLSpace(cleaned);
  // Both tests are needed. The first word alone would admit "(SELECT 1)", whose text starts with a
  // bracket; the first six characters alone would admit a longer word such as SELECTED.
  if (firstWord != QLatin1String("SELECT") ||
      AsciiUpper(cleaned.left(6)) != QLatin1String("SELECT"))
    throw InvalidArgumentException(
        QStringLiteral("Enter one SELECT statement. Database changes and connection commands are "
                       "unavailable in this viewer."),
        0);

  qsizetype semicolon = -1;
  for (qsizetype at = 0; at < cleaned.size();) {
    const char16_t c = cleaned.at(at).unicode();
    // Quoted runs are stepped over whole, so the semicolon in SELECT ';' separates nothing.
    // Comments are already gone and need no case here.
    if (CloserOf(c)) {
      const qsizetype end = QuotedRunEnd(cleaned, at);
      at = end < 0 ? cleaned.size() : end;
      continue;
    }
    if (c == ';') {
      // Only white space may follow, so "SELECT 1;" passes while "SELECT 1;;" is refused, and at
      // most one semicolon is ever recorded.
      if (!TrimSQLSpace(cleaned.mid(at + 1)).isEmpty())
        throw InvalidArgumentException(
            QStringLiteral("Only one SELECT statement can run at a time."), 0);
      semicolon = at;
    }
    ++at;
  }
  // Trimmed again, since white space may have stood before the semicolon.
  if (semicolon >= 0) cleaned = TrimSQLSpace(cleaned.left(semicolon));
  return cleaned;
}

}  // namespace SQLDatabaseTasks
