#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>

#include <sqlite3.h>

#include "../SQLTestSupport.h"
#include "app/App.h"
#include "app/SQLDatabaseShell.h"
#include "common/AccessibleWalk.h"
#include "common/WindowFitCheck.h"
#include "controls/CheckboxBRV.h"
#include "controls/PopupMenuBRV.h"
#include "controls/TextAreaUndo.h"
#include "controls/TextFieldUndo.h"
#include "controls/table/ConditionPopupCellBRV.h"
#include "controls/table/ConditionTableBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "core/RuntimeException.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "core/DocumentRegistry.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "windows/MessageBoxLayout.h"
#include "windows/wndPrompt.h"
#include "prefs/CorePreferences.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLTableQuery.h"
#include "sqlite/ui/wndSQLDatabase.h"
#include "sqlite/ui/wndSQLQuery.h"

namespace {

bool WaitIdle(wndSQLDatabase* window) {
  // Generous: a loaded machine runs the worker slowly, and only the state matters here.
  return QTest::qWaitFor([&] { return !window->IsBusy() && !window->Work().DataTimer().isActive(); }, 30000);
}

QStringList Column(DesktopTableBRV* table, int column) {
  QStringList texts;
  for (int row = 0; row < table->RowCount(); ++row) texts << table->CellTextAt(row, column);
  return texts;
}

// Holds the worker before its count numbered held (every count when -1) until released; at its
// end it lets the worker go and removes the hook, so a failed check leaves no worker waiting.
class HeldCount {
 public:
  explicit HeldCount(int held = -1) {
    SQLDatabaseTasks::SetBeforeCountHook([this, held] {
      if (held < 0 || mCounts++ == held)
        while (!mReleased) QThread::msleep(2);
    });
  }
  ~HeldCount() {
    Release();
    SQLDatabaseTasks::SetBeforeCountHook({});
  }
  HeldCount(const HeldCount&) = delete;
  HeldCount& operator=(const HeldCount&) = delete;
  void Release() { mReleased = true; }

 private:
  std::atomic<int> mCounts{0};
  std::atomic<bool> mReleased{false};
};

class SQLWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    app = std::make_unique<App>();
    app->InstallMenus();
    app->ExitEventLoop = [this](int code) { exits.append(code); };
    app->AskStopTasks = [this] { return stopAnswer; };
    SQLDatabaseShell::Install();
    const QString longText = QString(257, QLatin1Char('x'));
    mFile = SQLTestSupport::MakeDatabase(QStringLiteral(
        "CREATE TABLE zeta(a); CREATE TABLE Alpha(id INTEGER PRIMARY KEY, t TEXT, b BLOB, n);"
        "CREATE VIEW beta AS SELECT 1 AS one;"
        "INSERT INTO Alpha VALUES (1, '%1', X'0102', NULL), (2, 'two\r\nlines', NULL, 'x,y'), (3, '%2', NULL, 1.5);")
                                            .arg(longText, longText.left(256)));
  }
  void TearDown() override {
    wndSQLQuery::TestDriver = nullptr;
    // Closing a window can delete other top-level widgets (its record form), so the list is
    // taken as guarded pointers first.
    QList<QPointer<wndSQLDatabase>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<wndSQLDatabase*>(widget)) windows.append(window);
    for (const QPointer<wndSQLDatabase>& window : windows) {
      if (!window) continue;
      window->RequestStop();
      WaitIdle(window);
      if (window) window->CloseBRV();
    }
    QTest::qWait(20);
    app.reset();
  }

  wndSQLDatabase* Open() {
    if (!CommandOpenSQLDatabase::OpenDatabaseFile(mFile, true, nullptr)) return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<wndSQLDatabase*>(widget); window && window->SourceFile() == mFile) {
        window->MessageShower = [this](const QString& text) { messages.append(text); };
        return WaitIdle(window) ? window : nullptr;
      }
    }
    return nullptr;
  }

  std::unique_ptr<App> app;
  QString mFile;
  QStringList messages;
  QList<int> exits;
  int stopAnswer = 1;
};

}  // namespace

TEST_F(SQLWindow, OpensListsTablesAndShowsTheFirstRecord) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("test.sqlite"));
  // Tables and views together, ASCII case ignored.
  EXPECT_EQ(Column(window->lstTables(), 0), (QStringList{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(window->lstTables()->SelectedRowIndex(), 0);
  EXPECT_EQ(Column(window->lstStructure(), 0), (QStringList{"id", "t", "b", "n"}));
  EXPECT_EQ(Column(window->lstRecords(), 0), (QStringList{"id", "t", "b", "n"}));
  const QStringList values = Column(window->lstRecords(), 1);
  EXPECT_EQ(values.at(1), QString(253, QLatin1Char('x')) + QChar(0x2026)) << "257 characters are cut";
  EXPECT_EQ(window->lstRecords()->CellTagAt(1, 1).toByteArray(), QByteArray(257, 'x')) << "the whole value stays";
  EXPECT_EQ(values.at(2), QStringLiteral("BLOB (2 bytes)"));
  EXPECT_EQ(values.at(3), QStringLiteral("NULL"));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 3"));
  EXPECT_TRUE(DocumentRegistry::Contains(window));
  EXPECT_TRUE(messages.isEmpty());
  // Opening the same file again brings the same window forward.
  EXPECT_TRUE(CommandOpenSQLDatabase::OpenDatabaseFile(mFile, true, nullptr));
  int windows = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) windows += qobject_cast<wndSQLDatabase*>(widget) != nullptr;
  EXPECT_EQ(windows, 1);
}

TEST_F(SQLWindow, NavigationFilterAndStatusTexts) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  // Two quick presses move two records: the second counts from the record the first asked for.
  EXPECT_TRUE(window->GoNextRecord());
  EXPECT_TRUE(window->GoNextRecord());
  EXPECT_FALSE(window->GoNextRecord()) << "the last record, though not yet read";
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 3 of 3"));
  EXPECT_EQ(Column(window->lstRecords(), 1).at(1), QString(256, QLatin1Char('x'))) << "256 characters show whole";
  EXPECT_FALSE(window->GoNextRecord()) << "the last record";
  ASSERT_TRUE(window->GoPrevRecord());
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 2 of 3"));
  EXPECT_EQ(Column(window->lstRecords(), 1).at(1), QStringLiteral("two lines")) << "CR LF shows as one space";
  ASSERT_TRUE(window->GoNextRecord());
  ASSERT_TRUE(WaitIdle(window));

  window->txtTableSearch()->setText(QStringLiteral("LINES"));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 1 matching (3 total)"));
  window->chkFilterCase()->SetValue(true);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("No matches"));
  // Escape empties the field and reads the table again from its first record.
  QTest::keyClick(window->txtTableSearch(), Qt::Key_Escape);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->txtTableSearch()->text(), QString());
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 3"));

  // An empty table.
  window->lstTables()->SetSelectedRowIndex(2);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("No records"));
}

TEST_F(SQLWindow, AFilteredRecordShowsWhileItsMatchesAreCounted) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  // The real page read, held at its end until the test lets it finish.
  std::atomic<bool> release{false};
  SQLDatabaseTasks::SetTableQueryBody([&release](const SQLDataWork::Query& query,
                                                 const std::shared_ptr<SQLDataRequest>& request,
                                                 SQLDataWork::QueryResult& result) {
    SQLDatabaseTasks::RunTableQuery(query, request, result);
    while (!release && !request->IsCancelled()) QThread::msleep(2);
  });
  struct Restore {
    ~Restore() { SQLDatabaseTasks::SetTableQueryBody({}); }
  } restore;
  window->txtTableSearch()->setText(QStringLiteral("LINES"));
  const QString counting = QStringLiteral("Record 1 matching (3 total) \u2022 counting\u2026");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblFilterStatus()->text() == counting; }, 30000));
  EXPECT_TRUE(window->Work().HasWorker());
  EXPECT_EQ(Column(window->lstRecords(), 1).at(1), QStringLiteral("two lines"));
  // The count that ends the read leaves the shown page as it is: no row of it is built again.
  int rebuilt = 0;
  QObject watching;
  for (QAbstractItemModel* model : {window->lstRecords()->model(), window->lstStructure()->model()}) {
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &watching, [&rebuilt] { ++rebuilt; });
    QObject::connect(model, &QAbstractItemModel::modelReset, &watching, [&rebuilt] { ++rebuilt; });
  }
  release = true;
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 1 matching (3 total)"));
  EXPECT_EQ(Column(window->lstRecords(), 1).at(1), QStringLiteral("two lines"));
  EXPECT_EQ(rebuilt, 0);
  EXPECT_EQ(window->popFilterColumn()->currentIndex(), 0);
}

