/*
 * Runs CheckedSelectSQL over a table of inputs and compares either the cleaned text or the exact
 * refusal message. Each row goes through FailureOf, which turns a thrown RuntimeException into its
 * message and a normal return into an empty string, so one test body serves accepted and refused
 * rows. Inputs for the size and NUL checks are built at run time in a separate test, which also
 * fixes the order of those two checks.
 */
#include <gtest/gtest.h>

#include "SQLTestSupport.h"
#include "common/CaseName.h"
#include "sqlite/SQLSelectCheck.h"

namespace {

using SQLDatabaseTasks::CheckedSelectSQL;

// Messages are compared in full, so a change of wording in the checker has to be repeated here.
// This one also answers empty and comment-only input.
const char* const kFirstWord =
    "Enter one SELECT statement. Database changes and connection commands are unavailable in this "
    "viewer.";
// Outranks two other messages: DELETE FROM t gets this text and not the first-word one, and SELECT
// 1; DELETE FROM t gets it and not the single-statement one.
const char* const kCommandWord =
    "Only SELECT queries are available. Quote table or column names that use SQL command words.";
const char* const kFunction =
    "File, extension and execution functions are unavailable in this viewer.";
const char* const kPragmaFunction = "PRAGMA functions are unavailable in manual queries.";
const char* const kOneSelect = "Only one SELECT statement can run at a time.";
const char* const kBlock = "The SQL block comment is not closed.";
const char* const kUnclosed = "A SQL string or identifier is not closed.";

struct CheckCase {
  const char* text;
  const char* refusal;  // nullptr: accepted
  const char* cleaned;  // expected result when accepted
};

// GoogleTest finds this by argument-dependent lookup and prints the SQL of a failing row; without
// it the struct would appear as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SQLSelectCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SQLSelectCheck, ReturnsCleanedTextOrItsMessage) {
  const CheckCase& c = GetParam();
  QString cleaned;
  const QString refusal = SQLTestSupport::FailureOf(
      [&] { cleaned = CheckedSelectSQL(QString::fromUtf8(c.text)); });
  if (c.refusal) {
    EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
  } else {
    EXPECT_EQ(refusal, QString());
    EXPECT_EQ(cleaned, QString::fromUtf8(c.cleaned));
  }
}

