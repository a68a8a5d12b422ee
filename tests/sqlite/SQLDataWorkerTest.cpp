/*
 * Runs database operations through RunDataWorker and checks the reply left in the request. RunWith
 * builds the request, can cancel it beforehand, runs the worker and returns the reply variant,
 * from which OutcomeOf takes the part the result types share. The first test works on a real
 * database file. The others swap the QUERY body through InjectedQuery, so a failure or a cancel
 * happens at a chosen moment and the path need not exist. That body is shared state, so a guard
 * has to end before the next one is made.
 */
#include <gtest/gtest.h>

#include "SQLTestSupport.h"
#include "core/RuntimeException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLReadScope.h"

namespace {

using namespace SQLDatabaseTasks;

// A request cancelled beforehand is still expected to count as started and to hold a reply.
SQLDataWork::Reply RunWith(const SQLDataWork::Operation& operation, bool cancelFirst = false) {
  auto request = SQLTestSupport::NewRequest(operation);
  if (cancelFirst) request->RequestCancel();
  RunDataWorker(request);
  EXPECT_TRUE(request->HasStarted());
  const auto reply = request->Reply();
  EXPECT_TRUE(reply.has_value());
  // A missing reply has already failed the expectation above; the default one lets the caller go
  // on without reading an empty optional.
  return reply.value_or(SQLDataWork::Reply());
}

// What every result carries.
const SQLDataWork::Outcome& OutcomeOf(const SQLDataWork::Reply& reply) {
  // The spelled-out return type keeps this a reference into the variant instead of a copy, so the
  // reply must outlive what is returned. Callers therefore keep the reply in a named variable.
  return std::visit([](const auto& result) -> const SQLDataWork::Outcome& { return result; }, reply);
}

SQLDataWork::Query QueryOf(const QString& file, const QString& table) {
  SQLDataWork::Query query;
  query.path = file;
  query.sourceIdentity = SQLFileIdentity(file);
  query.generation = 1;
  query.table = table;
  return query;
}

// A QUERY body in place of the real one while it lives.
struct InjectedQuery {
  // The destructor installs an empty function and does not bring back an earlier body, so guards
  // must not be nested. Copying is deleted because the copy's end would remove the body while the
  // first guard still lives.
  explicit InjectedQuery(TableQueryBody body) { SetTableQueryBody(std::move(body)); }
  ~InjectedQuery() { SetTableQueryBody({}); }
  InjectedQuery(const InjectedQuery&) = delete;
  InjectedQuery& operator=(const InjectedQuery&) = delete;
};

}  // namespace

TEST(SQLDataWorker, DispatchAndFailureRecording) {
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE t(a);"));
  SQLDataWork::Manual write{QueryOf(file, QString())};
  write.manualSQL = QStringLiteral("DELETE FROM t");
  SQLDataWork::Manual select = write;
  select.manualSQL = QStringLiteral("SELECT 1");
  struct Case {
    const char* name;
    SQLDataWork::Operation operation;
    const char* errorStart;
    qint64 errorNumber;
    const char* diagnosticFirstLine;
  };
  // Error texts are prefixes, since SQLite appends the table name to "no such table". The two
  // refusals with number 0 carry messages that are not SQLite's own.
  const Case cases[] = {
      {"a page of a missing table", QueryOf(file, QStringLiteral("gone")), "no such table", 1,
       "Database QUERY: Reading column names (error 1)"},
      {"a SELECT that writes", write, "Only SELECT queries are available.", 0,
       "Database MANUAL: Checking the source (error 0)"},
      {"a missing file", SQLDataWork::Open{QStringLiteral("/nowhere"), std::nullopt, 1},
       "The database file is unavailable. Check its location and access permissions.", 0,
       "Database OPEN: Checking the source (error 0)"},
      {"a page read", QueryOf(file, QStringLiteral("t")), "", 0, ""},
      {"a SELECT", select, "", 0, ""},
  };
  for (const Case& c : cases) {
    const SQLDataWork::Reply reply = RunWith(c.operation);
    // Each operation answers with its own result, the alternative of the same place.
    EXPECT_EQ(reply.index(), c.operation.index()) << c.name;
    const SQLDataWork::Outcome& outcome = OutcomeOf(reply);
    // Every string starts with an empty prefix, so a case that expects success has to compare the
    // error for equality.
    if (*c.errorStart) {
      EXPECT_TRUE(outcome.error.startsWith(QString::fromUtf8(c.errorStart))) << c.name << ": " << outcome.error.toStdString();
    } else {
      EXPECT_EQ(outcome.error, QString()) << c.name;
    }
    EXPECT_EQ(outcome.errorNumber, c.errorNumber) << c.name;
    // Only the first line is fixed here. An empty diagnostic has an empty first line, which is
    // what the successful cases expect.
    EXPECT_EQ(outcome.diagnostic.section(QLatin1Char('\n'), 0, 0), QString::fromLatin1(c.diagnosticFirstLine)) << c.name;
    EXPECT_FALSE(outcome.cancelled) << c.name;
  }
  // OPEN lists the tables.
  const auto opened = std::get<SQLDataWork::OpenResult>(RunWith(SQLDataWork::Open{file, std::nullopt, 1}));
  EXPECT_EQ(opened.tables, QStringList{QStringLiteral("t")});
  EXPECT_EQ(opened.sourceIdentity, SQLFileIdentity(file));
}