// A filter's first match shows before the table is counted, then with the table's count while
// the matches are counted; each step changes only the counts of the page it shows.
TEST_F(SQLWindow, AFilteredRecordShowsBeforeTheTableIsCounted) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  const struct {
    int heldCount;  // the count of the read the worker waits before: 0 the table's, 1 the matches'
    const char* shown;
  } cases[] = {{0, "Record 1 \u2022 counting\u2026"}, {1, "Record 1 matching (3 total) \u2022 counting\u2026"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heldCount);
    SQLPageCache::Shared().Clear();
    HeldCount hold(c.heldCount);
    window->txtTableSearch()->setText(QStringLiteral("LINES"));
    const QString shown = QString::fromUtf8(c.shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblFilterStatus()->text() == shown; }, 30000))
        << window->lblFilterStatus()->text().toStdString();
    EXPECT_TRUE(window->Work().HasWorker());
    EXPECT_EQ(Column(window->lstRecords(), 1).at(1), QStringLiteral("two lines"));
    int rebuilt = 0;
    QObject watching;
    QObject::connect(window->lstRecords()->model(), &QAbstractItemModel::rowsRemoved, &watching, [&rebuilt] { ++rebuilt; });
    QObject::connect(window->lstRecords()->model(), &QAbstractItemModel::modelReset, &watching, [&rebuilt] { ++rebuilt; });
    hold.Release();
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 1 matching (3 total)"));
    EXPECT_EQ(rebuilt, 0);
    window->txtTableSearch()->setText(QString());
    ASSERT_TRUE(WaitIdle(window));
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// The structure list is built for the shown table once: the keys of a filter and the record
// moves leave it, and the column chosen in it, as they are; another table builds it anew.
TEST_F(SQLWindow, TheStructureListIsBuiltOncePerTable) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  DesktopTableBRV* structure = window->lstStructure();
  ASSERT_EQ(Column(structure, 0), (QStringList{"id", "t", "b", "n"}));
  structure->SetSelectedRowIndex(1);
  int rebuilt = 0;
  QObject watching;
  for (auto signal : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
    QObject::connect(structure->model(), signal, &watching, [&rebuilt] { ++rebuilt; });
  QObject::connect(structure->model(), &QAbstractItemModel::modelReset, &watching, [&rebuilt] { ++rebuilt; });
  for (const char* typed : {"L", "LI", "LINES", ""}) {
    window->txtTableSearch()->setText(QString::fromLatin1(typed));
    ASSERT_TRUE(WaitIdle(window)) << typed;
  }
  ASSERT_TRUE(window->GoNextRecord());
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 2 of 3"));
  EXPECT_EQ(rebuilt, 0);
  EXPECT_EQ(structure->SelectedRowIndex(), 1);
  EXPECT_EQ(Column(structure, 0), (QStringList{"id", "t", "b", "n"}));

  window->lstTables()->SetSelectedRowIndex(1);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_GT(rebuilt, 0);
  EXPECT_EQ(Column(structure, 0), (QStringList{"one"}));
  window->lstTables()->SetSelectedRowIndex(0);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Column(structure, 0), (QStringList{"id", "t", "b", "n"}));
  EXPECT_EQ(structure->SelectedRowIndex(), -1);
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// The filter popup lists the shown table's columns: a new filter of the same table leaves it as
// the user set it (no row of it is built again), another table fills it anew, also one with as
// many columns under other names.
TEST_F(SQLWindow, TheFilterColumnsFollowTheShownTableAndKeepTheChoice) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  PopupMenuBRV* popup = window->popFilterColumn();
  const auto items = [popup] {
    QStringList texts;
    for (int i = 0; i < popup->count(); ++i) texts << popup->itemText(i);
    return texts;
  };
  ASSERT_EQ(items(), (QStringList{"All columns", "id", "t", "b", "n"}));
  popup->setCurrentIndex(2);
  ASSERT_TRUE(WaitIdle(window));
  int rebuilt = 0;
  QObject watching;
  QObject::connect(popup->model(), &QAbstractItemModel::rowsRemoved, &watching, [&rebuilt] { ++rebuilt; });
  QObject::connect(popup->model(), &QAbstractItemModel::modelReset, &watching, [&rebuilt] { ++rebuilt; });
  window->txtTableSearch()->setText(QStringLiteral("LINES"));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 1 matching (3 total)"));
  EXPECT_EQ(rebuilt, 0);
  EXPECT_EQ(popup->currentIndex(), 2);
  EXPECT_EQ(items(), (QStringList{"All columns", "id", "t", "b", "n"}));

  const struct {
    int row;
    QStringList items;
  } tables[] = {{1, {"All columns", "one"}}, {2, {"All columns", "a"}}, {0, {"All columns", "id", "t", "b", "n"}}};
  for (const auto& table : tables) {
    window->lstTables()->SetSelectedRowIndex(table.row);
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(items(), table.items) << window->lstTables()->CellTextAt(table.row, 0).toStdString();
    EXPECT_EQ(popup->currentIndex(), 0);
  }
  // A typed SELECT with as many columns as the shown table, under other names.
  wndSQLQuery::TestDriver = [](wndSQLQuery& dialog) {
    dialog.txtSQL()->SetText(QStringLiteral("SELECT 1 AS w, 2 AS x, 3 AS y, 4 AS z"));
    dialog.btnOK_Pressed();
  };
  window->ShowSQLQuery();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(items(), (QStringList{"All columns", "w", "x", "y", "z"}));
}

TEST_F(SQLWindow, ALargeTableShowsItsFirstRecordWhileItIsCounted) {
  mFile = SQLTestSupport::MakeLargeDatabase(50000);
  HeldCount hold;
  // The database's first open shows the first table's first record before its count.
  ASSERT_TRUE(CommandOpenSQLDatabase::OpenDatabaseFile(mFile, true, nullptr));
  wndSQLDatabase* window = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<wndSQLDatabase*>(widget); found && found->SourceFile() == mFile) window = found;
  ASSERT_TRUE(window);
  window->MessageShower = [this](const QString& text) { messages.append(text); };
  const QString counting = QStringLiteral("Record 1 \u2022 counting\u2026");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblFilterStatus()->text() == counting; }, 30000))
      << window->lblFilterStatus()->text().toStdString();
  EXPECT_TRUE(window->Work().HasWorker());
  EXPECT_EQ(Column(window->lstRecords(), 1).at(0), QStringLiteral("1"));
  // Moving on waits for the count.
  EXPECT_FALSE(window->GoNextRecord());
  hold.Release();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 50000"));
  EXPECT_EQ(Column(window->lstRecords(), 1).at(0), QStringLiteral("1"));
  EXPECT_TRUE(window->GoNextRecord());
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 2 of 50000"));
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(SQLWindow, CopyRecordAsCSVAndTheFieldCommands) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->GoNextRecord());
  ASSERT_TRUE(WaitIdle(window));
  QMenu menu;
  const QRect valueCell = window->lstRecords()->visualRect(window->lstRecords()->model()->index(1, 1));
  ASSERT_TRUE(window->lstRecords_ConstructContextualMenu(&menu, valueCell.center().x(), valueCell.center().y()));
  QAction* copyRecord = nullptr;
  QAction* copyValue = nullptr;
  for (QAction* action : menu.actions()) {
    if (action->data().toString() == QLatin1String("copy_record")) copyRecord = action;
    if (action->data().toString() == QLatin1String("copy_value")) copyValue = action;
  }
  ASSERT_TRUE(copyRecord && copyValue);
  EXPECT_EQ(copyValue->text(), QStringLiteral("Copy Value"));
  ASSERT_TRUE(window->lstRecords_ContextualMenuItemSelected(copyRecord));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("id,t,b,n\r\n2,\"two\r\nlines\",,\"x,y\""));
  ASSERT_TRUE(window->lstRecords_ContextualMenuItemSelected(copyValue));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two\r\nlines"));
}

