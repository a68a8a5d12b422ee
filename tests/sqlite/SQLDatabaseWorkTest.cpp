#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <variant>

#include "SQLTestSupport.h"
#include "core/Overloaded.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseHost.h"
#include "sqlite/SQLDatabaseWork.h"

namespace {

// The window as the work side sees it: a table list, filter controls and a log of what the
// work's outcomes applied or said.
class FakeHost : public SQLDatabaseHost {
 public:
  QStringList tables;
  int selected = -1;
  QString filter;
  int column = 0;
  QStringList columns;
  bool matchCase = false;
  QString status = QStringLiteral("untouched");
  QString title;
  QStringList messages;
  QList<SQLDataWork::OpenResult> opens;
  QList<std::pair<SQLDataWork::Query, SQLDataWork::QueryResult>> pages;
  QList<std::pair<SQLDataWork::Manual, SQLDataWork::ManualResult>> manualPages;
  QStringList actions;
  int recordClears = 0;
  int progressEnds = 0;
  // Applies begun inside another apply or while the work was in the middle of a step.
  int reentered = 0;
  // The kinds applied, in order, as far as the tests below tell them apart.
  QStringList told;
  // An apply of this kind fails once.
  QString failOn;
  SQLDatabaseWork* work = nullptr;

  void Apply(const SQLDatabaseOutcome::Outcome& outcome) override {
    namespace Out = SQLDatabaseOutcome;
    if (applying > 0 || work->InStep()) ++reentered;
    ++applying;
    struct Done {
      int& depth;
      ~Done() { --depth; }
    } done{applying};
    told.append(std::visit(Overloaded{[](const Out::Opened&) { return QStringLiteral("opened"); },
                                      [](const Out::Status&) { return QStringLiteral("status"); },
                                      [](const Out::ActionsChanged&) { return QStringLiteral("actions"); },
                                      [](const Out::TablePage&) { return QStringLiteral("page"); },
                                      [](const auto&) { return QStringLiteral("other"); }},
                           outcome));
    if (!failOn.isEmpty() && told.last() == failOn) {
      failOn.clear();
      throw std::runtime_error("apply failed");
    }
    std::visit(Overloaded{[this](const Out::Titled& o) { title = o.name; },
                          [this](const Out::Status& o) { status = o.text; },
                          [this](const Out::RecordCleared&) { ++recordClears; },
                          [this](const Out::Opened& o) { ApplyDatabaseOpen(o.result); },
                          [this](const Out::TablePage& o) {
                            pages.append({o.query, o.result});
                            work->MarkDataReady();
                          },
                          [this](const Out::ManualPage& o) {
                            manualPages.append({o.manual, o.result});
                            work->MarkDataReady();
                          },
                          [this](const Out::Message& o) { messages.append(o.text); },
                          [this](const Out::ProgressEnded&) { ++progressEnds; },
                          [this](const Out::WindowAction& o) { actions.append(o.name); },
                          [](const auto&) {}},
               outcome);
  }

  QString SelectedTableName() const { return selected >= 0 ? tables.value(selected) : QString(); }
  // The filter as the controls above set it.
  RecordFilter Filter() const {
    RecordFilter shown;
    shown.text = filter;
    shown.allColumns = column <= 0;
    if (column >= 1) shown.column = columns.value(column);
    shown.matchCase = matchCase;
    return shown;
  }
  // The view a read is asked for: the selected table and the filter above.
  PageView View() const {
    PageView view;
    if (selected >= 0) view.table = tables.value(selected);
    view.noTables = tables.isEmpty();
    view.filter = Filter();
    return view;
  }
  void ApplyDatabaseOpen(const SQLDataWork::OpenResult& result) {
    opens.append(result);
    tables = result.tables;
    selected = tables.isEmpty() ? -1 : 0;
    if (!work->TableAfterEdit().isEmpty()) {
      selected = int(tables.indexOf(work->TableAfterEdit()));
      work->ForgetTableAfterEdit();
    }
    work->AcceptOpenResult(result);
    work->QueueDataQuery(true, View());
  }

