/*
 * Checks the SQL text that the table view helpers build, both as exact strings and by running it
 * in SQLite. Most tests that need data write a schema to a database file with MakeDatabase, open
 * it through SQLReadDatabase and query it. The filter clause and its bound values form a pair:
 * BuildFilterWhere returns text with one placeholder per term and fills the value list in the same
 * order, so both must go to the same query. The largest test compares the rows chosen by that
 * clause with those chosen by a plainly written condition on a second, raw SQLite connection to
 * the same file.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "SQLTestSupport.h"
#include "sqlite/SQLIdentifier.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLTableQuery.h"
#include "sqlite/SQLTableSpecification.h"

namespace {

using namespace SQLDatabaseTasks;

// The result is one outer pair of quotes with each inner quote written twice, so a name of two
// quotes becomes six: four for the doubled pair and two around them. Dots, spaces, brackets,
// backticks and single quotes pass through as they are, and an empty name still gives a quoted,
// empty identifier.
TEST(SQLQuoteIdentifier, DoublesInnerQuotesAndChangesNothingElse) {
  EXPECT_EQ(QuoteIdentifier(QString()), QStringLiteral("\"\""));
  EXPECT_EQ(QuoteIdentifier(QStringLiteral("a.b c")), QStringLiteral("\"a.b c\""));
  EXPECT_EQ(QuoteIdentifier(QStringLiteral("x\"; DROP TABLE t; --")),
            QStringLiteral("\"x\"\"; DROP TABLE t; --\""));
  EXPECT_EQ(QuoteIdentifier(QStringLiteral("\"\"")), QStringLiteral("\"\"\"\"\"\""));
  EXPECT_EQ(QuoteIdentifier(QStringLiteral("[a]`b'")), QStringLiteral("\"[a]`b'\""));
}

TEST(SQLQuoteIdentifier, HostileNamesRoundTripThroughSQLite) {
  // Each name serves both as a table and as its only column, so quoting is tried in both
  // positions.
  const QStringList names = {QStringLiteral("x\"; DROP TABLE t; --"), QStringLiteral("a.b"),
                             QStringLiteral(" "), QStringLiteral("sélect"), QStringLiteral("\"")};
  QString create;
  for (const QString& name : names)
    create += QStringLiteral("CREATE TABLE ") + QuoteIdentifier(name) + QStringLiteral("(") +
              QuoteIdentifier(name) + QStringLiteral(");");
  const QString file = SQLTestSupport::MakeDatabase(create);
  auto db = SQLReadDatabase::Open(file, nullptr, false);
  auto rows = db->SelectSQL(QStringLiteral("SELECT count(*) FROM main.sqlite_master"));
  // One schema row per name shows that no quote ended its identifier early: had the DROP TABLE
  // text run as a statement, or had two names merged, the count would not be five.
  EXPECT_EQ(rows->IntegerAt(0), names.size());
  for (const QString& name : names) {
    // LIMIT 0 reads no rows, but the prepared statement still reports its column name, which must
    // equal the unquoted original.
    auto one = db->SelectSQL(QStringLiteral("SELECT ") + QuoteIdentifier(name) +
                             QStringLiteral(" FROM ") + QuoteIdentifier(name) +
                             QStringLiteral(" LIMIT 0"));
    EXPECT_EQ(one->NameAt(0), name);
  }
}

TEST(SQLBuildFilterWhere, TermsAndValues) {
  // The list starts with a leftover value to show that BuildFilterWhere empties it even when there
  // is no filter text and hence no clause.
  QVariantList values{1};
  // The filter's four parts are the text, whether all columns are searched, the column used when
  // they are not, and whether case must match.
  EXPECT_EQ(BuildFilterWhere({QStringLiteral("a")}, {QString(), true, QString(), false}, values),
            QString());
  EXPECT_TRUE(values.isEmpty());

  EXPECT_EQ(BuildFilterWhere({QStringLiteral("title")}, {QStringLiteral("ab"), true, QString(), true},
                             values),
            QStringLiteral(" WHERE norvalk_contains_case(\"title\", ?)"));
  EXPECT_EQ(values, QVariantList{QStringLiteral("ab")});

  const QString a = QStringLiteral("norvalk_contains(\"a\", ?)");
  const QString b = QStringLiteral("norvalk_contains(\"b\", ?)");
  // Two terms are joined by OR inside parentheses, while the single term above has none. The same
  // text is bound once per term, hence two values for one filter.
  EXPECT_EQ(BuildFilterWhere({QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("x"), true,
                             QString(), false}, values),
            QStringLiteral(" WHERE (") + a + QStringLiteral(" OR ") + b + QStringLiteral(")"));
  EXPECT_EQ(values.size(), 2);

  // With the all-columns flag off, only the named column gets a term, however many columns are
  // passed in.
  const QString column = BuildFilterWhere({QStringLiteral("a"), QStringLiteral("b")},
                                          {QStringLiteral("x"), false, QStringLiteral("b"), false},
                                          values);
  EXPECT_EQ(column, QStringLiteral(" WHERE ") + b);
}

// Neighbouring terms are joined in rounds: a to e become (a OR b), (c OR d), e, then ((a OR b) OR
// (c OR d)), e, and then one expression. Nesting thus grows with the logarithm of the column
// count, where a plain chain of ORs would go one level deeper per column and could reach SQLite's
// limit on expression depth.
TEST(SQLBuildFilterWhere, CombinesPairwise) {
  QVariantList values;
  QStringList columns;
  for (char c = 'a'; c <= 'e'; ++c) columns.append(QString(QLatin1Char(c)));
  const QString where = BuildFilterWhere(columns, {QStringLiteral("x"), true, QString(), true}, values);
  auto term = [](char c) {
    return QStringLiteral("norvalk_contains_case(\"%1\", ?)").arg(QLatin1Char(c));
  };
  EXPECT_EQ(where, QStringLiteral(" WHERE (((%1 OR %2) OR (%3 OR %4)) OR %5)")
                       .arg(term('a'), term('b'), term('c'), term('d'), term('e')));
  EXPECT_EQ(values.size(), 5);
}

TEST(SQLBuildFilterWhere, AMissingColumnIsRefused) {
  const QString message = QStringLiteral(
      "The selected column is no longer present. Refresh the table and choose a column again.");
  QVariantList values;
  // Column names are compared exactly here: "name" does not stand for "Name", although SQLite
  // itself would accept either. The failure must also leave no values behind.
  EXPECT_EQ(SQLTestSupport::FailureOf([&] {
              BuildFilterWhere({QStringLiteral("Name")}, {QStringLiteral("x"), false,
                               QStringLiteral("name"), false}, values);
            }),
            message);
  EXPECT_TRUE(values.isEmpty());
  // Searching all columns of an empty list fails with the same message, instead of giving an empty
  // clause that would select every row.
  EXPECT_EQ(SQLTestSupport::FailureOf(
                [&] { BuildFilterWhere({}, {QStringLiteral("x"), true, QString(), false}, values); }),
            message);
}

TEST(SQLBuildFilterWhere, MatchesOnlyTextFormsOfNonBlobs) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE TABLE t(v); INSERT INTO t VALUES (12.5), ('A2.5b'), (NULL), (X'322E35'), ('none');"));
  auto db = SQLReadDatabase::Open(file, nullptr, false);
  QVariantList values;
  const QString where =
      BuildFilterWhere({QStringLiteral("v")}, {QStringLiteral("2.5"), true, QString(), false}, values);
  auto rows = db->SelectSQLWithValues(QStringLiteral("SELECT count(*) FROM t") + where, values);
  // The number 12.5 is searched as text and counts along with 'A2.5b'; the NULL and the BLOB do
  // not count, and 'none' does not contain the text.
  EXPECT_EQ(rows->IntegerAt(0), 2);
  rows->Close();
  const QString caseWhere =
      BuildFilterWhere({QStringLiteral("v")}, {QStringLiteral("a2"), true, QString(), true}, values);
  rows = db->SelectSQLWithValues(QStringLiteral("SELECT count(*) FROM t") + caseWhere, values);
  // With case matching on, "a2" does not find 'A2.5b'.
  EXPECT_EQ(rows->IntegerAt(0), 0);
}

// The plain SQL form of the filter test without Match case folds both sides by Unicode's simple
// case folding, character by character, keeping bytes that are not UTF-8.
void ReferenceFold(sqlite3_context* context, int, sqlite3_value** arguments) {
  // NULL stays NULL, so the instr comparison built on it is NULL too and the row is not selected.
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // The byte length is passed explicitly because the text may hold NUL characters, at which a
  // length taken from the C string would stop.
  const QByteArray text(reinterpret_cast<const char*>(sqlite3_value_text(arguments[0])), sqlite3_value_bytes(arguments[0]));
  const QByteArray folded = SQLTestSupport::CaseFolded(text);
  // SQLite has to copy the result, since the folded bytes are destroyed when this function
  // returns.
  sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// The clause selects exactly the rows of the plain SQL form of the filter test, for values where
// a LIKE or a lower-casing shortcut would differ: NULLs, BLOBs, numbers, non-ASCII letters, LIKE
// and GLOB wildcards, embedded NUL characters and bytes that are not UTF-8, in databases of both
// text encodings.
TEST(SQLBuildFilterWhere, SelectsTheRowsOfThePlainInstrForm) {
  // The long value puts its match after 500 letters x, and the filter "xneedle" spans the join.
  // CAST from a BLOB is how text with NUL characters or malformed bytes gets into the table.
  const QString rows = QStringLiteral(
      "CREATE TABLE t(a, b);"
      "INSERT INTO t VALUES (NULL, 'abc'), (12.5, 125), (-3, 1e100), (0.1, 9223372036854775807),"
      " ('Abc', 'aBC'), ('ÉCOLE', 'école'), ('STRASSE', 'straße'), ('İi', 'ǅ'),"
      " ('%', '_'), ('a%b', 'a_b'), ('\\', 'a\\%b'), ('x''y', '[*?]'),"
      " (X'00', X'616263'), (CAST(X'61006263' AS TEXT), CAST(X'FF61' AS TEXT)),"
      " (CAST(X'A9' AS TEXT), CAST(X'C3' AS TEXT)), ('', 'ab' || char(65533) || 'cd'),"
      " (printf('%.*c', 500, 'x') || 'Needle', 'b'), ('ABC', NULL);");
  const QStringList filters = {
      "a",  "A",    "abc", "ABC", "bc",  "%",  "_",   "a%b",   "a_b",      "\\", "\\%", "É",
      "é",  "ß",    "ss",  "İ",   "i",   "ǅ",  "2.5", "1.0e+", "0.1",      "-3", "'",   "*",
      "[",  "©",    "\xEF\xBF\xBD", "xneedle", "NEEDLE", "9223372036854775807", "x'y", "a\\%",
      QString::fromUtf8("\xEF\xBF\xBD" "cd"), QString(QChar(0)) + "bc", "e+100"};
  for (const char* encoding : {"UTF-8", "UTF-16le"}) {
    const QString file = SQLTestSupport::MakeDatabase(
        QStringLiteral("PRAGMA encoding = '%1';").arg(QLatin1String(encoding)) + rows);
    auto db = SQLReadDatabase::Open(file, nullptr, false);
    // This connection has only reference_fold added to it, so the expected rows do not depend on
    // the functions that the tested clause calls.
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_create_function_v2(plain, "reference_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, ReferenceFold,
                               nullptr, nullptr, nullptr);
    // Returns the matching rowids as one comma-separated string. The inner ORDER BY gives both
    // sides the same sequence, and when nothing matches group_concat is NULL, which leaves the
    // string empty.
    auto plainSelected = [&](const QString& where, const QVariantList& values) {
      sqlite3_stmt* statement = nullptr;
      const QByteArray sql = (QStringLiteral("SELECT group_concat(rowid) FROM (SELECT rowid FROM t") + where +
                              QStringLiteral(" ORDER BY rowid)")).toUtf8();
      EXPECT_EQ(sqlite3_prepare_v2(plain, sql.constData(), -1, &statement, nullptr), SQLITE_OK) << sql.constData();
      for (int i = 0; i < values.size(); ++i) {
        const QByteArray value = values.at(i).toString().toUtf8();
        // Parameters count from 1. The explicit size keeps a filter that begins with a NUL
        // character whole, and SQLite must copy the bytes because they live for only one pass of
        // the loop.
        sqlite3_bind_text(statement, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT);
      }
      QString ids;
      if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        ids = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      sqlite3_finalize(statement);
      return ids;
    };
    // Runs the same outer query through SQLReadDatabase, so a difference in the id lists can come
    // only from the clause or from how it is evaluated.
    auto selected = [&](const QString& where, const QVariantList& values) {
      auto found = db->SelectSQLWithValues(
          QStringLiteral("SELECT group_concat(rowid) FROM (SELECT rowid FROM t") + where +
              QStringLiteral(" ORDER BY rowid)"),
          values);
      const QString ids = found->TextAt(0);
      found->Close();
      return ids;
    };
    // Counts the combinations that select at least one row, out of 210 per encoding: 35 filters,
    // two case settings and three column choices.
    int matched = 0;
    for (const QString& filter : filters) {
      for (const bool matchCase : {false, true}) {
        for (const QString& column : {QString(), QStringLiteral("a"), QStringLiteral("b")}) {
          QVariantList values;
          const QString where =
              BuildFilterWhere({QStringLiteral("a"), QStringLiteral("b")}, {filter, column.isEmpty(),
                               column, matchCase}, values);
          QStringList terms;
          QVariantList plainValues;
          for (const char* name : {"a", "b"}) {
            if (!column.isEmpty() && column != QLatin1String(name)) continue;
            const QString tested = QStringLiteral("CAST(%1 AS TEXT)").arg(QLatin1String(name));
            // A term for column a without case matching reads (typeof(a) <> 'blob' AND
            // instr(reference_fold(CAST(a AS TEXT)), reference_fold(?)) > 0). Both sides are
            // folded or neither is. The type test looks at the raw column, because after the CAST
            // a BLOB could no longer be told from text.
            terms << QStringLiteral("(typeof(%1) <> 'blob' AND instr(%2, %3) > 0)")
                         .arg(QLatin1String(name),
                              matchCase ? tested : QStringLiteral("reference_fold(") + tested + QStringLiteral(")"),
                              matchCase ? QStringLiteral("?") : QStringLiteral("reference_fold(?)"));
            plainValues << filter;
          }
          const QString expected =
              plainSelected(QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" OR ")), plainValues);
          EXPECT_EQ(selected(where, values), expected)
              << encoding << " filter " << filter.toStdString() << " case " << matchCase << " column "
              << column.toStdString();
          if (!expected.isEmpty()) ++matched;
        }
      }
    }
    sqlite3_close(plain);
    // The table is not one where nothing matches.
    EXPECT_GT(matched, 100) << encoding;
  }
}

// One schema with the order expected for one of its objects; the name only labels failures.
struct OrderCase {
  const char* name;
  const char* schema;
  const char* table;
  // Key columns are passed in the order of the table's columns: PRIMARY KEY(b, a) is given as a,
  // b, and the terms keep that sequence.
  QStringList keys;
  QStringList expected;
  // The rowid name that no column hides, or empty when the object has no usable one.
  const char* alias;
};

// A rowid, where reachable, ends the order and settles ties, also after key columns, since those
// may hold NULLs more than once. A column named ROWID hides that alias regardless of case, so
// _rowid_ is taken instead. With all three aliases hidden, or for a view, every column becomes a
// term with COLLATE BINARY, so that values differing only under another collation still sort
// apart. A WITHOUT ROWID table needs just its key.
TEST(SQLStableRowOrder, TermsByKindOfObject) {
  const OrderCase cases[] = {
      {"plain", "CREATE TABLE t(a, b)", "t", {}, {QStringLiteral("\"t\".\"rowid\"")}, "rowid"},
      {"keys", "CREATE TABLE t(a, b, c, PRIMARY KEY(b, a))", "t",
       {QStringLiteral("a"), QStringLiteral("b")},
       {QStringLiteral("\"a\""), QStringLiteral("\"b\""), QStringLiteral("\"t\".\"rowid\"")},
       "rowid"},
      {"rowid column", "CREATE TABLE t(ROWID, b)", "t", {}, {QStringLiteral("\"t\".\"_rowid_\"")},
       "_rowid_"},
      {"all aliases", "CREATE TABLE t(rowid, _rowid_, oid)", "t", {},
       {QStringLiteral("\"rowid\" COLLATE BINARY"), QStringLiteral("\"_rowid_\" COLLATE BINARY"),
        QStringLiteral("\"oid\" COLLATE BINARY")},
       ""},
      {"without rowid", "CREATE TABLE t(k TEXT PRIMARY KEY, v) WITHOUT ROWID", "t",
       {QStringLiteral("k")}, {QStringLiteral("\"k\"")}, ""},
      {"view", "CREATE TABLE t(a); CREATE VIEW v AS SELECT a, a + 1 AS b FROM t", "v", {},
       {QStringLiteral("\"a\" COLLATE BINARY"), QStringLiteral("\"b\" COLLATE BINARY")}, ""},
      {"quoted", "CREATE TABLE \"x\"\"y\"(a)", "x\"y", {}, {QStringLiteral("\"x\"\"y\".\"rowid\"")},
       "rowid"},
      // A trigger may share the table's name; the table is still the object.
      {"trigger of its name", "CREATE TABLE a(x); CREATE TRIGGER t AFTER INSERT ON a BEGIN SELECT 1; END; CREATE TABLE t(y)",
       "t", {}, {QStringLiteral("\"t\".\"rowid\"")}, "rowid"},
  };
  for (const OrderCase& c : cases) {
    const QString file = SQLTestSupport::MakeDatabase(QString::fromLatin1(c.schema));
    auto db = SQLReadDatabase::Open(file, nullptr, false);
    const QString table = QString::fromLatin1(c.table);
    // Reading the names from an empty SELECT works alike for tables and views.
    auto names = db->SelectSQL(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(table) +
                               QStringLiteral(" LIMIT 0"));
    QStringList columns;
    for (qint64 i = 0; i < names->ColumnCount(); ++i) columns.append(names->NameAt(i));
    names->Close();
    QString alias;
    // The type is looked up by name, which is where a trigger called t could be mistaken for the
    // table t.
    const QString type = ReadTableSpecification(*db, table, nullptr).type;
    // The alias is an output, filled by the same call that returns the terms.
    const QStringList terms = StableRowOrder(*db, table, type, columns, c.keys, alias);
    EXPECT_EQ(terms, c.expected) << c.name;
    EXPECT_EQ(alias, QString::fromLatin1(c.alias)) << c.name;
    // Every order is valid SQL for its object.
    EXPECT_EQ(SQLTestSupport::FailureOf([&] {
                db->SelectSQL(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(table) +
                              QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", ")));
              }),
              QString())
        << c.name;
  }
}

}  // namespace