TEST_F(SQLWindow, SelectQueryDefaultsGuardAndBrowse) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QStringList offered;
  QString answer = QStringLiteral("SELECT 1; SELECT 2");
  QString action = QStringLiteral("run");
  wndSQLQuery::TestDriver = [&](wndSQLQuery& dialog) {
    offered << dialog.txtSQL()->Text();
    dialog.txtSQL()->SetText(answer);
    if (action == QLatin1String("run")) dialog.btnOK_Pressed();
    else dialog.btnCopy_Pressed();
  };
  window->ShowSQLQuery();
  QTest::qWait(5);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(offered.value(0), QStringLiteral("SELECT * FROM \"Alpha\""));
  EXPECT_EQ(messages.value(0), QStringLiteral("Only one SELECT statement can run at a time."));
  // The refused text is offered again; a good one pages its rows.
  answer = QStringLiteral("SELECT t FROM Alpha ORDER BY id DESC");
  window->ShowSQLQuery();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(offered.value(1), QStringLiteral("SELECT 1; SELECT 2"));
  EXPECT_EQ(window->lblRecord()->text(), QStringLiteral("Query Record"));
  EXPECT_EQ(window->lblStructure()->text(), QStringLiteral("Columns"));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 \u2022 more results"));
  EXPECT_FALSE(window->txtTableSearch()->isEnabled());
  // Back to the table.
  action = QStringLiteral("browse");
  window->ShowSQLQuery();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblRecord()->text(), QStringLiteral("Record"));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 3"));
}

TEST_F(SQLWindow, AStaleToolbarClickNeverRuns) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  int dialogs = 0;
  wndSQLQuery::TestDriver = [&](wndSQLQuery& dialog) {
    ++dialogs;
    dialog.btnCancel_Pressed();
  };
  window->QueueSQLToolbarAction(QStringLiteral("query"));
  window->QueueSQLToolbarAction(QStringLiteral("refresh"));  // dropped: one at a time
  ASSERT_TRUE(window->GoNextRecord());                        // the data moves on before it runs
  ASSERT_TRUE(WaitIdle(window));
  QTest::qWait(20);
  EXPECT_EQ(dialogs, 0);
  window->QueueSQLToolbarAction(QStringLiteral("QUERY"));
  (void)QTest::qWaitFor([&] { return dialogs == 1; }, 20000);
  EXPECT_EQ(dialogs, 1);
}

TEST_F(SQLWindow, MessagesWaitForAnOpenDialog) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->BeginDatabaseDialog();
  window->ShowDataMessage(QStringLiteral("first"));
  window->ShowDataMessage(QStringLiteral("second"));
  QTest::qWait(150);
  EXPECT_TRUE(messages.isEmpty());
  window->EndDatabaseDialog();
  (void)QTest::qWaitFor([&] { return messages.size() == 2; }, 20000);
  EXPECT_EQ(messages, (QStringList{"first", "second"}));
}

// An edit refused because the file or its folder became read-only says so first, with SQLite's
// words after it; any other refusal keeps its details alone.
TEST_F(SQLWindow, ARefusedSaveSaysTheDatabaseIsReadOnlyBeforeTheDetails) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  SQLDataWork::Mutate payload;
  payload.action = SQLDataWork::MutateAction::DropTable;
  SQLDataWork::MutateResult result;
  result.error = QStringLiteral("attempt to write a readonly database");
  result.phase = QStringLiteral("Applying the database edit");
  result.readOnly = QStringLiteral("The folder that holds the database is read-only.");
  window->FinishDatabaseMutation(payload, &result);
  result.readOnly.clear();
  window->FinishDatabaseMutation(payload, &result);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 20000));
  const MessageBoxLayout::MessageText first = MessageBoxLayout::SplitMessage(messages[0], false);
  EXPECT_EQ(first.header, QStringLiteral("Could not save the database change."));
  EXPECT_EQ(first.description, QStringLiteral("The folder that holds the database is read-only.\n\n"
                                               "Applying the database edit:\nattempt to write a readonly database"));
  EXPECT_EQ(MessageBoxLayout::SplitMessage(messages[1], false).description,
            QStringLiteral("Applying the database edit:\nattempt to write a readonly database"));
}

TEST_F(SQLWindow, AnOutsideSchemaChangeShowsOnRefresh) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  SQLTestSupport::RunSQL(mFile, QStringLiteral("CREATE TABLE added(x);"));
  window->QueueSQLToolbarAction(QStringLiteral("refresh"));
  // The refresh starts from a timer: idle before it fires is not yet the refreshed state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->DeferredActionTimer().isActive(); }, 20000));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Column(window->lstTables(), 0), (QStringList{"added", "Alpha", "beta", "zeta"}));
  EXPECT_EQ(window->lstTables()->CellTextAt(window->lstTables()->SelectedRowIndex(), 0), QStringLiteral("Alpha"));
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  // A file replaced behind the window is refused, never shown as the old one.
  const QString other = SQLTestSupport::MakeDatabase(QStringLiteral("CREATE TABLE other(x);"));
  ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(mFile).constData()), 0);
  window->QueueSQLToolbarAction(QStringLiteral("refresh"));
  // The refresh starts from a timer: idle before it fires is not yet the refreshed state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->DeferredActionTimer().isActive(); }, 20000));
  ASSERT_TRUE(WaitIdle(window));
  (void)QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000);
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_TRUE(messages.last().contains(QStringLiteral("The database file was replaced."))) << messages.last().toStdString();
}