INSTANTIATE_TEST_SUITE_P(
    SQL, SQLSelectCheck,
    ::testing::Values(
        CheckCase{"select Name from t;", nullptr, "select Name from t"},
        CheckCase{"SELECT 1 ;  ", nullptr, "SELECT 1"},
        CheckCase{"SELECT 1; -- end", nullptr, "SELECT 1"},
        CheckCase{"-- first\nSELECT 1\n-- after", nullptr, "SELECT 1"},
        CheckCase{"SELECT a /* x */ b", nullptr, "SELECT a   b"},
        CheckCase{"SELECT 1 /**/", nullptr, "SELECT 1"},
        CheckCase{"SELECT ';' AS s", nullptr, "SELECT ';' AS s"},
        CheckCase{"SELECT 'it''s'", nullptr, "SELECT 'it''s'"},
        CheckCase{"SELECT [a]] FROM t", nullptr, "SELECT [a]] FROM t"},
        CheckCase{"SELECT \"begin\", `delete`, [drop] FROM t", nullptr,
                  "SELECT \"begin\", `delete`, [drop] FROM t"},
        CheckCase{"SELECT 'DELETE' -- DELETE", nullptr, "SELECT 'DELETE'"},
        CheckCase{"SELECT load_extension FROM t", nullptr, "SELECT load_extension FROM t"},
        CheckCase{"SELECT pragma_x FROM t", nullptr, "SELECT pragma_x FROM t"},
        CheckCase{"SELECT :a, @b, ?", nullptr, "SELECT :a, @b, ?"},
        CheckCase{"SELECT * FROM t WHERE x = 1 OR y = 2 -- c\r\nORDER BY 1", nullptr,
                  "SELECT * FROM t WHERE x = 1 OR y = 2  \nORDER BY 1"},
        // Only a line feed ends a line comment: what follows a carriage return stays comment.
        CheckCase{"SELECT 1 --\r DELETE FROM t", nullptr, "SELECT 1"},
        CheckCase{"SELECT \xc3\xa9t\xc3\xa9 FROM t", nullptr, "SELECT \xc3\xa9t\xc3\xa9 FROM t"},
        // Refusals.
        CheckCase{"", kFirstWord, nullptr},
        CheckCase{"   ", kFirstWord, nullptr},
        CheckCase{"/* only */ -- comments", kFirstWord, nullptr},
        CheckCase{"DELETE FROM t", kCommandWord, nullptr},
        CheckCase{"WITH x AS (SELECT 1) SELECT * FROM x", kFirstWord, nullptr},
        CheckCase{"VALUES (1)", kFirstWord, nullptr},
        CheckCase{"EXPLAIN SELECT 1", kFirstWord, nullptr},
        CheckCase{"(SELECT 1)", kFirstWord, nullptr},
        CheckCase{"SELECTED 1", kFirstWord, nullptr},
        CheckCase{"\"SELECT\" 1", kFirstWord, nullptr},
        CheckCase{"S\xc3\xa9LECT 1", kFirstWord, nullptr},
        CheckCase{"SELECT 1; SELECT 2", kOneSelect, nullptr},
        CheckCase{"SELECT 1;;", kOneSelect, nullptr},
        CheckCase{"SELECT 1; DELETE FROM t", kCommandWord, nullptr},
        CheckCase{"SELECT begin FROM t", kCommandWord, nullptr},
        CheckCase{"SELECT :delete", kCommandWord, nullptr},
        CheckCase{"SELECT load_extension('x')", kFunction, nullptr},
        CheckCase{"SELECT LOAD_EXTENSION /* c */ ('x')", kFunction, nullptr},
        CheckCase{"SELECT \"load_extension\"('x')", kFunction, nullptr},
        CheckCase{"SELECT writefile('a', 'b')", kFunction, nullptr},
        CheckCase{"SELECT fts3_tokenizer('x')", kFunction, nullptr},
        CheckCase{"SELECT * FROM pragma_table_info('t')", kPragmaFunction, nullptr},
        CheckCase{"SELECT * FROM [pragma_table_list]()", kPragmaFunction, nullptr},
        CheckCase{"SELECT pragma(1)", kCommandWord, nullptr},
        CheckCase{"SELECT 1 /* open", kBlock, nullptr},
        CheckCase{"SELECT 1 /*/", kBlock, nullptr},
        CheckCase{"SELECT 'open", kUnclosed, nullptr},
        CheckCase{"SELECT [open", kUnclosed, nullptr}),
    CaseName::By(&CheckCase::text));

TEST(SQLSelectCheck, SizeComesBeforeNULAndCountsBytes) {
  const QString head = QStringLiteral("SELECT 1 -- ");
  // The head has 12 characters, so 262132 x's bring the text to exactly 262144 bytes, the longest
  // that is accepted.
  const QString exact = head + QString(262144 - head.size(), QLatin1Char('x'));
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { CheckedSelectSQL(exact); }), QString());
  const QString tooLong = QStringLiteral("The SELECT statement is too long (maximum 256 KB).");
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { CheckedSelectSQL(exact + QLatin1Char('x')); }),
            tooLong);
  // The limit counts UTF-8 bytes: 100000 characters of three bytes each make 300000, although the
  // character count is far below the limit.
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { CheckedSelectSQL(QString(100000, QChar(0x20AC))); }),
            tooLong);
  QString withNul = QStringLiteral("SELECT 'a");
  withNul.append(QChar(0));
  withNul.append(QLatin1Char('\''));
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { CheckedSelectSQL(withNul); }),
            QStringLiteral("SQL cannot contain a NUL character."));
  // Holds both a NUL and too many bytes; the size message shows that the size is checked first.
  EXPECT_EQ(SQLTestSupport::FailureOf([&] { CheckedSelectSQL(withNul + exact); }), tooLong);
}

}  // namespace
