#include <gtest/gtest.h>

#include "SQLTestSupport.h"
#include "core/RuntimeException.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDataWorker.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLDatabaseMutation.h"
#include "sqlite/SQLManualQuery.h"
#include "sqlite/SQLTableQuery.h"

namespace {

using namespace SQLDatabaseTasks;

Dictionary RunWith(const Dictionary& payload, bool cancelFirst = false) {
  auto request = SQLTestSupport::NewRequest(payload);
  if (cancelFirst) request->RequestCancel();
  RunDataWorker(request);
  EXPECT_TRUE(request->HasStarted());
  const auto result = request->Result();
  EXPECT_TRUE(result.has_value());
  return result.value_or(Dictionary());
}

Dictionary Payload(const QString& operation) {
  return Dictionary{{QStringLiteral("operation"), operation}, {QStringLiteral("path"), QStringLiteral("/nowhere")}};
}

}  // namespace

TEST(SQLDataWorker, DispatchAndFailureRecording) {
  struct Case {
    const char* operation;
    const char* error;
    qint64 errorNumber;
    const char* diagnosticFirstLine;
  };
  const QString file = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE t(a);"));
  const Case cases[] = {
      // Unknown and not-yet-installed operations are refused with the same text.
      {"VACUUM", "The database operation is not supported.", 0, "Database VACUUM: Starting the operation (error 0)"},
      // Letter case does not matter: this is a QUERY, refused for want of its table.
      {"qUeRy", "The request has no value for \u201ctable\u201d.", 0,
       "Database qUeRy: Opening the read-only database (error 0)"},
  };
  for (const Case& c : cases) {
    Dictionary payload = Payload(QString::fromLatin1(c.operation));
    payload.SetValue(QStringLiteral("path"), file);
    payload.SetValue(QStringLiteral("generation"), 1);
    const Dictionary result = RunWith(payload);
    EXPECT_EQ(result.Value(QStringLiteral("error")).toString(), QString::fromUtf8(c.error)) << c.operation;
    EXPECT_EQ(result.Value(QStringLiteral("errorNumber")).toLongLong(), c.errorNumber) << c.operation;
    EXPECT_EQ(result.Value(QStringLiteral("diagnostic")).toString().section(QLatin1Char('\n'), 0, 0),
              QString::fromLatin1(c.diagnosticFirstLine))
        << c.operation;
    EXPECT_FALSE(result.Value(QStringLiteral("cancelled")).toBool());
  }
  // OPEN travels as its own type and answers with its own result.
  auto open = SQLTestSupport::NewRequest(SQLDataWork::Open{file, std::nullopt, 1});
  RunDataWorker(open);
  const auto opened = open->Reply();
  ASSERT_TRUE(opened && std::holds_alternative<SQLDataWork::OpenResult>(*opened));
  const auto& listed = std::get<SQLDataWork::OpenResult>(*opened);
  EXPECT_EQ(listed.error, QString());
  EXPECT_EQ(listed.tables, QStringList{QStringLiteral("t")});
  EXPECT_EQ(listed.sourceIdentity, SQLFileIdentity(file));
  EXPECT_FALSE(open->Result().has_value()) << "no payload dictionary for a typed operation";
  auto missing = SQLTestSupport::NewRequest(SQLDataWork::Open{QStringLiteral("/nowhere"), std::nullopt, 1});
  RunDataWorker(missing);
  const auto failed = std::get<SQLDataWork::OpenResult>(missing->Reply().value());
  EXPECT_EQ(failed.error, QStringLiteral("The database file is unavailable. Check its location and access permissions."));
  EXPECT_EQ(failed.diagnostic.section(QLatin1Char('\n'), 0, 0),
            QStringLiteral("Database OPEN: Checking the source (error 0)"));
  EXPECT_FALSE(failed.cancelled);
  // No payload operation at all reads as "UNKNOWN".
  const Dictionary none = RunWith(Dictionary());
  EXPECT_TRUE(none.Value(QStringLiteral("diagnostic")).toString().startsWith(QStringLiteral("Database UNKNOWN: ")));
}