TEST_F(SQLWindow, ADatabaseLockedByAnotherProgramSaysSoAndRefreshRetries) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(mFile).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000));
  EXPECT_TRUE(messages.last().startsWith(QStringLiteral(
      "The database could not be opened because another program is using it. Click Refresh to try again.\n\n")))
      << messages.last().toStdString();
  EXPECT_EQ(window->lstTables()->RowCount(), 0);
  // The empty structure list is headed as its rows will be.
  ASSERT_EQ(window->lstStructure()->ColumnCount(), 2);
  EXPECT_EQ(window->lstStructure()->ColumnHeaderAt(0), QStringLiteral("Name"));
  EXPECT_EQ(window->lstStructure()->ColumnHeaderAt(1), QStringLiteral("Type"));

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->DeferredActionTimer().isActive(); }, 20000));
  window->QueueSQLToolbarAction(QStringLiteral("refresh"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->lstTables()->RowCount() == 3; }, 20000));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Column(window->lstTables(), 0), (QStringList{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();
}

TEST_F(SQLWindow, ClosingABusyWindowAsksAndQuitStopsIt) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  // Keep Working leaves everything running.
  window->ConfirmAnswer = [](const QString&) { return false; };
  window->Work().ShowRecordAt(window->Work().CurrentRecord());  // busy while its read waits
  EXPECT_FALSE(window->CloseBRV());
  EXPECT_TRUE(window->isVisible());
  window->Work().DropQueuedQuery();
  // An idle window closes without a question, and quitting ends the loop.
  EXPECT_TRUE(app->RequestQuit());
  EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(SQLWindow, ExportsAskBeforeReplacingAndReportOneFailure) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  const QString folder = QFileInfo(mFile).absolutePath();
  const QString out = folder + QStringLiteral("/Alpha.csv");
  QStringList titles;
  QString chosen = out;
  window->SaveFileChooser = [&](const QString& title, const QString& suggested) {
    titles << title + QLatin1Char('|') + suggested;
    return chosen;
  };
  QStringList questions;
  bool replace = false;
  window->ConfirmAnswer = [&](const QString& message) {
    questions << message;
    return replace;
  };
  auto read = [](const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  };
  window->ExportCSV();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(titles.value(0), QStringLiteral("Export All Records as CSV|Alpha.csv"));
  EXPECT_TRUE(questions.isEmpty()) << "a new file is written without a question";
  EXPECT_TRUE(read(out).startsWith("id,t,b,n\r\n1,"));
  // An existing file: Cancel keeps it, Replace writes the new export.
  QFile::remove(out);
  QFile keep(out);
  keep.open(QIODevice::WriteOnly);
  keep.write("mine");
  keep.close();
  window->ExportCSV();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(questions.value(0), QStringLiteral("Replace Alpha.csv?"));
  EXPECT_EQ(read(out), QByteArray("mine"));
  replace = true;
  window->ExportCSV();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_TRUE(read(out).startsWith("id,t,b,n\r\n"));
  // The database itself is refused with one message.
  chosen = mFile;
  window->ExportCSV();
  ASSERT_TRUE(WaitIdle(window));
  (void)QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000);
  EXPECT_EQ(messages.value(0), QStringLiteral("The export could not finish.\n\nChecking the source:\nChoose a different filename so "
                                              "the CSV cannot replace the database or its journal files."));
  // The specification export suggests a safe name and writes the shown text with one line end.
  chosen = folder + QStringLiteral("/spec.sql");
  window->BeginSpecificationExport(QStringLiteral("CREATE TABLE x(a);"), QStringLiteral("a/b"));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(titles.last(), QStringLiteral("Export Table Specification|a_b.sql"));
  EXPECT_EQ(read(chosen), QByteArray("CREATE TABLE x(a);\n"));
  // The whole database, into a new folder.
  const QString exports = folder + QStringLiteral("/exports");
  QDir().mkpath(exports);
  window->FolderChooser = [&] { return exports; };
  window->BeginDatabaseCSVExport();
  ASSERT_TRUE(WaitIdle(window));
  const QStringList made = QDir(exports).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(made.size(), 1);
  EXPECT_TRUE(QFileInfo::exists(exports + QLatin1Char('/') + made.first() + QStringLiteral("/Tables.csv")));
  EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();
}

TEST_F(SQLWindow, SchemaEditsPromptSaveAndSelectTheirTable) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QStringList prompts;
  QString typed;
  window->NamePrompt = [&](const QString& title, const QString& label, const QString& value) -> std::optional<PromptFields> {
    prompts << title + QLatin1Char('|') + label + QLatin1Char('|') + value;
    return PromptFields{typed, QString()};
  };
  QStringList confirmations;
  window->ConfirmAnswer = [&](const QString& message) {
    confirmations << message;
    return true;
  };
  auto settle = [&] {
    QTest::qWait(5);
    return WaitIdle(window) && QTest::qWaitFor([&] { return window->DeferredActionTimer().isActive() == false; }, 20000) &&
           WaitIdle(window);
  };
  // The table segments: with an ordinary table selected all three are on; a view allows only Add.
  EXPECT_TRUE(window->IsEditableTable(QStringLiteral("Alpha")));
  EXPECT_FALSE(window->IsEditableTable(QStringLiteral("beta")));

  typed = QStringLiteral("  Gamma  ");
  ASSERT_TRUE(window->QueueSchemaEdit(SQLDataWork::MutateAction::CreateTable));
  ASSERT_TRUE(settle());
  EXPECT_EQ(prompts.value(0), QStringLiteral("New Table|Table name|"));
  EXPECT_EQ(Column(window->lstTables(), 0), (QStringList{"Alpha", "beta", "Gamma", "zeta"}));
  EXPECT_EQ(window->SelectedEditTable(), QStringLiteral("Gamma")) << "the new table is selected";

  // A rename that only changes letter case goes through.
  typed = QStringLiteral("GAMMA");
  ASSERT_TRUE(window->QueueSchemaEdit(SQLDataWork::MutateAction::RenameTable));
  ASSERT_TRUE(settle());
  EXPECT_EQ(window->SelectedEditTable(), QStringLiteral("GAMMA"));

  // Renaming to the same name does nothing and says nothing; a name of spaces is refused.
  typed = QStringLiteral("GAMMA");
  ASSERT_TRUE(window->QueueSchemaEdit(SQLDataWork::MutateAction::RenameTable));
  ASSERT_TRUE(settle());
  typed = QStringLiteral("   ");
  ASSERT_TRUE(window->QueueSchemaEdit(SQLDataWork::MutateAction::RenameTable));
  ASSERT_TRUE(settle());
  (void)QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000);
  EXPECT_EQ(messages, QStringList{QStringLiteral("Enter a name for the table or column.")});

  // Adding a column offers the ordinary table's types; dropping asks first.
  QStringList offered;
  window->ColumnPrompt = [&](const QString&, const QStringList& types) -> std::optional<PromptFields> {
    offered = types;
    return PromptFields{QStringLiteral("note"), QStringLiteral("TEXT")};
  };
  ASSERT_TRUE(window->QueueSchemaEdit(SQLDataWork::MutateAction::AddColumn));
  ASSERT_TRUE(settle());
  EXPECT_EQ(offered, (QStringList{"INTEGER", "REAL", "TEXT", "BLOB", "NUMERIC", "ANY"}));
  EXPECT_EQ(Column(window->lstStructure(), 0), (QStringList{"id", "note"}));
  ASSERT_TRUE(window->QueueSchemaEdit(SQLDataWork::MutateAction::DropTable));
  ASSERT_TRUE(settle());
  EXPECT_EQ(confirmations.value(0), QStringLiteral("Delete table GAMMA?"));
  EXPECT_EQ(Column(window->lstTables(), 0), (QStringList{"Alpha", "beta", "zeta"}));

  // A view: only creating a table is accepted.
  window->lstTables()->SetSelectedRowIndex(1);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(window->QueueSchemaEdit(SQLDataWork::MutateAction::DropTable));
}

// A column edit re-reads the table list, and the table comes back with the filter it had, the
// column it searched (by its new name, or every column once it is dropped) and its record.
TEST_F(SQLWindow, AColumnEditKeepsTheFilterAndTheRecord) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  auto settle = [&] {
    QTest::qWait(5);
    return WaitIdle(window) && QTest::qWaitFor([&] { return window->DeferredActionTimer().isActive() == false; }, 20000) &&
           WaitIdle(window);
  };
  PopupMenuBRV* popup = window->popFilterColumn();
  popup->setCurrentIndex(2);  // t
  window->txtTableSearch()->setText(QStringLiteral("x"));
  ASSERT_TRUE(settle());
  ASSERT_TRUE(window->GoNextRecord());
  ASSERT_TRUE(settle());
  ASSERT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 2 of 2 matching (3 total)"));
  window->ColumnPrompt = [](const QString&, const QStringList&) -> std::optional<PromptFields> {
    return PromptFields{QStringLiteral("note"), QStringLiteral("TEXT")};
  };
  window->NamePrompt = [](const QString&, const QString&, const QString&) -> std::optional<PromptFields> {
    return PromptFields{QStringLiteral("title"), QString()};
  };
  window->ConfirmAnswer = [](const QString&) { return true; };
  const struct {
    SQLDataWork::MutateAction action;
    int structureRow;  // the column selected for the edit, -1 for none
    QStringList columns;
    const char* filterColumn;
    const char* status;
  } edits[] = {
      {SQLDataWork::MutateAction::AddColumn, -1, {"id", "t", "b", "n", "note"}, "t", "Record 2 of 2 matching (3 total)"},
      {SQLDataWork::MutateAction::RenameColumn, 1, {"id", "title", "b", "n", "note"}, "title",
       "Record 2 of 2 matching (3 total)"},
      // Only the record with "x,y" in n matches every column: the record shown is the last match.
      {SQLDataWork::MutateAction::DropColumn, 1, {"id", "b", "n", "note"}, "All columns",
       "Record 1 of 1 matching (3 total)"},
  };
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.status);
    if (edit.structureRow >= 0) window->lstStructure()->SetSelectedRowIndex(edit.structureRow);
    ASSERT_TRUE(window->QueueSchemaEdit(edit.action));
    ASSERT_TRUE(settle());
    EXPECT_EQ(Column(window->lstStructure(), 0), edit.columns);
    EXPECT_EQ(window->txtTableSearch()->text(), QStringLiteral("x"));
    EXPECT_EQ(popup->currentText(), QLatin1String(edit.filterColumn));
    EXPECT_EQ(window->lblFilterStatus()->text(), QLatin1String(edit.status));
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