 private:
  int applying = 0;
};

class Work : public ::testing::Test {
 protected:
  void SetUp() override {
    mFile = SQLTestSupport::MakeDatabase(QStringLiteral(
        "CREATE TABLE b(x); CREATE TABLE a(y); INSERT INTO a VALUES (1), (2), (3);"));
    host.work = &work;
  }

  // Runs the event loop until the work side is idle with nothing pending.
  void Settle(int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while ((work.IsBusy() || work.DataTimer().isActive()) && clock.elapsed() < timeoutMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    ASSERT_FALSE(work.IsBusy());
  }

  QString mFile;
  FakeHost host;
  SQLDatabaseWork work{host};
};

}  // namespace

TEST_F(Work, OpenListsTablesThenOneQueryShowsTheFirstRecord) {
  work.BeginOpenDatabase(mFile, true);
  EXPECT_EQ(host.title, QStringLiteral("test.sqlite"));
  EXPECT_TRUE(work.IsBusy());
  Settle();
  ASSERT_EQ(host.opens.size(), 1);
  EXPECT_EQ(host.tables, (QStringList{"a", "b"}));
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_TRUE(host.manualPages.isEmpty());
  EXPECT_EQ(host.pages[0].second.count, 3);
  EXPECT_TRUE(host.messages.isEmpty());
  // Opening the shown database again starts nothing.
  work.BeginOpenDatabase(mFile, true);
  EXPECT_FALSE(work.IsBusy());
}

TEST_F(Work, AFilterTypedQuicklyStartsOneQueryWithTheLatestText) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  host.pages.clear();
  const qint64 before = work.DataGeneration();
  for (const char* text : {"1", "12", "123"}) {
    host.filter = QString::fromLatin1(text);
    work.QueueDataQuery(true, host.View());
  }
  EXPECT_EQ(work.DataGeneration(), before + 3);
  EXPECT_FALSE(work.HasWorker()) << "nothing starts before the pause";
  Settle();
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_EQ(host.pages[0].first.filter.text, QStringLiteral("123"));
  EXPECT_EQ(host.pages[0].first.offset, 0);
}

// A read asked for while no worker runs waits for the pause after the last change, whatever the
// poll does meanwhile; a stop during the pause drops it.
TEST_F(Work, AQueuedReadWaitsForThePauseAndAStopDropsIt) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  host.pages.clear();
  work.QueueDataQuery(true, host.View());
  EXPECT_TRUE(work.QueryDelayTimer().isActive());
  EXPECT_FALSE(work.DataTimer().isActive()) << "nothing to poll before the read starts";
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < SQLDatabaseWork::kQueryDelayMilliseconds - 100) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  EXPECT_FALSE(work.HasWorker()) << "started before the pause ended";
  Settle();
  EXPECT_EQ(host.pages.size(), 1);

  host.pages.clear();
  work.QueueDataQuery(true, host.View());
  work.RequestStop();
  EXPECT_FALSE(work.QueryDelayTimer().isActive());
  EXPECT_FALSE(work.QueryPending());
  clock.restart();
  while (clock.elapsed() < SQLDatabaseWork::kQueryDelayMilliseconds + 100) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  EXPECT_FALSE(work.HasWorker());
  EXPECT_TRUE(host.pages.isEmpty());
}

// The read goes with the table and filter it was queued with, and a move to another record keeps
// them; a cleared table view reads without a filter.
TEST_F(Work, AReadGoesWithItsFilterAndRecordMovesKeepIt) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  host.pages.clear();
  host.filter = QStringLiteral("2");
  host.columns = QStringList{QStringLiteral("All columns"), QStringLiteral("y")};
  host.column = 1;
  host.matchCase = true;
  work.QueueDataQuery(true, host.View());
  host.filter = QStringLiteral("changed after the read was asked for");
  host.selected = 1;
  Settle();
  work.ShowRecordAt(0);
  Settle();
  ASSERT_EQ(host.pages.size(), 2);
  for (const auto& [query, page] : host.pages) {
    EXPECT_EQ(query.table, QStringLiteral("a"));
    EXPECT_EQ(query.filter.text, QStringLiteral("2"));
    EXPECT_FALSE(query.filter.allColumns);
    EXPECT_EQ(query.filter.column, QStringLiteral("y"));
    EXPECT_TRUE(query.filter.matchCase);
    EXPECT_EQ(page.count, 1);
  }
  host.pages.clear();
  work.ClearTableState();
  work.ShowRecordAt(0);
  Settle();
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_TRUE(host.pages[0].first.filter.text.isEmpty());
  EXPECT_TRUE(host.pages[0].first.filter.allColumns);
  EXPECT_EQ(host.pages[0].second.count, 3);
}