TEST(SQLDataWorker, ACancelBeforeTheStartRunsNothing) {
  int runs = 0;
  SetDataOperation(QStringLiteral("QUERY"), [&runs](const Dictionary&, const std::shared_ptr<SQLDataRequest>&,
                                                    Dictionary&) { ++runs; });
  const Dictionary result = RunWith(Payload(QStringLiteral("QUERY")), true);
  SetDataOperation(QStringLiteral("QUERY"), RunTableQuery);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(result.Value(QStringLiteral("error")).toString(), QString());
  EXPECT_TRUE(result.Value(QStringLiteral("cancelled")).toBool());
  EXPECT_FALSE(result.Value(QStringLiteral("saved")).toBool());
  EXPECT_EQ(result.Value(QStringLiteral("phase")).toString(), QStringLiteral("Starting the operation"));
  EXPECT_FALSE(result.HasKey(QStringLiteral("diagnostic")));
  EXPECT_EQ(result.Keys(), (QStringList{QStringLiteral("error"), QStringLiteral("cancelled"), QStringLiteral("saved"),
                                        QStringLiteral("phase"), QStringLiteral("errorNumber")}));
}

TEST(SQLDataWorker, RaisedFailuresAndCancellationsAfterTheStart) {
  struct Case {
    const char* name;
    std::function<void(const std::shared_ptr<SQLDataRequest>&, Dictionary&)> body;
    const char* error;
    qint64 errorNumber;
    bool cancelled;
    bool diagnostic;
  };
  const Case cases[] = {
      {"empty message",
       [](const std::shared_ptr<SQLDataRequest>&, Dictionary& r) {
         r.SetValue(QStringLiteral("phase"), QStringLiteral("Counting records"));
         throw RuntimeException(QString(), 0);
       },
       "The database operation could not finish.", 0, false, true},
      {"not ours", [](const std::shared_ptr<SQLDataRequest>&, Dictionary&) { throw 42; },
       "The database operation could not finish.", 0, false, true},
      {"error number kept",
       [](const std::shared_ptr<SQLDataRequest>&, Dictionary&) { throw RuntimeException(QStringLiteral("locked"), 5); },
       "locked", 5, false, true},
      {"raised after a cancel is not recorded",
       [](const std::shared_ptr<SQLDataRequest>& q, Dictionary&) {
         q->RequestCancel();
         throw RuntimeException(QStringLiteral("interrupted"), 9);
       },
       "", 0, true, false},
      {"saved, then cancelled, counts as saved",
       [](const std::shared_ptr<SQLDataRequest>& q, Dictionary& r) {
         r.SetValue(QStringLiteral("saved"), true);
         q->RequestCancel();
       },
       "", 0, false, false},
  };
  for (const Case& c : cases) {
    SetDataOperation(QStringLiteral("MANUAL"),
                     [&c](const Dictionary&, const std::shared_ptr<SQLDataRequest>& q, Dictionary& r) { c.body(q, r); });
    const Dictionary result = RunWith(Payload(QStringLiteral("manual")));
    EXPECT_EQ(result.Value(QStringLiteral("error")).toString(), QString::fromLatin1(c.error)) << c.name;
    EXPECT_EQ(result.Value(QStringLiteral("errorNumber")).toLongLong(), c.errorNumber) << c.name;
    EXPECT_EQ(result.Value(QStringLiteral("cancelled")).toBool(), c.cancelled) << c.name;
    EXPECT_EQ(result.HasKey(QStringLiteral("diagnostic")), c.diagnostic) << c.name;
  }
  SetDataOperation(QStringLiteral("MANUAL"), RunManualQuery);
  // The worked example: the first line names the operation as given, the phase and the number.
  SetDataOperation(QStringLiteral("QUERY"), [](const Dictionary&, const std::shared_ptr<SQLDataRequest>&, Dictionary& r) {
    r.SetValue(QStringLiteral("phase"), QStringLiteral("Counting records"));
    throw RuntimeException(QString(), 0);
  });
  const Dictionary query = RunWith(Payload(QStringLiteral("QUERY")));
  SetDataOperation(QStringLiteral("QUERY"), RunTableQuery);
  EXPECT_EQ(query.Value(QStringLiteral("diagnostic")).toString(),
            QStringLiteral("Database QUERY: Counting records (error 0)\nThe database operation could not finish."));
}