TEST_F(SQLWindow, DeletingARecordAsksAndAnOutsideChangeRefusesTheEdit) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->ConfirmAnswer = [](const QString&) { return true; };
  window->DeleteCurrentRecord();
  ASSERT_TRUE(WaitIdle(window));
  QTest::qWait(20);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 2"));
  // Another program adds an index: the next edit fails with the structure message.
  SQLTestSupport::RunSQL(mFile, QStringLiteral("CREATE INDEX outside ON zeta(a);"));
  window->DeleteCurrentRecord();
  ASSERT_TRUE(WaitIdle(window));
  (void)QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000);
  ASSERT_FALSE(messages.isEmpty());
  EXPECT_EQ(messages.last(), QStringLiteral("Could not save the database change.\n\nStarting the operation:\nThe database structure "
                                            "changed. Reopen the database before editing it."));
}

// Another program's VACUUM gives the database a new schema version: each edit is refused until the
// window reads the database again, and the toolbar's Refresh does that.
TEST_F(SQLWindow, AfterAnOutsideVacuumRefreshIsEnoughForTheNextEdit) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->ConfirmAnswer = [](const QString&) { return true; };
  SQLTestSupport::RunSQL(mFile, QStringLiteral("VACUUM;"));
  const QString refused = QStringLiteral("Could not save the database change.\n\nStarting the operation:\nThe database "
                                         "structure changed. Reopen the database before editing it.");
  for (int attempt = 0; attempt < 2; ++attempt) {
    messages.clear();
    window->DeleteCurrentRecord();
    ASSERT_TRUE(WaitIdle(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 20000));
    EXPECT_EQ(messages, QStringList{refused}) << attempt;
  }
  messages.clear();
  window->QueueSQLToolbarAction(QStringLiteral("refresh"));
  // The refresh starts from a timer: idle before it fires is not yet the refreshed state.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->DeferredActionTimer().isActive(); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return WaitIdle(window) && window->Work().DatabaseReady(); }, 20000));
  ASSERT_TRUE(WaitIdle(window));
  window->DeleteCurrentRecord();
  ASSERT_TRUE(WaitIdle(window));
  QTest::qWait(20);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 2"));
}

TEST(RecordFormValues, KindsAndTheirChecks) {
  struct Case {
    const char* kind;
    const char* input;
    const char* error;       // empty: accepted
    const char* expression;  // when accepted
  };
  const Case cases[] = {
      {"integer", " 42 ", "", "?"},
      {"integer", "+0042", "", "?"},
      {"integer", "-0", "", "?"},
      {"integer", "9223372036854775807", "", "?"},
      {"integer", "-9223372036854775808", "", "?"},
      {"integer", "9223372036854775808", "The integer is outside SQLite's 64-bit range.", ""},
      {"integer", "4.0", "Enter a whole number for Integer.", ""},
      {"integer", "0x10", "Enter a whole number for Integer.", ""},
      {"integer", "", "Enter a whole number for Integer.", ""},
      {"real", ".5", "", "?"},
      {"real", "5.", "", "?"},
      {"real", "-1.5E-3", "", "?"},
      {"real", "1e309", "The number is outside SQLite's Real range.", ""},
      {"real", "1,5", "Enter a number for Real.", ""},
      {"real", "nan", "Enter a number for Real.", ""},
      {"blob", "", "", "X''"},
      {"blob", "0a0B", "", "X'0A0B'"},
      {"blob", "abc", "Enter whole bytes as hexadecimal digits.", ""},
      {"blob", "0x0A", "Enter whole bytes as hexadecimal digits.", ""},
      {"blob", "0A 0B", "Enter whole bytes as hexadecimal digits.", ""},
      {"text", "  spaced  ", "", "?"},
      {"null", "ignored", "", "?"},
      {"computed", "", "Choose a storage type listed in the dialog.", ""},
  };
  for (const Case& c : cases) {
    try {
      const Dictionary value = wndSQLQuery::MakeRecordValue(QString::fromLatin1(c.kind), QString::fromLatin1(c.input));
      EXPECT_EQ(QString::fromLatin1(c.error), QString()) << c.kind << " " << c.input;
      EXPECT_EQ(value.Value(QStringLiteral("expression")).toString(), QString::fromLatin1(c.expression)) << c.input;
    } catch (const RuntimeException& error) {
      EXPECT_EQ(error.Message(), QString::fromLatin1(c.error)) << c.kind << " " << c.input;
    }
  }
  EXPECT_EQ(wndSQLQuery::MakeRecordValue(QStringLiteral("integer"), QStringLiteral("+0042")).Value(QStringLiteral("value")).toLongLong(), 42);
  EXPECT_EQ(wndSQLQuery::MakeRecordValue(QStringLiteral("text"), QStringLiteral("  spaced  ")).Value(QStringLiteral("value")).toString(),
            QStringLiteral("  spaced  "));
  // Declared types and the kind typing switches to.
  const std::pair<const char*, const char*> types[] = {{"VARCHAR(20)", "Text"}, {"BIGINT", "Integer"}, {"DOUBLE PRECISION", "Real"},
                                                       {"NUMERIC", "Text"},      {"DATE", "Text"},       {"", "Text"},
                                                       {"FLOATING POINT", "Integer"}, {"BLOB", "Text"}};
  for (const auto& [type, kind] : types)
    EXPECT_EQ(wndSQLDatabase::PreferredRecordKind(QString::fromLatin1(type)), QString::fromLatin1(kind)) << type;
}

// The edit form starts each field on its value's stored kind, with the value as it is edited:
// a blob as hex, NULL as nothing.
TEST_F(SQLWindow, TheEditFormStartsOnEachStoredKind) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  const struct {
    qint64 position;
    QStringList kinds;
    QStringList inputs;
  } cases[] = {
      {0, {"Integer", "Text", "Blob", "Null"}, {"1", QString(257, QLatin1Char('x')), "0102", ""}},
      {1, {"Integer", "Text", "Null", "Text"}, {"2", "two\r\nlines", "", "x,y"}},
      {2, {"Integer", "Text", "Null", "Real"}, {"3", QString(256, QLatin1Char('x')), "", "1.5E+000"}},
  };
  for (const auto& c : cases) {
    while (window->Work().CurrentRecord() < c.position) {
      ASSERT_TRUE(window->GoNextRecord());
      ASSERT_TRUE(WaitIdle(window));
    }
    ASSERT_EQ(window->Work().CurrentRecord(), c.position);
    QStringList kinds;
    QStringList inputs;
    for (const Dictionary& row : window->RecordFormRows(false)) {
      kinds << row.Value(QStringLiteral("kind")).toString();
      inputs << row.Value(QStringLiteral("input")).toString();
    }
    EXPECT_EQ(kinds, c.kinds) << c.position;
    EXPECT_EQ(inputs, c.inputs) << c.position;
  }
  // A new record starts every field on Default.
  for (const Dictionary& row : window->RecordFormRows(true)) EXPECT_EQ(row.Value(QStringLiteral("kind")).toString(), "Default");
}