// A blocked call changes nothing: not the generation, the status, the timer, nor the filter a
// record move reads afterwards.
TEST_F(Work, ABlockedQueueChangesNothing) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  host.filter = QStringLiteral("2");
  work.QueueDataQuery(true, host.View());
  Settle();
  host.pages.clear();
  const struct {
    const char* name;
    std::function<void(bool)> block;
  } blocks[] = {
      {"applying",
       [this, applying = std::make_shared<std::optional<SQLDatabaseWork::Applying>>()](bool on) {
         on ? (void)applying->emplace(work) : applying->reset();
       }},
      {"updating the actions", [this](bool on) { work.SetUpdatingDataActions(on); }},
      {"a modal dialog", [this](bool on) { on ? work.BeginModalDialog() : work.EndModalDialog(); }},
      {"an export", [this](bool on) { work.SetExportActive(on); }},
  };
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.name);
    const qint64 generation = work.DataGeneration();
    host.status = QStringLiteral("kept");
    b.block(true);
    host.filter = QStringLiteral("blocked");
    work.QueueDataQuery(true, host.View());
    b.block(false);
    EXPECT_EQ(work.DataGeneration(), generation);
    EXPECT_EQ(host.status, QStringLiteral("kept"));
    EXPECT_FALSE(work.QueryPending());
    EXPECT_FALSE(work.DataTimer().isActive());
    EXPECT_FALSE(work.QueryDelayTimer().isActive());
  }
  work.ShowRecordAt(0);
  Settle();
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_EQ(host.pages[0].first.filter.text, QStringLiteral("2"));
}

// Clearing the table state (a new list is read, another table is chosen) voids the read asked
// for on it: it never starts, and the one asked for next does.
TEST_F(Work, ClearingTheTableStateDropsItsPendingRead) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  host.pages.clear();
  work.QueueDataQuery(true, host.View());
  ASSERT_TRUE(work.QueryPending());
  work.ClearTableState();
  EXPECT_FALSE(work.QueryPending());
  Settle();
  EXPECT_TRUE(host.pages.isEmpty());
  host.selected = 1;
  work.QueueDataQuery(true, host.View());
  Settle();
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_EQ(host.pages[0].first.table, QStringLiteral("b"));
}

TEST_F(Work, ResultsOfAStoppedOrOlderReadAreDropped) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  host.pages.clear();
  // A change while a read runs cancels it; only the newer read is applied.
  work.ShowRecordAt(1);
  QCoreApplication::processEvents();
  work.StartDataQuery();
  ASSERT_TRUE(work.HasWorker());
  work.ShowRecordAt(2);
  Settle();
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_EQ(host.pages[0].first.offset, 2);

  // A stop during a read drops it without a word and clears the record.
  host.pages.clear();
  work.QueueDataQuery(false, host.View());
  work.StartDataQuery();
  const int clears = host.recordClears;
  work.RequestStop();
  EXPECT_EQ(host.recordClears, clears + 1);
  EXPECT_EQ(host.status, QString());
  Settle();
  EXPECT_TRUE(host.pages.isEmpty());
  EXPECT_TRUE(host.messages.isEmpty());
  // A stop with no worker only raises the generation.
  const qint64 generation = work.DataGeneration();
  host.status = QStringLiteral("kept");
  work.RequestStop();
  EXPECT_EQ(work.DataGeneration(), generation + 1);
  EXPECT_EQ(host.status, QStringLiteral("kept"));
  EXPECT_FALSE(work.DataTimer().isActive());
  EXPECT_FALSE(work.QueryDelayTimer().isActive());
}