TEST(SQLDataWorker, ACancelBeforeTheStartRunsNothing) {
  int runs = 0;
  // The body only counts its calls, so a count of zero shows that the cancel was seen before the
  // body was reached.
  InjectedQuery injected(
      [&runs](const SQLDataWork::Query&, const std::shared_ptr<SQLDataRequest>&, SQLDataWork::QueryResult&) { ++runs; });
  const SQLDataWork::Reply reply = RunWith(QueryOf(QStringLiteral("/nowhere"), QStringLiteral("t")), true);
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(std::holds_alternative<SQLDataWork::QueryResult>(reply));
  // Nothing but the stop: no failure, no diagnostic, the first phase.
  SQLDataWork::QueryResult expected;
  expected.cancelled = true;
  // Comparing the whole result also catches a stray value in a field that the test does not name.
  EXPECT_TRUE(std::get<SQLDataWork::QueryResult>(reply) == expected);
  // The comparison above would hold for whatever phase a new result starts with, so its text is
  // checked on its own.
  EXPECT_EQ(expected.phase, QStringLiteral("Starting the operation"));
}

TEST(SQLDataWorker, RaisedFailuresAndCancellationsAfterTheStart) {
  struct Case {
    const char* name;
    std::function<void(const std::shared_ptr<SQLDataRequest>&, SQLDataWork::Outcome&)> body;
    const char* error;
    qint64 errorNumber;
    bool cancelled;
    bool diagnostic;
  };
  // An empty message and a thrown int both end in the general text, while a message of its own is
  // kept with its number. In the last case the body returns normally with saved set, and the later
  // cancel must not hide that the change is in the file.
  const Case cases[] = {
      {"empty message",
       [](const std::shared_ptr<SQLDataRequest>&, SQLDataWork::Outcome& r) {
         r.phase = QStringLiteral("Counting records");
         throw RuntimeException(QString(), 0);
       },
       "The database operation could not finish.", 0, false, true},
      {"not ours", [](const std::shared_ptr<SQLDataRequest>&, SQLDataWork::Outcome&) { throw 42; },
       "The database operation could not finish.", 0, false, true},
      {"error number kept",
       [](const std::shared_ptr<SQLDataRequest>&, SQLDataWork::Outcome&) {
         throw RuntimeException(QStringLiteral("locked"), 5);
       },
       "locked", 5, false, true},
      {"raised after a cancel is not recorded",
       [](const std::shared_ptr<SQLDataRequest>& q, SQLDataWork::Outcome&) {
         q->RequestCancel();
         throw RuntimeException(QStringLiteral("interrupted"), 9);
       },
       "", 0, true, false},
      {"saved, then cancelled, counts as saved",
       [](const std::shared_ptr<SQLDataRequest>& q, SQLDataWork::Outcome& r) {
         r.saved = true;
         q->RequestCancel();
       },
       "", 0, false, false},
  };
  for (const Case& c : cases) {
    // Made inside the loop, so each case's body is removed before the next one is installed. The
    // body fills the same result object that the worker replies with.
    InjectedQuery injected([&c](const SQLDataWork::Query&, const std::shared_ptr<SQLDataRequest>& q,
                                SQLDataWork::QueryResult& r) { c.body(q, r); });
    const auto result =
        std::get<SQLDataWork::QueryResult>(RunWith(QueryOf(QStringLiteral("/nowhere"), QStringLiteral("t"))));
    EXPECT_EQ(result.error, QString::fromLatin1(c.error)) << c.name;
    EXPECT_EQ(result.errorNumber, c.errorNumber) << c.name;
    EXPECT_EQ(result.cancelled, c.cancelled) << c.name;
    EXPECT_EQ(!result.diagnostic.isEmpty(), c.diagnostic) << c.name;
  }
  // The worked example: the first line names the operation, the phase and the number.
  InjectedQuery injected([](const SQLDataWork::Query&, const std::shared_ptr<SQLDataRequest>&, SQLDataWork::QueryResult& r) {
    // Set before the throw, the phase must survive the failure, because the diagnostic is built
    // from it.
    r.phase = QStringLiteral("Counting records");
    throw RuntimeException(QString(), 0);
  });
  const auto query = std::get<SQLDataWork::QueryResult>(RunWith(QueryOf(QStringLiteral("/nowhere"), QStringLiteral("t"))));
  EXPECT_EQ(query.diagnostic,
            QStringLiteral("Database QUERY: Counting records (error 0)\nThe database operation could not finish."));
}