// The record form takes each column's facts from the structure list: a generated column is
// read-only, and the declared type names the kind typing switches to.
TEST_F(SQLWindow, TheRecordFormReadsEachColumnsFactsFromTheStructure) {
  mFile = SQLTestSupport::MakeDatabase(QStringLiteral(
      "CREATE TABLE t(n INT, r DOUBLE, s VARCHAR(9), twice INT GENERATED ALWAYS AS (n * 2));"
      "INSERT INTO t(n, r, s) VALUES (4, 0.5, 'x');"));
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QStringList names;
  QStringList kinds;
  QStringList preferred;
  QList<bool> readOnly;
  for (const Dictionary& row : window->RecordFormRows(false)) {
    names << row.Value(QStringLiteral("name")).toString();
    kinds << row.Value(QStringLiteral("kind")).toString();
    preferred << row.Value(QStringLiteral("preferredKind")).toString();
    readOnly << row.Value(QStringLiteral("readOnly")).toBool();
  }
  EXPECT_EQ(names, (QStringList{"n", "r", "s", "twice"}));
  EXPECT_EQ(kinds, (QStringList{"Integer", "Real", "Text", "Computed"}));
  EXPECT_EQ(preferred, (QStringList{"Integer", "Real", "Text", "Integer"}));
  EXPECT_EQ(readOnly, (QList<bool>{false, false, false, true}));
}

TEST_F(SQLWindow, TheRecordFormInsertsEditsAndReopensAfterARefusedSave) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  auto settle = [&] {
    QTest::qWait(5);
    return WaitIdle(window) && QTest::qWaitFor([&] { return !window->DeferredActionTimer().isActive(); }, 20000);
  };
  // A new record: every row starts on Default; typing switches a row to its preferred kind.
  window->BeginRecordForm(true);
  wndSQLQuery* form = window->RecordForm();
  ASSERT_TRUE(form);
  EXPECT_EQ(form->lblRecordHeading()->text(), QStringLiteral("New Record in Alpha"));
  ConditionTableBRV* fields = form->lstRecordFields();
  ASSERT_EQ(fields->RowCount(), 4);
  EXPECT_EQ(Column(fields, 1), (QStringList{"Default", "Default", "Default", "Default"}));
  QTest::qWait(5);  // the Storage Type popups are placed
  auto* popup = qobject_cast<ConditionPopupCellBRV*>(fields->ContainerForCellAt(1, 1));
  ASSERT_TRUE(popup);
  auto* shownKind = popup->findChild<QComboBox*>(QStringLiteral("popValue"));
  ASSERT_TRUE(shownKind);
  EXPECT_EQ(shownKind->currentText(), QStringLiteral("Default"));
  form->StoreRecordValue(1, QStringLiteral("typed"));
  EXPECT_EQ(fields->CellTextAt(1, 1), QStringLiteral("Text"));
  // The shown popup names the kind the value is taken as, not the Default it started on.
  EXPECT_EQ(shownKind->currentText(), QStringLiteral("Text"));
  form->StoreRecordValue(0, QStringLiteral("1"));  // a key that exists: the save is refused
  QPointer<wndSQLQuery> refused(form);
  form->SubmitRecord();
  // The window is idle only for a moment between the two forms, so the wait is for the new
  // form itself (the old one is gone first; the new one may take its address).
  ASSERT_TRUE(QTest::qWaitFor([&] { return refused.isNull() && window->RecordForm() && !messages.isEmpty(); }, 30000))
      << "the form opens again with the user's entries";
  EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("Could not save the database change.\n\nApplying the database edit:\n")))
      << messages.value(0).toStdString();
  form = window->RecordForm();
  EXPECT_EQ(Column(form->lstRecordFields(), 2).mid(0, 2), (QStringList{"1", "typed"}));
  form->StoreRecordValue(0, QStringLiteral("9"));
  form->SubmitRecord();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lstRecords()->CellTextAt(0, 1), QStringLiteral("9")) << "the view moves to the new record";
  EXPECT_EQ(window->lstRecords()->CellTextAt(1, 1), QStringLiteral("typed"));

  // Editing the shown record: a bad value is reported and the form stays.
  window->BeginRecordForm(false);
  form = window->RecordForm();
  ASSERT_TRUE(form);
  QStringList refusals;
  form->MessageShower = [&](const QString& text) { refusals << text; };
  EXPECT_EQ(Column(form->lstRecordFields(), 1), (QStringList{"Integer", "Text", "Null", "Null"}));
  form->StoreRecordValue(3, QStringLiteral("not a number"));
  QMenu* menu = form->PopupMenuForCell(3, QStringLiteral("type"));
  ASSERT_TRUE(menu);
  QAction* integer = nullptr;
  for (QAction* item : menu->actions())
    if (item->text() == QLatin1String("Integer")) integer = item;
  form->PopupMenuSelected(3, QStringLiteral("type"), integer, form->lstRecordFields()->RowTagAt(3));
  form->SubmitRecord();
  ASSERT_EQ(refusals.size(), 1);
  // The box heads with the column's name and gives the reason as its description.
  const MessageBoxLayout::MessageText box = MessageBoxLayout::SplitMessage(refusals.value(0), false);
  EXPECT_EQ(box.header, QStringLiteral("n"));
  EXPECT_EQ(box.description, QStringLiteral("Enter a whole number for Integer."));
  EXPECT_EQ(window->RecordForm(), form);
  form->StoreRecordValue(3, QStringLiteral("7"));
  form->SubmitRecord();
  ASSERT_TRUE(settle());
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->lstRecords()->CellTextAt(3, 1), QStringLiteral("7"));
  EXPECT_EQ(window->RecordForm(), nullptr);
}

// A full disk refuses the save as a constraint does: the form opens again with what was typed,
// for a new record and for the shown one alike, and the database keeps its old values.
TEST_F(SQLWindow, ARecordSaveRefusedByAFullDiskReopensTheFormWithTheTypedValues) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  const QByteArray before = SQLTestSupport::Capture(mFile).bytes;
  for (const bool isNew : {false, true}) {
    SCOPED_TRACE(isNew ? "new record" : "shown record");
    messages.clear();
    window->BeginRecordForm(isNew);
    QPointer<wndSQLQuery> form = window->RecordForm();
    ASSERT_TRUE(form);
    form->StoreRecordValue(1, QStringLiteral("typed before the disk filled"));
    form->StoreRecordValue(3, QStringLiteral("42"));
    QStringList typed = Column(form->lstRecordFields(), 2);
    typed[1] = QStringLiteral("typed before the disk filled");
    typed[3] = QStringLiteral("42");
    {
      SQLTestSupport::FullDisk full;
      form->SubmitRecord();
      ASSERT_TRUE(QTest::qWaitFor([&] { return form.isNull() && window->RecordForm() && !messages.isEmpty(); }, 30000))
          << "the form opens again";
    }
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("Could not save the database change.\n\n")))
        << messages.value(0).toStdString();
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("database or disk is full"))) << messages.value(0).toStdString();
    form = window->RecordForm();
    EXPECT_EQ(Column(form->lstRecordFields(), 2), typed);
    EXPECT_EQ(form->lblRecordHeading()->text(), isNew ? QStringLiteral("New Record in Alpha") : QStringLiteral("Edit Record in Alpha"));
    form->CloseRecordForm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RecordForm() && !window->IsBusy(); }, 5000));
  }
  EXPECT_EQ(SQLTestSupport::Capture(mFile).bytes, before);
}

namespace {

int RowsWhere(const QString& file, const char* condition) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* statement = nullptr;
  const QByteArray sql = QByteArray("SELECT count(*) FROM Alpha WHERE ") + condition;
  int count = -1;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    count = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return count;
}

}  // namespace