// A first page published while the worker still counts is shown at once, and the full result
// replaces it; one of an older read is never shown.
TEST_F(Work, AFirstPageShowsBeforeItsCountAndOnlyForTheCurrentRead) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  std::atomic<bool> release{false};
  SQLDatabaseTasks::SetTableQueryBody([&release](const SQLDataWork::Query& query,
                                                 const std::shared_ptr<SQLDataRequest>& request,
                                                 SQLDataWork::QueryResult& result) {
    SQLDataWork::QueryResult partial = result;
    partial.count = 1;
    partial.countPending = true;
    partial.offset = query.offset;
    request->SetPartialResult(partial);
    while (!release && !request->IsCancelled()) QThread::msleep(2);
    result.count = 3;
  });
  struct Restore {
    ~Restore() { SQLDatabaseTasks::SetTableQueryBody({}); }
  } restore;

  host.pages.clear();
  work.QueueDataQuery(true, host.View());
  QElapsedTimer clock;
  clock.start();
  while (host.pages.isEmpty() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_TRUE(work.HasWorker()) << "shown while the worker still counts";
  EXPECT_TRUE(host.pages[0].second.countPending);
  release = true;
  Settle();
  ASSERT_EQ(host.pages.size(), 2);
  EXPECT_FALSE(host.pages[1].second.countPending);
  EXPECT_EQ(host.pages[1].second.count, 3);

  // A newer read queued before the poll: the older first page is dropped with its result.
  release = false;
  host.pages.clear();
  work.QueueDataQuery(false, host.View());
  work.StartDataQuery();
  ASSERT_TRUE(work.HasWorker());
  QThread::msleep(50);  // the worker has published its first page by now
  work.ShowRecordAt(2);
  release = true;
  Settle();
  // The newer read may end before a poll sees its first page; the older one's never shows.
  ASSERT_FALSE(host.pages.isEmpty());
  for (const auto& [query, page] : host.pages) EXPECT_EQ(query.offset, 2);
  EXPECT_FALSE(host.pages.last().second.countPending);
}

TEST_F(Work, AnOutsideSchemaChangeRereadsTheListAndKeepsTheTable) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  host.selected = 1;  // "b"
  SQLTestSupport::RunSQL(mFile, QStringLiteral("CREATE TABLE c(z);"));
  host.opens.clear();
  host.pages.clear();
  work.QueueDataQuery(true, host.View());
  Settle();
  ASSERT_EQ(host.opens.size(), 1) << "the page saw a newer schema and the catalog was read again";
  EXPECT_EQ(host.tables, (QStringList{"a", "b", "c"}));
  EXPECT_EQ(host.SelectedTableName(), QStringLiteral("b"));
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_EQ(host.pages[0].first.table, QStringLiteral("b"));
  EXPECT_TRUE(host.messages.isEmpty());
  // A table dropped by another program: the list follows, no "no such table".
  SQLTestSupport::RunSQL(mFile, QStringLiteral("DROP TABLE b;"));
  work.QueueDataQuery(true, host.View());
  Settle();
  EXPECT_EQ(host.tables, (QStringList{"a", "c"}));
  EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
}

