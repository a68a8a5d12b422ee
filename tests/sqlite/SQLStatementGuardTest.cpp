/*
 * Pins down what SQLReadDatabase::CommandText does with a statement on a read-only and on an
 * editing connection: it returns the text to prepare or throws with a fixed message. Table rows
 * pair an SQL text and the editing flag with the expected outcome, and one parameterized body runs
 * them through FailureOf. A separate test covers the byte limit and the NUL check. Accepted text
 * keeps its comments and white space and loses only an ending semicolon.
 */
#include <gtest/gtest.h>

#include "SQLTestSupport.h"
#include "common/CaseName.h"
#include "core/InvalidArgumentException.h"
#include "sqlite/DatabaseException.h"
#include "sqlite/SQLReadDatabase.h"

namespace {

// Also given where a later check would refuse too: DROP TABLE t; SELECT 1 on a read-only
// connection gets this text and not the read-only one.
const char* const kOne = "Only one SQL statement can run at a time.";
const char* const kNumbered = "Numbered SQL parameters are not supported.";
const char* const kNamed = "Named SQL parameters are not supported.";
const char* const kOpen = "The SQL statement has an unfinished quote or comment.";
const char* const kCommand = "The connection command is not permitted.";
const char* const kReadOnly = "This connection is read-only.";
const char* const kSelectOnly = "This viewer accepts read-only SELECT statements only.";

struct GuardCase {
  const char* text;
  bool editing;
  const char* refusal;  // nullptr: accepted
  const char* output;   // the text to prepare when accepted; nullptr: the input unchanged
};

// The flag is printed with the text because rows such as COMMIT occur twice and differ only in it
// and the outcome.
void PrintTo(const GuardCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" editing=" << c.editing;
}

class SQLStatementGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(SQLStatementGuard, AcceptsOrRefusesWithItsMessage) {
  const GuardCase& c = GetParam();
  const QString text = QString::fromUtf8(c.text);
  QString output;
  const QString refusal = SQLTestSupport::FailureOf(
      [&] { output = SQLReadDatabase::CommandText(text, c.editing); });
  if (c.refusal) {
    EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
  } else {
    EXPECT_EQ(refusal, QString());
    // A null output falls back to the input itself, so such a row demands that not one character
    // is altered, comments and case included.
    EXPECT_EQ(output, c.output ? QString::fromUtf8(c.output) : text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SQL, SQLStatementGuard,
    ::testing::Values(
        // The ending ";" goes; what follows it stays; case and white space are kept.
        GuardCase{"  select 1;  ", false, nullptr, "  select 1  "},
        GuardCase{"SELECT 1; -- done", false, nullptr, "SELECT 1 -- done"},
        GuardCase{"SELECT 1; /* x */", false, nullptr, "SELECT 1 /* x */"},
        GuardCase{"SELECT 1;;", false, kOne, nullptr},
        GuardCase{"SELECT 1; SELECT 2", false, kOne, nullptr},
        GuardCase{"SELECT ';' AS a, \"b;\", [c;], `d;` -- ;", false, nullptr, nullptr},
        GuardCase{"SELECT 'it''s'", false, nullptr, nullptr},
        GuardCase{"SELECT 'open", false, kOpen, nullptr},
        GuardCase{"SELECT [open", false, kOpen, nullptr},
        GuardCase{"SELECT 1 /* open", false, kOpen, nullptr},
        GuardCase{"SELECT 1 -- open at the end", false, nullptr, nullptr},
        // Only a line feed ends a line comment, as in SQLite: after a carriage return the
        // comment goes on, so the quote below never opens and the second statement is seen.
        GuardCase{"SELECT 1 --\r'\n; DELETE FROM t; --'", true, kOne, nullptr},
        GuardCase{"SELECT 1 --\r; x", false, nullptr, nullptr},
        // Parameters.
        GuardCase{"SELECT ?", false, nullptr, nullptr},
        GuardCase{"SELECT ?1", false, kNumbered, nullptr},
        GuardCase{"SELECT :a", false, kNamed, nullptr},
        GuardCase{"SELECT @a", false, kNamed, nullptr},
        GuardCase{"SELECT #a", false, kNamed, nullptr},
        GuardCase{"SELECT $a", false, kNamed, nullptr},
        GuardCase{"$SELECT", false, kNamed, nullptr},
        GuardCase{"SELECT a$b, a1$, _$, x$$ FROM t", false, nullptr, nullptr},
        GuardCase{"SELECT ':a', \"@b\", [#c], `$d` -- :e", false, nullptr, nullptr},
        // The first keyword.
        GuardCase{"/* c */ SELECT 1", false, nullptr, nullptr},
        GuardCase{"SEL/**/ECT 1", false, kSelectOnly, nullptr},
        GuardCase{"WITH x AS (SELECT 1) SELECT * FROM x", false, kSelectOnly, nullptr},
        GuardCase{"EXPLAIN SELECT 1", false, kSelectOnly, nullptr},
        GuardCase{"VALUES (1)", false, kSelectOnly, nullptr},
        GuardCase{"(SELECT 1)", false, kSelectOnly, nullptr},
        GuardCase{"", false, kSelectOnly, nullptr},
        GuardCase{" -- only a comment", false, kSelectOnly, nullptr},
        GuardCase{"\"SELECT\"", false, kSelectOnly, nullptr},
        // Transaction commands and pragmas, exactly as the connection uses them.
        GuardCase{"rollback", false, nullptr, nullptr},
        GuardCase{"ROLLBACK;", false, kCommand, nullptr},
        GuardCase{" ROLLBACK", false, kCommand, nullptr},
        GuardCase{"BEGIN", false, kCommand, nullptr},
        GuardCase{"BEGIN EXCLUSIVE TRANSACTION", true, kCommand, nullptr},
        GuardCase{"begin deferred transaction", false, nullptr, nullptr},
        GuardCase{"BEGIN IMMEDIATE TRANSACTION", false, kCommand, nullptr},
        GuardCase{"BEGIN IMMEDIATE TRANSACTION", true, nullptr, nullptr},
        GuardCase{"COMMIT", false, kCommand, nullptr},
        GuardCase{"COMMIT", true, nullptr, nullptr},
        GuardCase{"  pragma Query_Only = on \n", false, nullptr, nullptr},
        GuardCase{"PRAGMA query_only", false, nullptr, nullptr},
        GuardCase{"PRAGMA schema_version", false, nullptr, nullptr},
        GuardCase{"PRAGMA database_list", false, nullptr, nullptr},
        GuardCase{"PRAGMA query_only=ON", false, kCommand, nullptr},
        GuardCase{"PRAGMA query_only = ON;", false, kCommand, nullptr},
        GuardCase{"PRAGMA query_only = OFF", false, kCommand, nullptr},
        GuardCase{"PRAGMA table_info(t)", false, kCommand, nullptr},
        GuardCase{"PRAGMA foreign_keys = ON", false, kCommand, nullptr},
        GuardCase{"PRAGMA foreign_keys = ON", true, nullptr, nullptr},
        // Lower-case dotless i must not turn into an admitted form.
        GuardCase{"PRAGMA database_l\xc4\xb1st", false, kCommand, nullptr},
        // Changes only on an editing connection.
        GuardCase{"INSERT INTO t VALUES (?)", false, kReadOnly, nullptr},
        GuardCase{"INSERT INTO t VALUES (?)", true, nullptr, nullptr},
        GuardCase{"DROP TABLE t; SELECT 1", false, kOne, nullptr},
        GuardCase{"ATTACH 'x' AS y", true, kSelectOnly, nullptr},
        GuardCase{"VACUUM", true, kSelectOnly, nullptr}),
    [](const auto& info) {
      return CaseName::Of(info, std::string(info.param.editing ? "editing_" : "") + info.param.text);
    });

TEST(SQLStatementGuard, RefusesNULBeforeMeasuringAndCountsBytes) {
  // Ends up 300009 bytes long with a NUL in it, so both checks would refuse it. The NUL message
  // shows which one runs first, the reverse of the order in CheckedSelectSQL.
  QString withNul = QStringLiteral("SELECT 1");
  withNul.append(QChar(0));
  withNul.append(QString(300000, QLatin1Char(' ')));
  // Caught by hand because the exception type matters here, and FailureOf reports only the message
  // and error number. FAIL() covers a normal return.
  try {
    SQLReadDatabase::CommandText(withNul, false);
    FAIL() << "accepted a NUL";
  } catch (const InvalidArgumentException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("SQL cannot contain a NUL character."));
  }

  const QString head = QStringLiteral("SELECT 1 -- ");
  // The 12 characters of head and 262132 x's make exactly 262144 bytes, the largest accepted size.
  const QString exact = head + QString(262144 - head.size(), QLatin1Char('x'));
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { SQLReadDatabase::CommandText(exact, false); }),
            QString());
  const QString tooLong = exact + QLatin1Char('x');
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { SQLReadDatabase::CommandText(tooLong, false); }),
            QStringLiteral("The SQL statement is too large."));
  // Fewer than 262,144 characters, but three bytes each.
  const QString wide = head + QString(100000, QChar(0x20AC));
  // The 100012 characters become 300012 bytes in UTF-8.
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { SQLReadDatabase::CommandText(wide, false); }),
            QStringLiteral("The SQL statement is too large."));
}

}  // namespace