// A record form holding changes is an unsaved document at quit: Save, Don't Save or Cancel, as
// every other window asks; never "Stop the active tasks and quit?", and no edit dropped unasked.
TEST_F(SQLWindow, AQuitAsksAboutTheRecordFormsChangesAndSavesThemOnSave) {
  int stopQuestions = 0;
  app->AskStopTasks = [&stopQuestions] {
    ++stopQuestions;
    return 1;
  };
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QList<int> answers{0, 1};  // Cancel, then Save
  int asked = 0;
  window->RecordSaveQuestion = [&] {
    ++asked;
    return answers.takeFirst();
  };
  window->BeginRecordForm(false);
  QPointer<wndSQLQuery> form = window->RecordForm();
  ASSERT_TRUE(form);
  form->StoreRecordValue(3, QStringLiteral("quit-kept"));
  EXPECT_FALSE(window->IsBusy()) << "an open form is no task for the quit";

  EXPECT_FALSE(app->RequestQuit());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->RecordForm(), form.data()) << "Cancel keeps the form and what it holds";
  EXPECT_TRUE(exits.isEmpty());

  EXPECT_FALSE(app->RequestQuit()) << "the quit goes on once the change is written";
  EXPECT_EQ(asked, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.isEmpty(); }, 30000));
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(stopQuestions, 0);
  EXPECT_EQ(RowsWhere(mFile, "n = 'quit-kept'"), 1);
}

// A quit that comes while a record edit is being written lets the write finish (it is not
// offered for stopping, nor interrupted) and goes on once the edit is in the database.
TEST_F(SQLWindow, AQuitDuringARecordWriteLetsItFinishAndThenQuits) {
  int stopQuestions = 0;
  app->AskStopTasks = [&stopQuestions] {
    ++stopQuestions;
    return 1;
  };
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->RecordSaveQuestion = [] { return 1; };
  window->BeginRecordForm(false);
  QPointer<wndSQLQuery> form = window->RecordForm();
  ASSERT_TRUE(form);
  form->StoreRecordValue(3, QStringLiteral("written-at-quit"));
  // Another program holds the write lock: the window's write waits for it.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(mFile).constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  EXPECT_FALSE(app->RequestQuit());  // Save: the write starts
  ASSERT_TRUE(window->IsSaving());
  EXPECT_FALSE(app->RequestQuit());  // a second quit while it waits
  EXPECT_EQ(stopQuestions, 0);
  QTest::qWait(200);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !exits.isEmpty(); }, 30000));
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(RowsWhere(mFile, "n = 'written-at-quit'"), 1);
}

TEST_F(SQLWindow, DontSaveAtQuitDropsTheFormsChangesAndAFormWithoutChangesAsksNothing) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  int asked = 0;
  window->RecordSaveQuestion = [&] {
    ++asked;
    return -1;
  };
  // Escape with a committed cell asks before it drops the change; without changes it closes.
  window->BeginRecordForm(false);
  QPointer<wndSQLQuery> form = window->RecordForm();
  ASSERT_TRUE(form);
  int discardAsked = 0;
  bool discard = false;
  form->DiscardQuestion = [&] {
    ++discardAsked;
    return discard;
  };
  form->StoreRecordValue(3, QStringLiteral("dropped"));
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_EQ(discardAsked, 1);
  EXPECT_EQ(window->RecordForm(), form.data()) << "Keep Editing keeps the form";
  discard = true;
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_EQ(discardAsked, 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RecordForm(); }, 5000));

  window->BeginRecordForm(false);
  form = window->RecordForm();
  ASSERT_TRUE(form);
  form->DiscardQuestion = [&] {
    ++discardAsked;
    return false;
  };
  QTest::keyClick(form, Qt::Key_Escape);
  EXPECT_EQ(discardAsked, 2) << "nothing to lose: Escape closes at once";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RecordForm(); }, 5000));

  window->BeginRecordForm(false);
  form = window->RecordForm();
  ASSERT_TRUE(form);
  form->StoreRecordValue(3, QStringLiteral("dropped"));
  EXPECT_TRUE(app->RequestQuit());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(exits, QList<int>{0});
  EXPECT_EQ(RowsWhere(mFile, "n = 'dropped'"), 0);
}

// A line edit keeps 32,767 characters of a paste unless told otherwise; a pasted text and the
// hex digits of a BLOB reach the database whole.
TEST_F(SQLWindow, TheRecordFormSavesPastedValuesWhole) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  const QString text(100000, QLatin1Char('t'));
  QString hex;
  for (int i = 0; i < 100000; ++i) hex += QStringLiteral("%1").arg(i % 256, 2, 16, QLatin1Char('0'));
  const struct {
    int row;
    QString value;
  } pastes[] = {{1, text}, {2, hex}};
  for (const auto& paste : pastes) {
    window->BeginRecordForm(false);
    wndSQLQuery* form = window->RecordForm();
    ASSERT_TRUE(form);
    QStringList refusals;
    form->MessageShower = [&](const QString& message) { refusals << message; };
    ConditionTableBRV* fields = form->lstRecordFields();
    fields->EditCellAt(paste.row, 2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    if (!editor) editor = fields->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    editor->insert(paste.value);  // what a paste does
    form->SubmitRecord();
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join('|').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RecordForm() && !window->IsBusy(); }, 30000));
    ASSERT_TRUE(WaitIdle(window));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(mFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT length(t), length(b), typeof(b) FROM Alpha WHERE id = 1", -1, &statement,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 100000);
  EXPECT_EQ(sqlite3_column_int(statement, 1), 100000);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 2)), "blob");
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// A press on a Value cell edits it at once, also on a row not selected yet: what is typed then
// is the value that Return keeps.
TEST_F(SQLWindow, APressOnAValueCellEditsItSoTypingIsKept) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->BeginRecordForm(true);
  wndSQLQuery* form = window->RecordForm();
  ASSERT_TRUE(form);
  ConditionTableBRV* fields = form->lstRecordFields();
  QTest::qWait(5);
  for (int row : {1, 2}) {
    ASSERT_NE(fields->SelectedRowIndex(), row);
    const QRect cell = fields->visualRect(fields->RowModel()->index(row, 2));
    QTest::mouseClick(fields->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(fields->IsEditingCell()) << row;
    auto* editor = fields->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor) << row;
    QTest::keyClicks(editor, QStringLiteral("typed_%1").arg(row));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();  // the delegate ends the edit queued
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fields->IsEditingCell());
    EXPECT_EQ(fields->CellTextAt(row, 2), QStringLiteral("typed_%1").arg(row));
  }
  // A press on the Field Name column only selects.
  QTest::mouseClick(fields->viewport(), Qt::LeftButton, {},
                    fields->visualRect(fields->RowModel()->index(0, 0)).center());
  EXPECT_FALSE(fields->IsEditingCell());
  form->btnCancel_Pressed();
  ASSERT_TRUE(WaitIdle(window));
}