TEST_F(Work, AWorkerThatCannotStartIsReportedByItsOperation) {
  work.StartThread = [](std::function<void()>) { throw std::runtime_error("no threads left"); };
  struct Case {
    const char* operation;
    bool showOpenErrors;
    const char* message;
  };
  const Case cases[] = {
      {"OPEN", false, ""},
      {"OPEN", true, "The database could not be opened.\n\nno threads left"},
      {"MUTATE", false, "The database edit could not start.\n\nno threads left"},
      {"QUERY", false, "The table could not be loaded.\n\nno threads left"},
      {"MANUAL", false, "The table could not be loaded.\n\nno threads left"},
  };
  for (const Case& c : cases) {
    host.messages.clear();
    if (QString::fromLatin1(c.operation) == QLatin1String("OPEN")) {
      work.BeginOpenDatabase(mFile, c.showOpenErrors);  // the OPEN's own starter
    } else if (QString::fromLatin1(c.operation) == QLatin1String("MUTATE")) {
      work.StartWorker(SQLDataWork::Mutate{});
    } else if (QString::fromLatin1(c.operation) == QLatin1String("MANUAL")) {
      work.StartWorker(SQLDataWork::Manual{});
    } else {
      work.StartWorker(SQLDataWork::Query{});
    }
    EXPECT_FALSE(work.HasWorker()) << c.operation;
    EXPECT_FALSE(work.DataTimer().isActive()) << c.operation;
    EXPECT_FALSE(work.QueryDelayTimer().isActive()) << c.operation;
    EXPECT_EQ(host.messages.join(QString()), QString::fromUtf8(c.message)) << c.operation;
    if (QString::fromLatin1(c.operation) == QLatin1String("OPEN")) { EXPECT_FALSE(work.OpeningDatabase()); }
  }
}

TEST_F(Work, AWindowWaitingToCloseClosesOnceIdle) {
  work.BeginOpenDatabase(mFile, true);
  work.StopForClose();
  Settle();
  EXPECT_TRUE(host.opens.isEmpty()) << "a result that arrives while a close waits is dropped";
  EXPECT_EQ(host.actions, QStringList{QStringLiteral("CloseAfterEdit")});
  EXPECT_FALSE(work.OpeningDatabase());
}

// The host starts a read while it applies the OPEN's list, as the window does: that step runs
// at once, but what it comes to is applied only once the list's apply has returned, before what
// else waits, and the read it queued starts in the same poll rather than after the pause.
TEST_F(Work, AStepTheHostRunsWhileApplyingHandsItsOutcomesAfterThatApply) {
  work.BeginOpenDatabase(mFile, true);
  QElapsedTimer clock;
  clock.start();
  while (host.opens.isEmpty() && clock.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  ASSERT_EQ(host.opens.size(), 1);
  EXPECT_TRUE(work.HasWorker()) << "the read the list asked for started with the list";
  EXPECT_FALSE(work.QueryDelayTimer().isActive());
  const qsizetype opened = host.told.indexOf(QStringLiteral("opened"));
  ASSERT_GE(opened, 0);
  EXPECT_EQ(host.told.mid(opened, 3), (QStringList{"opened", "actions", "status"}))
      << host.told.join(' ').toStdString();
  Settle();
  ASSERT_EQ(host.pages.size(), 1);

  // A filter, a record step, a stop, a schema change seen by a read and a close: no apply runs
  // inside another or inside a step.
  host.filter = QStringLiteral("2");
  work.QueueFilterQuery(host.View());
  Settle();
  work.ShowRecordAt(0);
  work.StartDataQuery();
  work.RequestStop();
  Settle();
  SQLTestSupport::RunSQL(mFile, QStringLiteral("CREATE TABLE c(z);"));
  work.QueueDataQuery(true, host.View());
  Settle();
  EXPECT_EQ(host.opens.size(), 2);
  work.StopForClose();
  Settle();
  EXPECT_EQ(host.reentered, 0);
  EXPECT_FALSE(work.InStep());
}

// A failed apply ends its step's list and reaches the caller; the next step's outcomes still come.
TEST_F(Work, AFailedApplyEndsItsListAndTheNextStepIsStillShown) {
  work.BeginOpenDatabase(mFile, true);
  Settle();
  host.status = QStringLiteral("kept");
  host.failOn = QStringLiteral("actions");
  EXPECT_THROW(work.QueueDataQuery(true, host.View()), std::runtime_error);
  EXPECT_EQ(host.status, QStringLiteral("kept")) << "the status came after the failed apply";
  EXPECT_TRUE(work.QueryPending()) << "the step itself ran to its end";
  EXPECT_FALSE(work.HandingOn());
  host.pages.clear();
  work.ShowRecordAt(1);
  EXPECT_EQ(host.status, QString());
  Settle();
  ASSERT_EQ(host.pages.size(), 1);
  EXPECT_EQ(host.pages[0].first.offset, 1);
  EXPECT_EQ(host.reentered, 0);
}