// The record form by keys alone: it opens on the first value; F2, Return or a typed character
// on a row opens its value's editor, named after its column; Return keeps the value, Ctrl+Return
// saves, and what was typed is in the database.
TEST_F(SQLWindow, ValuesTypedByKeysReachTheDatabase) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->BeginRecordForm(false);
  QPointer<wndSQLQuery> form = window->RecordForm();
  ASSERT_TRUE(form);
  form->activateWindow();
  QApplication::setActiveWindow(form);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == form; }, 5000));
  ConditionTableBRV* fields = form->lstRecordFields();
  ASSERT_EQ(QApplication::focusWidget(), fields)
      << "the focus starts on the values, not on a button: "
      << AccessibleWalk::Names({QApplication::focusWidget()}).join(QString()).toStdString() << " active "
      << AccessibleWalk::Names({QApplication::activeWindow()}).join(QString()).toStdString() << " form focus "
      << AccessibleWalk::Names({form->focusWidget()}).join(QString()).toStdString();
  EXPECT_EQ(fields->SelectedRowIndex(), 0);
  EXPECT_EQ(fields->currentIndex().column(), 2);
  auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    QCoreApplication::processEvents();  // the delegate ends an edit queued
  };
  auto type = [](const QString& text) {
    for (QChar c : text) QTest::keyClicks(QApplication::focusWidget(), QString(c));
  };
  const struct {
    int row;
    int opener;  // 0: the first typed character opens the editor
    const char* typed;
  } cases[] = {{1, Qt::Key_F2, "fresh"}, {3, 0, "42"}, {2, Qt::Key_Return, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    for (int i = 0; i < 8 && fields->SelectedRowIndex() != c.row; ++i)
      press(fields->SelectedRowIndex() < c.row ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(fields->SelectedRowIndex(), c.row);
    const QString before = fields->CellTextAt(c.row, 2);
    if (c.opener) press(c.opener);
    else type(QString::fromLatin1(c.typed).left(1));
    ASSERT_TRUE(fields->IsEditingCell());
    EXPECT_EQ(fields->EditingRow(), c.row);
    EXPECT_EQ(fields->EditingColumn(), 2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    // Named after the field it edits, as a reader needs it on every row, not "Value" on each.
    EXPECT_EQ(editor->accessibleName(), fields->CellTextAt(c.row, 0));
    EXPECT_FALSE(editor->accessibleName().isEmpty());
    type(QString::fromLatin1(c.typed).mid(c.opener ? 0 : 1));
    if (!*c.typed) {
      press(Qt::Key_Escape);  // the edit ends and the value stays
      EXPECT_EQ(fields->CellTextAt(c.row, 2), before);
    } else {
      press(Qt::Key_Return);
      EXPECT_EQ(fields->CellTextAt(c.row, 2), QString::fromLatin1(c.typed));
    }
    EXPECT_FALSE(fields->IsEditingCell());
    ASSERT_EQ(window->RecordForm(), form.data()) << "Return in a value keeps the form open";
  }
  press(Qt::Key_Return, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.isNull() && !window->IsBusy(); }, 30000));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(RowsWhere(mFile, "id = 1 AND t = 'fresh' AND n = '42' AND b = X'0102'"), 1);
}

// Every export's dialog starts in the database's own folder, and the file exports leave the
// replace question to the window.
TEST_F(SQLWindow, ExportDialogsProposeTheDatabasesFolder) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QStringList proposed;
  bool confirms = false;
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    proposed << dialog.directory().absolutePath();
    if (dialog.acceptMode() == QFileDialog::AcceptSave) confirms |= !dialog.testOption(QFileDialog::DontConfirmOverwrite);
    return int(QDialog::Rejected);
  });
  window->ExportCSV();
  ASSERT_TRUE(WaitIdle(window));
  window->BeginSpecificationExport(QStringLiteral("CREATE TABLE x(a);"), QStringLiteral("x"));
  ASSERT_TRUE(WaitIdle(window));
  window->BeginDatabaseCSVExport();
  ASSERT_TRUE(WaitIdle(window));
  FolderItemExtension::SetDialogRunner({});
  const QString folder = QFileInfo(mFile).absolutePath();
  EXPECT_EQ(proposed, (QStringList{folder, folder, folder}));
  EXPECT_FALSE(confirms);
}

// At the default size the record view's status shows a filtered count whole, and every control
// lies inside the window.
TEST_F(SQLWindow, StatusShowsTheFilteredCountWholeAtTheDefaultSize) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->txtTableSearch()->setText(QStringLiteral("X"));
  ASSERT_TRUE(WaitIdle(window));
  QLabel* status = window->lblFilterStatus();
  EXPECT_EQ(status->text(), QStringLiteral("Record 1 of 3 matching (3 total)"));
  EXPECT_EQ(window->width(), 800);
  EXPECT_TRUE(WindowFitCheck::ShowsWholeText(status))
      << status->width() << " " << QFontMetrics(status->font()).horizontalAdvance(status->text());
  EXPECT_EQ(WindowFitCheck::ControlsCutOff(window), "");
  // Counts of a large table take a second line rather than lose their end.
  status->setText(QStringLiteral("Record 1234567 of 7654321 matching (98765432 total)"));
  EXPECT_GE(status->height(), status->heightForWidth(status->width()));
}

// The specification viewer has no Cancel: Return and Escape both end it through Done from the
// text, and Escape from its buttons too.
TEST_F(SQLWindow, TheSpecificationViewerEndsOnReturnAndEscape) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    for (const bool inText : {true, false}) {
      bool closed = false;
      wndSQLQuery::TestDriver = [&](wndSQLQuery& dialog) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QWidget* target = inText ? static_cast<QWidget*>(dialog.txtSQL()) : dialog.btnCopy();
        target->setFocus();
        dialog.ChosenAction = QStringLiteral("unchanged");
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(target, key);
        closed = !dialog.isVisible();
        if (!closed) dialog.close();
      };
      const auto [action, text] = wndSQLQuery::Present(nullptr, QStringLiteral("Specification"),
                                                       QStringLiteral("CREATE TABLE t(a);"), true, false);
      // A focused button takes Return itself, as everywhere: on Copy it copies and the viewer stays.
      const bool pressesCopy = !inText && key != Qt::Key_Escape;
      EXPECT_EQ(closed, !pressesCopy) << key << (inText ? " in the text" : " on Copy");
      if (pressesCopy) EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("CREATE TABLE t(a);")) << key;
      else EXPECT_EQ(action, QString()) << key;
    }
  }
}

// A WAL database viewed and then closed, by the window or by the quit, leaves no log or index
// beside it.
TEST_F(SQLWindow, ViewingAWALDatabaseLeavesNoCompanionFiles) {
  for (const bool quit : {false, true}) {
    SQLTestSupport::RunSQL(mFile, QStringLiteral("PRAGMA journal_mode = WAL"));
    const QString folder = QFileInfo(mFile).absolutePath();
    ASSERT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(mFile).fileName()});
    wndSQLDatabase* window = Open();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->GoNextRecord());
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3) << "the reads made the log and its index";
    if (quit) {
      EXPECT_TRUE(app->RequestQuit());
      EXPECT_EQ(exits, QList<int>{0});
    } else {
      EXPECT_TRUE(window->CloseBRV());
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QFileInfo(mFile).fileName()}) << (quit ? "quit" : "close");
    QTest::qWait(20);
  }
}

// While the work sheet shows, Close and Quit typed on it reach their stop question; Keep Working
// leaves the window and its work as they were.
TEST_F(SQLWindow, CloseAndQuitTypedOnTheWorkSheetAskToStop) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QStringList questions;
  window->ConfirmAnswer = [&](const QString& message) {
    questions << message;
    return false;
  };
  int quitQuestions = 0;
  app->AskStopTasks = [&] {
    ++quitQuestions;
    return 0;
  };
  window->Work().ShowRecordAt(window->Work().CurrentRecord());  // busy while its read waits
  // The sheet as it shows after two seconds of work; the window's question ends it, so each key
  // gets a sheet of its own.
  const auto sheet = [&]() -> wndPrompt* {
    wndPrompt::TrackWork(window, false, QString(), nullptr);
    wndPrompt::SetScheduler([](int, std::function<void()> callback) { callback(); });
    wndPrompt::TrackWork(window, true, QStringLiteral("Reading SQLite\u2026"), [] {});
    wndPrompt::SetScheduler(nullptr);
    const std::shared_ptr<WorkSheetEntry> entry = wndPrompt::ActiveWork().value(window);
    if (!entry || !entry->sheet) return nullptr;
    QApplication::setActiveWindow(entry->sheet);
    return entry->sheet;
  };
  wndPrompt* first = sheet();
  ASSERT_TRUE(first);
  QTest::keyClick(first, Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(questions, QStringList{QStringLiteral("Stop this operation and close?")});
  EXPECT_TRUE(window->isVisible());
  wndPrompt* second = sheet();
  ASSERT_TRUE(second);
  QTest::keyClick(second, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(quitQuestions + questions.size(), 2) << "the quit asks too";
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(exits.isEmpty());
  wndPrompt::TrackWork(window, false, QString(), nullptr);
  window->Work().DropQueuedQuery();
}
