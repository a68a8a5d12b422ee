/*
 * Drives real JSON viewer windows through the event loop and checks their rows, content pane,
 * clipboard, accessibility announcements and files on disk. A test usually writes a small
 * document, opens it by CommandOpenJSONFile, waits until the window is idle and then acts through
 * keys, menu commands or the window's own methods. Loading, searching, formatting and tree edits
 * finish on a worker, so results are read after a wait. Questions, prompts and file dialogs are
 * replaceable callbacks on the window and must be set before the command that asks. Windows are
 * top-level widgets shared by the process, so the fixture stops and closes the visible ones after
 * each test.
 */
#include "json/ui/wndJSONViewer.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include "app/DocumentWindows.h"
#include "common/AccessibleEvents.h"
#include "tree/ContentWorkerRequest.h"
#include "json/model/JSONTree.h"
#include "json/JSONSourceTask.h"
#include "files/FileSnapshot.h"
#include "files/KernelFileSystem.h"
#include "common/TestEnvironment.h"
#include "app/JSONViewerShell.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/split/SplitterBarBRV.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuFocusReturn.h"
#include "windows/wndPrompt.h"

#include <QMenu>
#include <functional>
#include <QMenuBar>

namespace {

QString Fixture(const char* name) { return QStringLiteral(NORVALK_FIXTURES "/json/") + QString::fromLatin1(name); }

// Visible windows only: a closed one can remain among the top-level widgets until its deletion
// runs. Qt promises no order for that list, so first() is meaningful while one window is open;
// with several, WindowOf finds the right one by its path.
QList<wndJSONViewer*> Windows() {
  QList<wndJSONViewer*> list;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<wndJSONViewer*>(w); v && v->isVisible()) list << v;
  return list;
}

// The title as shown, without the changed-mark placeholder.
QString Title(const QWidget* window) { return QString(window->windowTitle()).remove(QStringLiteral("[*]")); }

// Runs the event loop until the window reports no work, or gives false after ms milliseconds.
// Large documents pass a longer limit.
bool WaitIdle(wndJSONViewer* window, int ms = 10000) {
  return QTest::qWaitFor([&] { return !window->IsBusy(); }, ms);
}

// Every document is called doc.json in a scratch folder requested for it, which is where the
// titles and suggested names in the tests come from. The file is closed as the function returns,
// so its bytes are written before anyone opens the path.
QString WriteJSON(const QByteArray& bytes) {
  const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("doc.json"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

// The window showing path, once its load has ended; null when none does.
wndJSONViewer* WindowOf(const QString& path) {
  for (wndJSONViewer* w : Windows())
    if (w->SourceFile() == path) return WaitIdle(w) ? w : nullptr;
  return nullptr;
}

// Counts the events of one type a widget receives while it lives.
class EventCounter : public QObject {
 public:
  // The count is kept by reference and must outlive the counter. Qt drops the filter when the
  // counter is destroyed, so counting ends with its scope.
  EventCounter(QObject* watched, QEvent::Type type, int& count) : mType(type), mCount(count) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == mType) ++mCount;
    // False passes the event on, so the watched widget behaves as if no one were counting.
    return false;
  }

 private:
  QEvent::Type mType;
  int& mCount;
};

// Works without an application object, so the static hooks that one would connect stay empty
// unless a test sets them. A test that leaves an unsaved edit must set CloseSaveQuestion itself,
// since the close below would ask it.
class JSONViewerWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (wndJSONViewer* w : Windows()) {
      // Stop, wait, close, in this order: closing a window that is still busy asks a question
      // instead of closing.
      w->RequestStop();
      WaitIdle(w);
      w->CloseBRV();
    }
    QTest::qWait(20);
    // The hooks may refer to variables of the finished test, so they are cleared before the next
    // one opens a file.
    CommandOpenJSONFile::SetQuitPendingQuery(nullptr);
    CommandOpenJSONFile::SetRememberFile(nullptr);
  }
};

// Follows one file through its first open, opening and closing a branch, a second open of the same
// path, a path of different letter case and finally an open while a quit is pending, which must be
// refused without a new window.
TEST_F(JSONViewerWindowTest, OpensAFileIntoOneWindowWithItsRows) {
  QStringList remembered;
  CommandOpenJSONFile::SetRememberFile([&](const QString& file, std::shared_ptr<SmartFolderItemBRV>) { remembered << file; });
  const QString file = Fixture("small.json");
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(file, true, nullptr));
  ASSERT_EQ(Windows().size(), 1);
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Title(window), QStringLiteral("small.json"));
  EXPECT_EQ(remembered, QStringList{file});

  DesktopTableBRV* tree = window->lstJSON();
  // The root and its three members; a root this small is opened by itself.
  ASSERT_EQ(tree->RowCount(), 4);
  EXPECT_EQ(tree->CellTextAt(0, 0), QStringLiteral("#root"));
  EXPECT_EQ(tree->CellTextAt(0, 1), QStringLiteral("Dictionary"));
  EXPECT_EQ(tree->CellTextAt(0, 2), QStringLiteral("3 entries"));
  EXPECT_EQ(tree->CellTextAt(0, 3), QStringLiteral("{dictionary}"));
  EXPECT_TRUE(tree->RowExpandedAt(0));
  // The names are collected and searched instead of assumed at fixed rows. Row 0 is the root, so
  // position p in this list is row p + 1.
  QStringList names;
  for (int i = 1; i < 4; ++i) {
    names << tree->CellTextAt(i, 0);
    EXPECT_EQ(tree->RowDepthAt(i), 1);
  }
  EXPECT_TRUE(names.contains(QStringLiteral("tags")));
  const int tags = static_cast<int>(names.indexOf(QStringLiteral("tags"))) + 1;
  EXPECT_EQ(tree->CellTextAt(tags, 1), QStringLiteral("Array"));
  EXPECT_EQ(tree->CellTextAt(tags, 2), QStringLiteral("2 items"));
  EXPECT_EQ(tree->CellTextAt(tags, 3), QStringLiteral("[array]"));
  EXPECT_EQ(tree->SelectedRowIndex(), 0);
  EXPECT_FALSE(window->txtContent()->toPlainText().isEmpty());

  // Expanding by the table's own disclosure adds the children under their parent.
  tree->SetRowExpandedAt(tags, true);
  ASSERT_TRUE(WaitIdle(window));
  // Two items join the four rows. Closing the branch needs no wait afterwards: the count is back
  // at four at once.
  ASSERT_EQ(tree->RowCount(), 6);
  EXPECT_EQ(tree->CellTextAt(tags + 1, 0), QStringLiteral("[0]"));
  EXPECT_EQ(tree->CellTextAt(tags + 2, 3), QStringLiteral("b"));
  EXPECT_EQ(tree->RowDepthAt(tags + 2), 2);
  tree->SetRowExpandedAt(tags, false);
  EXPECT_EQ(tree->RowCount(), 4);

  // Opening the same file again brings the window forward and moves the file up the list.
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(file, true, nullptr));
  EXPECT_EQ(Windows().size(), 1);
  EXPECT_EQ(remembered.size(), 2);

  // A path differing in letter case is another file name: a second window.
  const QString upper = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("Small.json"));
  QFile::copy(file, upper);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(upper, false, nullptr));
  EXPECT_EQ(Windows().size(), 2);

  // With a quit pending the open gives false before any window appears, so the count stays at two.
  CommandOpenJSONFile::SetQuitPendingQuery([] { return true; });
  EXPECT_FALSE(CommandOpenJSONFile::OpenJSONFile(Fixture("other.json"), true, nullptr));
  EXPECT_EQ(Windows().size(), 2);
}

// Checks both sides of the limit: 250 children are listed at once, giving 251 rows with the root,
// while 251 children leave only the closed root.
TEST_F(JSONViewerWindowTest, RootExpandsAtTwoHundredFiftyChildrenNotAtTwoHundredFiftyOne) {
  for (int members : {250, 251}) {
    QByteArray json = "[";
    for (int i = 0; i < members; ++i) json += (i ? ",\"v" : "\"v") + QByteArray::number(i) + "\"";
    json += "]";
    const QString path = WriteJSON(json);
    ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
    wndJSONViewer* window = WindowOf(path);
    ASSERT_TRUE(window);
    DesktopTableBRV* tree = window->lstJSON();
    ASSERT_GE(tree->RowCount(), 1);
    EXPECT_EQ(tree->RowExpandedAt(0), members == 250) << members;
    EXPECT_EQ(tree->RowCount(), members == 250 ? 251 : 1) << members;
    if (members == 250) {
      EXPECT_EQ(tree->CellTextAt(250, 0), QStringLiteral("[249]"));
      EXPECT_EQ(tree->CellTextAt(250, 3), QStringLiteral("v249"));
      // The size counts the text's own bytes without its quotes: v249 is four.
      EXPECT_EQ(tree->CellTextAt(250, 2), QStringLiteral("4 bytes"));
    }
  }
}

// A long branch's rows are made as they are drawn or asked for: listed, the rest answer their
// depth and expandable state without being made, and a far row made later shows what it would
// have shown had it been made at once.
TEST_F(JSONViewerWindowTest, ALongBranchMakesOnlyTheRowsItShowsOrIsAskedFor) {
  // Even items are numbers and odd ones are objects holding their own index, so a row's value and
  // whether it can open both follow from its number.
  constexpr int kItems = 20000;
  QByteArray json = "[";
  for (int i = 0; i < kItems; ++i)
    json += (i ? "," : "") + (i % 2 ? "{\"n\":" + QByteArray::number(i) + "}" : QByteArray::number(i));
  json += "]";
  const QString path = WriteJSON(json);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = WindowOf(path);
  ASSERT_TRUE(window);
  DesktopTableBRV* tree = window->lstJSON();
  // With 20000 children the root stays closed on opening, so it has to be opened explicitly.
  window->Rows().SetExpanded(0, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowCount() == kItems + 1 && !window->IsBusy(); }, 20000));
  int made = 0;
  // RowMade only reports; asking it for each row does not make any, so the count is not changed by
  // counting.
  for (int row = 0; row < tree->RowCount(); ++row) made += tree->RowModel()->RowMade(row) ? 1 : 0;
  EXPECT_LT(made, kItems / 4);
  const int far = 15001;  // item 15000, a number; the next one an object
  // Has to be checked before the cells are read, as reading a cell makes its row.
  ASSERT_FALSE(tree->RowModel()->RowMade(far));
  ASSERT_FALSE(tree->RowModel()->RowMade(far + 1));
  EXPECT_EQ(tree->RowDepthAt(far), 1);
  EXPECT_FALSE(tree->RowExpandableAt(far));
  EXPECT_TRUE(tree->RowExpandableAt(far + 1));
  // Asked again after depth and expandability were answered for this row: neither question may
  // have made it.
  EXPECT_FALSE(tree->RowModel()->RowMade(far + 1));
  EXPECT_EQ(tree->CellTextAt(far, 0), QStringLiteral("[15000]"));
  EXPECT_EQ(tree->CellTextAt(far, 3), QStringLiteral("15000"));
  // The far object expands as any row does, below its own row.
  window->Rows().SetExpanded(far + 1, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowCount() == kItems + 2 && !window->IsBusy(); }, 20000));
  // Item 15001 stands at row 15002, so its only member appears at row 15003, one level deeper and
  // with the value 15001.
  EXPECT_EQ(tree->CellTextAt(far + 2, 0), QStringLiteral("n"));
  EXPECT_EQ(tree->CellTextAt(far + 2, 3), QStringLiteral("15001"));
  EXPECT_EQ(tree->RowDepthAt(far + 2), 2);
}

// A tree edit forgets the rows' steps by position (positions among members of one name may have
// moved) without making the rows of a long branch that were not made yet: one made later leaves
// its steps out as well.
TEST_F(JSONViewerWindowTest, AnEditMakesNoRowOfALongBranchAndLaterRowsKeepNoOldPositions) {
  // All members of the list are called "k", so a path by name fits each of them and only a
  // position can tell one from another.
  constexpr int kMembers = 20000;
  QByteArray json = "{\"a\": 1, \"list\": {";
  for (int i = 0; i < kMembers; ++i) json += (i ? ",\"k\":" : "\"k\":") + QByteArray::number(i);
  json += "}}";
  const QString path = WriteJSON(json);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = WindowOf(path);
  ASSERT_TRUE(window);
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  window->CloseSaveQuestion = [](const QString&) { return -1; };
  DesktopTableBRV* tree = window->lstJSON();
  // The root, "a" and "list"; the long list stays closed until the test opens it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowCount() == 3 && !window->IsBusy(); }, 20000));
  ASSERT_EQ(tree->CellTextAt(2, 0), QStringLiteral("list"));
  window->Rows().SetExpanded(2, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowCount() == kMembers + 3 && !window->IsBusy(); }, 20000));
  const int near = 4;  // the second "k"
  const int far = 3 + 15000;
  // Row 3 is the first "k" and row 4 the second, so the steps are the name "list" and then the
  // number 1, counted from 0. A number in the steps means a position where a string means a name.
  EXPECT_EQ(window->Rows().PartsAt(near), (QVariantList{QStringLiteral("list"), QVariant::fromValue<quint32>(1)}));
  ASSERT_FALSE(tree->RowModel()->RowMade(far));

  ContentWork::TreeEdit rename;
  // Renames a member outside the long list. Positions are forgotten for the whole tree all the
  // same, as the empty steps below show, because an edit may have moved them.
  rename.action = ContentWork::TreeEditAction::Edit;
  rename.path = QStringLiteral("$[\"a\"]");
  rename.name = QStringLiteral("b");
  rename.rename = true;
  // Goes to the work object directly, without prompt or selection, so no row is asked for except
  // by the edit itself.
  window->Work().StartTreeEdit(rename);
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_EQ(messages, QStringList());
  ASSERT_EQ(tree->CellTextAt(1, 0), QStringLiteral("b"));
  int made = 0;
  for (int row = 0; row < tree->RowCount(); ++row) made += tree->RowModel()->RowMade(row) ? 1 : 0;
  EXPECT_LT(made, kMembers / 4);
  // Has to come before the reads below, since reading the far row's cells makes it.
  EXPECT_FALSE(tree->RowModel()->RowMade(far));
  EXPECT_EQ(window->Rows().PartsAt(near), QVariantList());
  // This row was listed before the edit and is made after it; it must come out without steps
  // instead of bringing back the old ones.
  EXPECT_EQ(window->Rows().PartsAt(far), QVariantList());
  EXPECT_EQ(tree->CellTextAt(far, 0), QStringLiteral("k"));
  EXPECT_EQ(tree->CellTextAt(far, 3), QStringLiteral("15000"));
}

// The process's resident memory, in bytes.
qint64 ResidentBytes() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

// Removing an item of a long branch, or renaming the member that holds it, renumbers or moves
// the rows after it without making them: the window answers at once and its memory stays near
// the document's. A row made later shows its new index and path, and an edit through it reaches
// the item it shows.
TEST_F(JSONViewerWindowTest, AnEditInALongExpandedBranchMakesNoRowAfterIt) {
  // Long enough that making the rows behind the edited one would show clearly, both as a stall and
  // as memory.
  constexpr int kItems = 200000;
  QByteArray json = "{\"list\": [";
  for (int i = 0; i < kItems; ++i) json += QByteArray(i ? "," : "") + "{\"id\":" + QByteArray::number(i) + ",\"tag\":\"record\"}";
  json += "]}";
  const QString path = WriteJSON(json);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = WindowOf(path);
  ASSERT_TRUE(window);
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  window->CloseSaveQuestion = [](const QString&) { return -1; };
  window->RemovalQuestion = [] { return true; };
  DesktopTableBRV* tree = window->lstJSON();
  ASSERT_EQ(tree->RowCount(), 2);
  window->Rows().SetExpanded(1, true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowCount() == kItems + 2 && !window->IsBusy(); }, 60000));
  // The root and the "list" row come first, so item i stands at row i + 2.
  const int made = 2 + 120000;  // item 120000's row, made before the edits
  const int pending = 2 + 150000;  // item 150000's row, made after them
  // Reading the cell is what makes this row, so one row far down already exists when the edits
  // come, while the pending one does not.
  ASSERT_EQ(tree->CellTextAt(made, 0), QStringLiteral("[120000]"));
  ASSERT_FALSE(tree->RowModel()->RowMade(pending));

  // Each edit's longest stall of the main thread and the memory grown while it is applied.
  const auto measured = [&](const std::function<void()>& step, int rowsAfter) {
    qint64 longest = 0;
    QElapsedTimer tick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
    const qint64 before = ResidentBytes();
    tick.start();
    ticker.start(5);
    step();
    // A rename leaves the row count as it was, so there the condition rests on the window becoming
    // idle; a removal needs both halves.
    const bool done = QTest::qWaitFor([&] { return tree->RowCount() == rowsAfter && !window->IsBusy(); }, 60000);
    ticker.stop();
    EXPECT_TRUE(done) << tree->RowCount();
    EXPECT_EQ(messages, QStringList());
    EXPECT_LT(longest, 1500);
    // The limit is 64 MiB, shifted from 64 by 20 bits. It is measured before the loop below asks
    // about the rows.
    EXPECT_LT(ResidentBytes() - before, qint64(64) << 20);
    int madeRows = 0;
    for (int row = 0; row < tree->RowCount(); ++row) madeRows += tree->RowModel()->RowMade(row) ? 1 : 0;
    EXPECT_LT(madeRows, kItems / 4);
  };

  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  tree->setFocus();
  // Rows 0 and 1 are the root and "list", row 2 is item 0, so row 3 is item 1.
  tree->SetSelectedRowIndex(3);  // item 1
  ASSERT_TRUE(WaitIdle(window));
  measured([&] { QTest::keyClick(tree, Qt::Key_Delete); }, kItems + 1);
  EXPECT_EQ(tree->CellTextAt(3, 0), QStringLiteral("[1]"));
  // The row made earlier must move up by one and still count as made, with its index changed from
  // 120000 to 119999. Dropping and making it anew would also give the right text but fail here.
  ASSERT_TRUE(tree->RowModel()->RowMade(made - 1));
  EXPECT_EQ(tree->CellTextAt(made - 1, 0), QStringLiteral("[119999]"));
  EXPECT_EQ(window->Rows().PathAt(made - 1), QStringLiteral("$[\"list\"][119999]"));

  ContentWork::TreeEdit rename;
  rename.action = ContentWork::TreeEditAction::Edit;
  rename.path = QStringLiteral("$[\"list\"]");
  rename.name = QStringLiteral("items");
  rename.rename = true;
  // The path of each item now starts with the new name, yet the number of rows stays the same.
  measured([&] { window->Work().StartTreeEdit(rename); }, kItems + 1);
  EXPECT_EQ(window->Rows().PathAt(made - 1), QStringLiteral("$[\"items\"][119999]"));
  // Checked before its cells are read, so the index and path below come from a row that is made
  // after both edits.
  ASSERT_FALSE(tree->RowModel()->RowMade(pending - 1));
  EXPECT_EQ(tree->CellTextAt(pending - 1, 0), QStringLiteral("[149999]"));
  EXPECT_EQ(window->Rows().PathAt(pending - 1), QStringLiteral("$[\"items\"][149999]"));

  // A removal through a row made after the first one takes the item that row shows.
  tree->SetSelectedRowIndex(pending - 1);
  ASSERT_TRUE(WaitIdle(window));
  QTest::keyClick(tree, Qt::Key_Delete);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->RowCount() == kItems && !window->IsBusy(); }, 60000));
  ASSERT_EQ(messages, QStringList());
  QByteArray expected = "{\"items\": [";
  bool firstItem = true;
  for (int i = 0; i < kItems; ++i) {
    // Exactly the two removed items are left out; the values keep their first numbering, so the
    // bytes show which items went.
    if (i == 1 || i == 150000) continue;
    expected += (firstItem ? "" : ",") + QByteArray("{\"id\":") + QByteArray::number(i) + ",\"tag\":\"record\"}";
    firstItem = false;
  }
  expected += "]}";
  // Compared as a plain truth value, so a failure does not print two documents of several
  // megabytes.
  EXPECT_TRUE(window->Work().TreeSourceBytes() == expected);
  EXPECT_EQ(tree->CellTextAt(pending - 1, 0), QStringLiteral("[149999]"));
}

// Of a name its object repeats, the selected member is the one removed, as its row still knows
// its place; once an edit has moved the places, a removal or an edit of such a member is refused
// with the reason before anything is asked.
TEST_F(JSONViewerWindowTest, ARepeatedNameRemovesTheSelectedMemberOrIsRefusedBeforeAsking) {
  const QString path = WriteJSON("{\"name\":\"first\",\"port\":80,\"name\":\"second\",\"name\":\"third\"}");
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = WindowOf(path);
  ASSERT_TRUE(window);
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  window->CloseSaveQuestion = [](const QString&) { return -1; };
  int questions = 0;
  // Counts the question and answers yes in one expression, as the raised count is above zero.
  window->RemovalQuestion = [&] { return ++questions > 0; };
  int prompts = 0;
  window->FieldsPrompt = [&](const QString&, const QString&, const QString&, const QString&, const QString&, const QString&,
                             const QString&) -> std::optional<PromptFields> {
    ++prompts;
    return std::nullopt;
  };
  DesktopTableBRV* tree = window->lstJSON();
  const auto values = [&] {
    QStringList shown;
    for (int row = 1; row < tree->RowCount(); ++row) shown << tree->CellTextAt(row, 0) + u'=' + tree->CellTextAt(row, 3);
    return shown;
  };
  // The rows stand by name, so "port" comes last although the file has it second. Members of one
  // name keep their order in the file.
  ASSERT_EQ(values(), (QStringList{"name=first", "name=second", "name=third", "port=80"}));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  tree->setFocus();

  // Row 2 is the second "name"; a removal by name alone would have taken the first or all three.
  tree->SetSelectedRowIndex(2);
  ASSERT_TRUE(WaitIdle(window));
  QTest::keyClick(tree, Qt::Key_Delete);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(messages, QStringList());
  EXPECT_EQ(questions, 1);
  // The member goes together with one comma, and the bytes of the others are untouched.
  EXPECT_EQ(window->Work().TreeSourceBytes(), QByteArray("{\"name\":\"first\",\"port\":80,\"name\":\"third\"}"));
  EXPECT_EQ(values(), (QStringList{"name=first", "name=third", "port=80"}));

  // Two members called "name" are left, and the first edit has cleared their places. Delete and
  // Return (which edits) must both be refused with one message, without a question or a prompt,
  // and without changing the source.
  for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Return}) {
    messages.clear();
    tree->SetSelectedRowIndex(1);
    ASSERT_TRUE(WaitIdle(window));
    QTest::keyClick(tree, key);
    ASSERT_TRUE(WaitIdle(window));
    ASSERT_EQ(messages.size(), 1) << key;
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("The tree could not be changed.\n\nThis object has more than one "
                                                           "property named \u201Cname\u201D")))
        << messages.first().toStdString();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(window->Work().TreeSourceBytes(), QByteArray("{\"name\":\"first\",\"port\":80,\"name\":\"third\"}"));
  }
}

// Checks the three forms of the status text and that it is also the search field's description.
// The list holds 520 matches, more than the 500 that are shown, while "unique" gives the singular
// form.
TEST_F(JSONViewerWindowTest, SearchStatusTextsAndEscape) {
  QByteArray json = "{\"list\":[";
  for (int i = 0; i < 520; ++i) json += (i ? "," : "") + QByteArray("\"needle\"");
  json += "],\"single\":\"unique\"}";
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON(json), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  const struct {
    const char* query;
    const char* status;
  } cases[] = {{"nothing-like-it", "0 matches"}, {"unique", "1 match"}, {"needle", "First 500 matches"}};
  AccessibleEvents events;
  for (const auto& c : cases) {
    // Setting the text is enough to start a search after a moment, so the status is awaited rather
    // than read.
    window->txtSearch()->setText(QString::fromLatin1(c.query));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->lblSearchResults()->text() == QString::fromUtf8(c.status); }, 10000))
        << c.query << " gave " << window->lblSearchResults()->text().toStdString();
    // The field a reader is in tells the count too.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->txtSearch())->text(QAccessible::Description),
              QString::fromUtf8(c.status));
  }
  EXPECT_TRUE(events.Of(QAccessible::DescriptionChanged).contains(QStringLiteral("DescriptionChanged EditableText \"Search JSON\"")))
      << events.lines.join('\n').toStdString();
  // The table now lists hits instead of the tree: column 0 holds the full path and no row can be
  // opened.
  EXPECT_EQ(window->lstJSON()->RowCount(), 500);
  EXPECT_EQ(window->lstJSON()->CellTextAt(0, 0), QStringLiteral("$[\"list\"][0]"));
  EXPECT_FALSE(window->lstJSON()->RowExpandableAt(0));
  // End and Home select the last and first hit.
  window->lstJSON()->setFocus();
  window->lstJSON()->SetSelectedRowIndex(3);
  QTest::keyClick(window->lstJSON(), Qt::Key_End);
  EXPECT_EQ(window->lstJSON()->SelectedRowIndex(), 499);
  QTest::keyClick(window->lstJSON(), Qt::Key_Home);
  EXPECT_EQ(window->lstJSON()->SelectedRowIndex(), 0);
  // Escape empties the field and brings the tree back. The wait checks the row count first, as the
  // table may be empty while the rows are listed again.
  QTest::keyClick(window->txtSearch(), Qt::Key_Escape);
  EXPECT_TRUE(window->txtSearch()->text().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->lstJSON()->RowCount() > 0 &&
                                           window->lstJSON()->CellTextAt(0, 0) == QStringLiteral("#root"); }, 5000));
  EXPECT_TRUE(window->lblSearchResults()->text().isEmpty());
}

TEST_F(JSONViewerWindowTest, ASearchHitIsItsMembersOwnNameAndTheSearchFieldKeysLeadIntoTheHits) {
  // One match, two levels down, so the hit's path and its member's own name are clearly different.
  const QByteArray original = "{\"items\":[{\"name\":\"needle\"}],\"other\":1}";
  const QString path = WriteJSON(original);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  DesktopTableBRV* tree = window->lstJSON();
  window->activateWindow();
  window->txtSearch()->setFocus();
  QTest::keyClicks(window->txtSearch(), QStringLiteral("needle"));
  // Return searches at once and goes into the hits.
  QTest::keyClick(window->txtSearch(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lblSearchResults()->text() == QStringLiteral("1 match"); }, 10000));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(QApplication::focusWidget(), tree);
  ASSERT_EQ(tree->CellTextAt(0, 0), QStringLiteral("$[\"items\"][0][\"name\"]"));
  EXPECT_EQ(tree->SelectedRowIndex(), 0) << "the first hit, once listed";

  // The hit shows its path, but edits and Copy Name mean the member's own name.
  QMenu menu;
  // The point lies a few pixels inside the first row. The menu's first item is Copy Name, which
  // must give "name" and not the path shown in that row.
  ASSERT_TRUE(window->lstJSON_ConstructContextualMenu(&menu, QPoint(10, tree->rowViewportPosition(0) + 5)));
  ASSERT_TRUE(window->lstJSON_ContextualMenuItemSelected(menu.actions().at(0)));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("name"));
  QString offeredName;
  window->FieldsPrompt = [&](const QString&, const QString&, const QString& nameValue, const QString&,
                             const QString& value, const QString&, const QString&) {
    offeredName = nameValue;
    // Hands back what was offered. If the path had been offered as the name, this answer would
    // rename the member and mark the window as changed.
    return std::optional<PromptFields>(PromptFields{nameValue, value});
  };
  ASSERT_TRUE(WaitIdle(window));
  window->BeginTreeEdit(ContentWork::TreeEditAction::Edit);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(offeredName, QStringLiteral("name"));
  EXPECT_FALSE(window->isWindowModified()) << "the unchanged answer renames nothing";

  // Down from the field goes into the hits as well, without searching again.
  tree->SetSelectedRowIndex(-1);
  window->txtSearch()->setFocus();
  QTest::keyClick(window->txtSearch(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), tree);
  EXPECT_EQ(tree->SelectedRowIndex(), 0);
  EXPECT_EQ(tree->RowCount(), 1);
}

TEST_F(JSONViewerWindowTest, TheColumnsFitTheFirstListingAtTheDefaultSize) {
  // Containers of 1482 and 7910 children give longer Size texts than small ones, and both stay
  // closed, so the listing has four rows.
  QByteArray json = "{\"alpha\":{";
  for (int i = 0; i < 1482; ++i) json += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
  json += "},\"beta\":[";
  for (int i = 0; i < 7910; ++i) json += (i ? ",0" : "0");
  json += "],\"gamma\":\"short\"}";
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON(json), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  DesktopTableBRV* tree = window->lstJSON();
  ASSERT_EQ(tree->RowCount(), 4);
  // Type and Size show whole: each column is at least as wide as its widest text and its margins.
  const QFontMetrics metrics(tree->font());
  for (int column : {1, 2}) {
    for (int row = 0; row < tree->RowCount(); ++row) {
      const QString text = tree->CellTextAt(row, column);
      // The text is measured in the table's own font, and 16 pixels are added for the margins of
      // the cell.
      EXPECT_GE(tree->columnWidth(column), metrics.horizontalAdvance(text) + 16) << qPrintable(text);
    }
  }
}

TEST_F(JSONViewerWindowTest, ContentModesAndCopy) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":{\"b\":\"x\"}}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  // Index 1 shows the formatted document, index 2 the source as it was written and index 0 the
  // selected value.
  window->popContentMode()->setCurrentIndex(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->txtContent()->toPlainText() == QStringLiteral("{\n  \"a\": {\n    \"b\": \"x\"\n  }\n}"); }, 5000));
  window->popContentMode()->setCurrentIndex(2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->txtContent()->toPlainText() == QStringLiteral("{\"a\":{\"b\":\"x\"}}"); }, 5000));
  window->popContentMode()->setCurrentIndex(0);
  ASSERT_TRUE(WaitIdle(window));

  window->lstJSON()->setFocus();
  window->Rows().SelectRow(1);
  // With Shift the key copies the path, which is known already and read back at once. Without
  // Shift it copies the value, which has to be prepared first, so that check waits.
  QTest::keyClick(window->lstJSON(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("$[\"a\"]"));
  QTest::keyClick(window->lstJSON(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == QStringLiteral("{\n  \"b\": \"x\"\n}"); }, 5000));
  // The pane does not stay at "Preparing selected value…" after the copy took the slot.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->txtContent()->toPlainText() == QStringLiteral("{\n  \"b\": \"x\"\n}"); }, 5000));
}

// A failed load leaves a window that explains itself in the content pane and has no source.
// Opening the path again uses that window, since it is idle, and reads the file anew.
TEST_F(JSONViewerWindowTest, InvalidFileReportsTheParserAndAnIdleWindowReloadsOnReopen) {
  const QString path = WriteJSON("{\"a\": [1, 2");
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_TRUE(window->txtContent()->toPlainText().startsWith(QStringLiteral("The JSON source could not be opened.\n")));
  EXPECT_FALSE(window->HasOriginalSource());

  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write("[1, 2]");
  file.close();
  // The file is valid by now. The three rows are the root and its two items, so the window has
  // really dropped its failed state.
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  EXPECT_EQ(Windows().size(), 1);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_TRUE(window->HasOriginalSource());
  EXPECT_EQ(window->lstJSON()->RowCount(), 3);
}

TEST_F(JSONViewerWindowTest, CloseQuestionWhileBusy) {
  // Large enough for the load to be still running when the close is asked for just after the open.
  QByteArray big = "[";
  for (int i = 0; i < 200000; ++i) big += (i ? ",{\"k\":" : "{\"k\":") + QByteArray::number(i) + "}";
  big += "]";
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON(big), false, nullptr));
  QPointer<wndJSONViewer> window = Windows().first();
  ASSERT_TRUE(window->IsBusy());
  int asked = 0;
  window->StopQuestion = [&] {
    ++asked;
    return 0;  // Keep Working
  };
  EXPECT_FALSE(window->CloseBRV());
  EXPECT_EQ(asked, window->IsBusy() ? 1 : 0);
  // Keep Working must leave the load alone: it runs to its end and the source is there.
  if (!WaitIdle(window)) FAIL();
  EXPECT_TRUE(window->HasOriginalSource());

  // Busy again (a search), then Stop and Close: the window closes by itself once stopped.
  window->txtSearch()->setText(QStringLiteral("k"));
  // Waits for the worker itself to run, so that the next close surely meets work in progress.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Work().WorkerRunning(); }, 5000));
  window->StopQuestion = [&] {
    ++asked;
    return 1;
  };
  // False even though the user agreed: the window cannot go while the worker runs, and closes
  // later once it has stopped.
  EXPECT_FALSE(window->CloseBRV());
  // The window may be hidden or already deleted by then, which is why it is held by a QPointer.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }, 10000));
}

TEST_F(JSONViewerWindowTest, NewDocumentShowsAnEmptyObject) {
  // Built without the open command, in the order a new document needs: shown with an empty path,
  // then given its empty object.
  auto* window = new wndJSONViewer();
  window->Show(QString(), false);
  window->ConfigureNewDocument();
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(Title(window), QStringLiteral("Untitled.json"));
  ASSERT_EQ(window->lstJSON()->RowCount(), 1);
  EXPECT_EQ(window->lstJSON()->CellTextAt(0, 2), QStringLiteral("0 entries"));
  EXPECT_FALSE(window->lstJSON()->RowExpandableAt(0));
  // No file stands behind the document, so there is no identity that a save could compare against.
  EXPECT_TRUE(window->Work().SourceBaseline().Identity().isEmpty());
  // A later open of a file never lands in the untitled window.
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(Fixture("small.json"), false, nullptr));
  EXPECT_EQ(Windows().size(), 2);
}

// Searches the listed rows from the top, so a child of a closed row is not found. The value -1
// also serves to show that a removed member is gone.
int RowNamed(DesktopTableBRV* table, const QString& name) {
  for (int r = 0; r < table->RowCount(); ++r)
    if (table->CellTextAt(r, 0) == name) return r;
  return -1;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// A kernel file that holds JSON opens with its value though sysfs says it is a page long; an
// edit of it is never saved into the kernel, by Save or by Save As onto another kernel file.
TEST_F(JSONViewerWindowTest, AKernelFileOpensWithItsValueAndIsNeverSavedInto) {
  const QString path = QStringLiteral("/sys/kernel/address_bits");
  // The file depends on the machine's kernel, so its absence skips the test and does not fail it.
  if (!QFile::exists(path)) GTEST_SKIP() << "no " << path.toStdString();
  const QByteArray before = ReadAll(path);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = WindowOf(path);
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->HasOriginalSource());
  ASSERT_EQ(window->lstJSON()->RowCount(), 1);
  // A sysfs value ends with a newline that is not part of the JSON number, so it is trimmed before
  // the comparison.
  EXPECT_EQ(window->lstJSON()->CellTextAt(0, 3), QString::fromLatin1(before.trimmed()));

  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  window->CloseSaveQuestion = [](const QString&) { return -1; };
  window->FieldsPrompt = [](const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&, const QString&) {
    // The root has no name, so the first field stays empty; 7 replaces the number in the window's
    // draft only.
    return std::optional<PromptFields>(PromptFields{QString(), QStringLiteral("7")});
  };
  window->Rows().SelectRow(0);
  ASSERT_TRUE(WaitIdle(window));
  window->BeginTreeEdit(ContentWork::TreeEditAction::Edit);
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_TRUE(window->isWindowModified());

  // The running process's own name in procfs accepts writes, so a save that got through would be
  // visible when the file is read again at the end.
  const QString comm = QStringLiteral("/proc/self/comm");
  const QByteArray name = ReadAll(comm);
  window->SaveDestinationChooser = [&](const QString&, const QString&) { return std::optional<QString>(comm); };
  window->ReplaceQuestion = [](const QString&) { return true; };
  const QString refused = QStringLiteral("The JSON document could not be saved.\n\n");
  // The same refusal is reached by two ways: Save goes to the file itself on sysfs, Save As to the
  // chosen file on procfs, and each message names its own file system.
  for (const char* command : {"FileSave", "FileSaveAs"}) {
    SCOPED_TRACE(command);
    const qsizetype shown = messages.size();
    ASSERT_TRUE(window->HandleMenuCommand(QString::fromLatin1(command)));
    // A message from the first command is still in the list, so the wait asks for one more than
    // there was and not just for any.
    ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() > shown && !window->IsBusy(); }, 10000));
    EXPECT_EQ(messages.last(), refused + Files::KernelFileSystemSaveRefused(QString::fromLatin1(
                                             std::string(command) == "FileSave" ? "sysfs" : "proc")));
    EXPECT_TRUE(window->isWindowModified());
    // A refused Save As must not move the document to the new path, nor count the edit as saved.
    EXPECT_EQ(window->SourceFile(), path);
  }
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(ReadAll(comm), name);
}

TEST_F(JSONViewerWindowTest, EditsThroughThePromptsThenSaveAndTheCloseQuestion) {
  const QByteArray original = "{\n  \"name\": \"Norvalk\",\n  \"size\": 3\n}\n";
  const QString path = WriteJSON(original);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  DesktopTableBRV* table = window->lstJSON();
  QStringList prompts;
  window->FieldsPrompt = [&](const QString& title, const QString& nameLabel, const QString& nameValue,
                             const QString& valueLabel, const QString& value, const QString&, const QString& kind) {
    // The whole question is written into one line, so a single comparison covers the title, both
    // labels, the offered name and value, and the kind.
    prompts << QStringList{title, nameLabel, nameValue, valueLabel, value, kind}.join(QLatin1Char('|'));
    // The edit prompt renames "name" to "title" and keeps its value; any other prompt is the one
    // for adding and answers with a member "n" of 5.
    if (title == QLatin1String("Edit JSON Node")) return std::optional<PromptFields>(PromptFields{QStringLiteral("title"), value});
    return std::optional<PromptFields>(PromptFields{QStringLiteral("n"), QStringLiteral("5")});
  };
  // Offers Number when the new child goes into an object, and an empty kind otherwise.
  window->ChildKindChooser = [](bool intoObject) { return std::optional<QString>(intoObject ? QStringLiteral("Number") : QString()); };
  window->RemovalQuestion = [] { return true; };

  window->Rows().SelectRow(RowNamed(table, QStringLiteral("name")));
  ASSERT_TRUE(WaitIdle(window));  // the selected value is prepared first
  window->BeginTreeEdit(ContentWork::TreeEditAction::Edit);
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_EQ(prompts.size(), 1);
  EXPECT_EQ(prompts.last(), QStringLiteral("Edit JSON Node|Property name|name|String value|Norvalk|String"));
  EXPECT_TRUE(window->isWindowModified());
  EXPECT_EQ(ReadAll(path), original);  // edits change the draft only

  // A scalar member adds to the object that holds it.
  window->Rows().SelectRow(RowNamed(table, QStringLiteral("title")));
  ASSERT_TRUE(WaitIdle(window));  // the selected value is prepared first
  window->BeginTreeEdit(ContentWork::TreeEditAction::Add);
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_EQ(prompts.size(), 2);
  EXPECT_EQ(prompts.last(), QStringLiteral("Add Number|Property name||Number|0|Number"));

  // Edit > Delete is the remove segment: off on the root, on for a member.
  window->Rows().SelectRow(0);
  ASSERT_TRUE(WaitIdle(window));
  // The tree keeps the command for itself even when it cannot carry it out: on the root it is
  // owned and disabled, as the root has nothing to be removed from.
  EXPECT_TRUE(table->OwnsEditCommand(QStringLiteral("EditClear")));
  EXPECT_FALSE(table->EditCommandEnabled(QStringLiteral("EditClear")));
  window->Rows().SelectRow(RowNamed(table, QStringLiteral("size")));
  ASSERT_TRUE(WaitIdle(window));  // the selected value is prepared first
  EXPECT_TRUE(table->EditCommandEnabled(QStringLiteral("EditClear")));
  QTest::keyClick(table, Qt::Key_Delete);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(RowNamed(table, QStringLiteral("size")), -1);
  EXPECT_GE(RowNamed(table, QStringLiteral("n")), 0);

  EXPECT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
  ASSERT_TRUE(WaitIdle(window));
  // All three edits show in the saved bytes: "name" became "title" in its place, "size" is gone
  // and "n" follows in the indentation of the file.
  EXPECT_EQ(ReadAll(path), QByteArray("{\n  \"title\": \"Norvalk\",\n  \"n\": 5\n}\n"));
  EXPECT_FALSE(window->isWindowModified());

  // Unsaved changes: Cancel keeps the window, Don't Save closes it.
  window->Rows().SelectRow(RowNamed(table, QStringLiteral("n")));
  ASSERT_TRUE(WaitIdle(window));  // the selected value is prepared first
  ASSERT_TRUE(table->HandleEditCommand(QStringLiteral("EditClear")));
  ASSERT_TRUE(WaitIdle(window));
  int asked = 0;
  window->CloseSaveQuestion = [&](const QString& name) {
    EXPECT_EQ(name, QStringLiteral("doc.json"));
    // The first question is answered with Cancel and the second with Don't Save, so one callback
    // serves both closes.
    return asked++ == 0 ? 0 : -1;
  };
  QPointer<wndJSONViewer> guard = window;
  EXPECT_FALSE(window->CloseBRV());
  EXPECT_TRUE(window->isVisible());
  window->CloseBRV();
  EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 5000));
  EXPECT_EQ(asked, 2);
  // The last removal was never saved, so the file still has "n".
  EXPECT_EQ(ReadAll(path), QByteArray("{\n  \"title\": \"Norvalk\",\n  \"n\": 5\n}\n"));
}

// A number the edit refuses: the refusal shows, then the prompt opens again with what was typed.
TEST_F(JSONViewerWindowTest, ARefusedPromptOpensAgainWithWhatWasTyped) {
  const QString path = WriteJSON("{\"size\": 3}");
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  QStringList offered;
  window->FieldsPrompt = [&](const QString&, const QString&, const QString& name, const QString&, const QString& value,
                             const QString&, const QString&) -> std::optional<PromptFields> {
    offered << name + QLatin1Char('|') + value;
    // An exponent without digits is no JSON number, so the edit refuses it; the second prompt
    // answers with 7. A third prompt would be given up, which ends the exchange if the second
    // answer were refused too.
    if (offered.size() == 1) return PromptFields{name, QStringLiteral("1e")};
    if (offered.size() == 2) return PromptFields{name, QStringLiteral("7")};
    return std::nullopt;
  };
  window->Rows().SelectRow(RowNamed(window->lstJSON(), QStringLiteral("size")));
  ASSERT_TRUE(WaitIdle(window));
  window->BeginTreeEdit(ContentWork::TreeEditAction::Edit);
  // The window may be idle between the refusal and the second prompt, so idleness alone would end
  // the wait too early; the changed mark shows that an edit went through.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The tree could not be changed."))) << messages[0].toStdString();
  // The first prompt offers the stored value and the second the refused text, so the user can
  // correct it instead of typing it again.
  EXPECT_EQ(offered, (QStringList{QStringLiteral("size|3"), QStringLiteral("size|1e")}));
  ASSERT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(ReadAll(path), QByteArray("{\"size\": 7}"));
}

// A name the object already has, given to a member or to a new one: the refusal shows, then the
// prompt opens again with the name that was typed, and its next answer is the edit.
TEST_F(JSONViewerWindowTest, ANameTheObjectHasOpensThePromptAgainWithTheTypedName) {
  const struct {
    const char* name;
    const char* row;
    ContentWork::TreeEditAction action;
    // Name and value are joined by a bar: an object has no value to edit, giving "o|", and a new
    // number has no name yet, giving "|0".
    QString first;  // the name and value the first prompt is offered
    QByteArray saved;
  } cases[] = {
      {"a number's rename", "a", ContentWork::TreeEditAction::Edit, QStringLiteral("a|1"),
       "{\"a\": 1, \"b\": 2, \"o\": {}}"},
      {"an object's rename", "o", ContentWork::TreeEditAction::Edit, QStringLiteral("o|"),
       "{\"a\": 1, \"b\": 2, \"o\": {}}"},
      {"a new member", "$", ContentWork::TreeEditAction::Add, QStringLiteral("|0"),
       "{\"a\": 1, \"b\": 2, \"o\": {}, \"c\": 0}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = WriteJSON("{\"a\": 1, \"b\": 2, \"o\": {}}");
    ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
    wndJSONViewer* window = WindowOf(path);
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitIdle(window));
    QStringList messages;
    window->MessageShower = [&](const QString& text) { messages << text; };
    window->ChildKindChooser = [](bool) { return std::optional<QString>(QStringLiteral("Number")); };
    QStringList offered;
    window->FieldsPrompt = [&](const QString&, const QString&, const QString& name, const QString&, const QString& value,
                               const QString&, const QString&) -> std::optional<PromptFields> {
      offered << name + QLatin1Char('|') + value;
      // "b" is taken in the document, so the first answer is refused; the second, "c", is free.
      if (offered.size() == 1) return PromptFields{QStringLiteral("b"), value};
      if (offered.size() == 2) return PromptFields{QStringLiteral("c"), value};
      return std::nullopt;
    };
    // The mark $ stands for the root, which is row 0 and has no member name to search for.
    window->Rows().SelectRow(c.row == QLatin1String("$") ? 0 : RowNamed(window->lstJSON(), QString::fromUtf8(c.row)));
    ASSERT_TRUE(WaitIdle(window));
    window->BeginTreeEdit(c.action);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("A property with that name already exists."))) << messages[0].toStdString();
    // The second prompt keeps the typed name and the value part after the bar: "a|1" is followed
    // by "b|1", and "|0" by "b|0".
    EXPECT_EQ(offered, (QStringList{c.first, QStringLiteral("b|") + c.first.section(u'|', 1)}));
    ASSERT_TRUE(window->HandleMenuCommand(QStringLiteral("FileSave")));
    ASSERT_TRUE(WaitIdle(window));
    QByteArray expected = c.saved;
    // For a rename the expected text is the original with the quoted old name replaced, so "a": 1
    // becomes "c": 1 in the same place. The case that adds a member already has its "c" written
    // out.
    if (c.action == ContentWork::TreeEditAction::Edit) expected.replace("\"" + QByteArray(c.row) + "\"", "\"c\"");
    EXPECT_EQ(ReadAll(path), expected);
    // The document was saved just before, so the window closes without a question and the next
    // case starts with its own.
    window->CloseBRV();
  }
}

// A disabled widget loses the keyboard focus. The tree is disabled while the edit runs, so the
// window has to give the focus back to it, or the next key would go elsewhere.
TEST_F(JSONViewerWindowTest, TheTreeKeepsTheKeysThroughAnEditThatDisablesIt) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1,\"b\":2,\"c\":3}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  window->RemovalQuestion = [] { return true; };
  DesktopTableBRV* tree = window->lstJSON();
  window->activateWindow();
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
  window->Rows().SelectRow(RowNamed(tree, QStringLiteral("a")));
  ASSERT_TRUE(WaitIdle(window));
  QTest::keyClick(tree, Qt::Key_Delete);
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_EQ(RowNamed(tree, QStringLiteral("a")), -1);
  EXPECT_EQ(QApplication::focusWidget(), tree) << "the tree was disabled while the edit ran";
  // The removal is left unsaved, and the fixture's close would otherwise ask about it.
  window->CloseSaveQuestion = [](const QString&) { return -1; };
}

// An edit by the keys runs with the tree off and gives its keys back quietly. A value edited in
// place leaves the reader on its row, told once by the row's new name; a row removed leaves them
// on another row, told once as a focus there. Through the real prompt the reader was in the prompt:
// the row is told once as a focus, by its new name, after the prompt has gone.
TEST_F(JSONViewerWindowTest, AnEditByKeysIsToldOnceWhereTheKeysAre) {
  // Each case names the key, whether the real prompt opens and the one line a reader should hear.
  // After the removal that line is for the root, whose count has gone from three entries to two.
  const struct {
    Qt::Key key;
    bool realPrompt;
    const char* heard;
  } cases[] = {{Qt::Key_F2, false, "NameChanged TreeItem \"b, Number, 1 byte, 5\""},
               {Qt::Key_Delete, false, "Focus TreeItem \"#root, Dictionary, 2 entries, {dictionary}\""},
               {Qt::Key_F2, true, "Focus TreeItem \"b, Number, 1 byte, 5\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1,\"b\":2,\"c\":3}"), false, nullptr));
    ASSERT_EQ(Windows().size(), 1);
    wndJSONViewer* window = Windows().first();
    ASSERT_TRUE(WaitIdle(window));
    window->RemovalQuestion = [] { return true; };
    if (!c.realPrompt) {
      window->FieldsPrompt = [](const QString&, const QString&, const QString& name, const QString&, const QString&,
                                const QString&, const QString&) -> std::optional<PromptFields> {
        return PromptFields{name, QStringLiteral("5")};
      };
    }
    DesktopTableBRV* tree = window->lstJSON();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
    window->Rows().SelectRow(RowNamed(tree, QStringLiteral("b")));
    ASSERT_TRUE(WaitIdle(window));
    // Lets announcements from opening and selecting pass before the recorder is made, so they are
    // not counted as part of the edit.
    QTest::qWait(MenuFocusReturn::kSettleMs * 2);
    AccessibleEvents told(AccessibleEvents::Framework);
    // The prompt runs its own event loop inside the key press, so it has to be answered from a
    // timer. The function sets itself up again every 10 ms until the prompt is visible and a
    // widget has the focus.
    std::function<void()> answer = [&] {
      auto* prompt = qobject_cast<wndPrompt*>(QApplication::activeModalWidget());
      if (!prompt || !prompt->isVisible() || !QApplication::focusWidget()) {
        QTimer::singleShot(10, answer);
        return;
      }
      prompt->txtNumberValue->setText(QStringLiteral("5"));
      // As a desktop does, the window comes back to the front as the prompt goes, before the
      // edit it asked for runs.
      QObject::connect(prompt, &QDialog::finished, window, [window] { QApplication::setActiveWindow(window); });
      // What was told while the prompt opened and was filled in is forgotten; only what follows
      // its closing is judged.
      told.Clear();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    // Has to be armed before the key, as the key press does not return until the prompt is gone.
    if (c.realPrompt) QTimer::singleShot(10, answer);
    QTest::keyClick(tree, c.key);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isWindowModified() && !window->IsBusy(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 5000));
    // A focus may be told with a delay, so the test waits twice the settling time; that also gives
    // a second, unwanted announcement the chance to show up.
    QTest::qWait(MenuFocusReturn::kBoxSettleMs * 2);
    QStringList heard;
    // Other kinds of events are left aside. The joined text equals one expected line only if there
    // was exactly one focus or name event.
    for (const QString& line : told.lines)
      if (line.startsWith(QStringLiteral("Focus")) || line.startsWith(QStringLiteral("NameChanged"))) heard << line;
    EXPECT_EQ(heard.join(QLatin1Char('\n')).toStdString(), c.heard);
    window->CloseSaveQuestion = [](const QString&) { return -1; };
    window->CloseBRV();
    // The next case expects a single window, so the closed one has to be gone from the list first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Windows().contains(window); }, 5000));
  }
}

// A move in the tree asks for the selected value's preview; the preview's popup stays on while
// it is prepared, so a reader is not told it was turned off and on at every move.
TEST_F(JSONViewerWindowTest, ARowMoveLeavesThePreviewPopupOn) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1,\"b\":[1,2],\"c\":\"three\"}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  DesktopTableBRV* tree = window->lstJSON();
  window->activateWindow();
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
  ASSERT_TRUE(window->popContentMode()->isEnabled());
  int switched = 0;
  // Counts each switch of the popup in either direction, so turning it off and on again would
  // count as two even though it ends up enabled.
  EventCounter counter(window->popContentMode(), QEvent::EnabledChange, switched);
  for (int move = 0; move < 3; ++move) {
    QTest::keyClick(tree, Qt::Key_Down);
    // Each preview is finished before the next move, so all three go through their whole
    // preparation.
    ASSERT_TRUE(WaitIdle(window));
  }
  EXPECT_EQ(switched, 0);
  EXPECT_TRUE(window->popContentMode()->isEnabled());
}

// Opening and closing a row by keys lists its rows on the worker, which switches the preview's
// popup (and its parts) off and on again in a moment: a reader is told none of it.
TEST_F(JSONViewerWindowTest, ARowOpenedOrClosedByKeysTellsNoControlSwitchedOffAndOn) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1,\"b\":[1,2],\"c\":{\"d\":3}}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  DesktopTableBRV* tree = window->lstJSON();
  window->activateWindow();
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
  window->Rows().SelectRow(RowNamed(tree, QStringLiteral("c")));
  ASSERT_TRUE(WaitIdle(window));
  const int row = RowNamed(tree, QStringLiteral("c"));
  // Right opens "c", Left closes it, Up moves to "b" and the last Right opens that one. "b" is the
  // row above "c", which is why row - 1 is expanded at the end.
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right}) {
    SCOPED_TRACE(key);
    // A recorder is made for each key, so a failure points to the key that caused it.
    AccessibleEvents told(AccessibleEvents::Framework);
    QTest::keyClick(tree, key);
    ASSERT_TRUE(WaitIdle(window));
    QTest::qWait(20);
    EXPECT_EQ(told.lines.filter(QStringLiteral(" disabled=")).join(QLatin1Char('\n')).toStdString(), "");
  }
  EXPECT_TRUE(tree->RowExpandedAt(row - 1));
  EXPECT_TRUE(window->popContentMode()->isEnabled());
}

// The Edit prompt given up by Escape hands the keys back to the tree: a reader hears the row they
// are on, once, not the tree and then the row.
TEST_F(JSONViewerWindowTest, APromptGivenUpGivesTheKeysBackToldOnceOnTheRow) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1,\"b\":2}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  DesktopTableBRV* tree = window->lstJSON();
  window->activateWindow();
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
  window->Rows().SelectRow(RowNamed(tree, QStringLiteral("b")));
  ASSERT_TRUE(WaitIdle(window));
  QTest::qWait(5);
  AccessibleEvents told(AccessibleEvents::Framework);
  bool prompted = false;
  // Tries again every 10 ms until the prompt holds the focus, then presses Escape there. It runs
  // from a timer because the F2 key press stays inside the prompt until it closes.
  std::function<void()> escape = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    // Until the prompt has the focus, a key would go to the window behind it.
    if (!modal || !modal->isVisible() || !QApplication::focusWidget() || QApplication::focusWidget()->window() != modal) {
      QTimer::singleShot(10, escape);
      return;
    }
    prompted = true;
    // Drops what was told while the prompt opened, so what remains is about the way back to the
    // tree.
    told.Clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  };
  QTimer::singleShot(10, escape);
  QTest::keyClick(tree, Qt::Key_F2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return prompted && !QApplication::activeModalWidget(); }, 5000));
  // As the desktop does once the prompt has gone.
  if (!QApplication::activeWindow()) window->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 5000));
  // Told once it is clear that no other box opens.
  QTest::qWait(MenuFocusReturn::kBoxSettleMs * 2);
  // The expected name is taken from the row that has the focus now. One joined line must match it,
  // so a focus told for the tree itself, or the row told twice, would fail.
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(tree)->focusChild();
  ASSERT_TRUE(row);
  EXPECT_EQ(told.Of(QAccessible::Focus).join(QLatin1Char('\n')).toStdString(),
            ("Focus TreeItem \"" + row->text(QAccessible::Name) + "\"").toStdString());
}

// Insert opens the kind menu on its first kind, told as the focus, so a reader hears where the
// keys are before an arrow moves them; Escape leaves the document as it was.
TEST_F(JSONViewerWindowTest, TheKindMenuOpensToldOnItsFirstKind) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  DesktopTableBRV* tree = window->lstJSON();
  window->activateWindow();
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
  window->Rows().SelectRow(0);
  ASSERT_TRUE(WaitIdle(window));
  QTest::qWait(5);
  AccessibleEvents told;
  QString active;
  QStringList heard;
  // Limits the wait for a current item to 50 looks of 10 ms. A menu without one is then still
  // closed, and the test fails on its text instead of hanging in the open menu.
  int looks = 0;
  std::function<void()> look = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A menu that shows no item as current is closed after a while, not waited on forever.
    if (!menu || !menu->isVisible() || (!menu->activeAction() && ++looks < 50)) {
      QTimer::singleShot(10, look);
      return;
    }
    // Gives the focus announcement a moment to arrive before the menu is closed again.
    QTest::qWait(20);
    active = menu->activeAction() ? menu->activeAction()->text() : QStringLiteral("(none)");
    heard = told.Of(QAccessible::Focus);
    QTest::keyClick(menu, Qt::Key_Escape);
  };
  QTimer::singleShot(10, look);
  QTest::keyClick(tree, Qt::Key_Insert);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !active.isEmpty() && !QApplication::activePopupWidget(); }, 5000));
  EXPECT_EQ(active, QStringLiteral("Object"));
  EXPECT_EQ(heard, QStringList{QStringLiteral("Focus MenuItem \"Object\"")});
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_FALSE(window->isWindowModified());
}

TEST_F(JSONViewerWindowTest, ToolbarExportsTheSourceAndSavesANewDocument) {
  // The odd spacing makes the source differ from its formatted text, so the exported bytes show
  // which of the two was written.
  const QString path = WriteJSON("{ \"a\" :[1,2] }");
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_TRUE(window->Toolbar());
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  window->CloseSaveQuestion = [](const QString&) { return -1; };
  const QString exported = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("out.json"));
  QStringList titles;
  window->SaveDestinationChooser = [&](const QString& title, const QString& suggested) {
    // Notes the dialog's title and suggested name for both windows in one list; the window under
    // test is told by the title.
    titles << title + QLatin1Char('|') + suggested;
    return std::optional<QString>(exported);
  };
  window->popContentMode()->setCurrentIndex(1);
  ASSERT_TRUE(WaitIdle(window));
  window->Toolbar()->ButtonPressed(QStringLiteral("export-source"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
  // The suggestion differs from the document's own name, so accepting it does not aim the export
  // at the source file.
  EXPECT_EQ(titles, QStringList{QStringLiteral("Export Formatted Document|doc copy.json")});
  EXPECT_EQ(messages, QStringList{QStringLiteral("The source was exported successfully.")});
  EXPECT_EQ(ReadAll(exported), QByteArray("{\n  \"a\": [\n    1,\n    2\n  ]\n}"));
  EXPECT_EQ(window->SourceFile(), path);  // an export leaves the document where it was

  // A new document saves through the dialog with the suggested name.
  auto* fresh = new wndJSONViewer();
  fresh->Show(QString(), false);
  fresh->ConfigureNewDocument();
  ASSERT_TRUE(WaitIdle(fresh));
  const QString saved = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("new.json"));
  fresh->SaveDestinationChooser = [&](const QString& title, const QString& suggested) {
    titles << title + QLatin1Char('|') + suggested;
    return std::optional<QString>(saved);
  };
  // The document has no path yet, so the save has to ask for one, offering the untitled name.
  fresh->Toolbar()->ButtonPressed(QStringLiteral("save-document"));
  // The window takes over the chosen path once the save is done, so a changed path tells that the
  // file can be read.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fresh->SourceFile() == saved; }, 5000));
  EXPECT_EQ(titles.last(), QStringLiteral("Save JSON Document|Untitled.json"));
  EXPECT_EQ(ReadAll(saved), QByteArray("{}\n"));
  EXPECT_EQ(Title(fresh), QStringLiteral("new.json"));
}

// An export offers a name beside the document's own, which it then takes as it stands; while
// the pane shows the selected value, Export is off and says how to reach it.
TEST_F(JSONViewerWindowTest, ExportOffersANameItTakesAndSaysWhyItIsOffForTheSelectedValue) {
  const QString path = WriteJSON("{\"a\": [1]}");
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_TRUE(window->Toolbar());
  NSToolbarItemBRV* item = window->Toolbar()->GetToolbarItemMac(QStringLiteral("export-source"));
  ASSERT_TRUE(item);
  // The tool tip is checked in both directions: it gives this reason while the button is off and
  // something else while it is on.
  const QString hint = QStringLiteral("Choose Formatted document or Source to export.");
  ASSERT_EQ(window->popContentMode()->currentIndex(), 0);
  EXPECT_FALSE(item->isEnabled());
  EXPECT_EQ(item->toolTip(), hint);

  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  // The second export goes to the same name as the first, so the file exists by then and replacing
  // it must be agreed to.
  window->ReplaceQuestion = [](const QString&) { return true; };
  QStringList suggestions;
  window->SaveDestinationChooser = [&](const QString&, const QString& suggested) {
    suggestions << suggested;
    // Accepts the suggestion as it stands, in the document's own folder; a suggestion equal to the
    // document's name would overwrite it here.
    return std::optional<QString>(QFileInfo(path).dir().filePath(suggested));
  };
  const QString copy = QFileInfo(path).dir().filePath(QStringLiteral("doc copy.json"));
  // Formatted first, source second, so the copy ends up with the source's bytes.
  for (const int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    window->popContentMode()->setCurrentIndex(mode);
    ASSERT_TRUE(WaitIdle(window));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_NE(item->toolTip(), hint);
    messages.clear();
    window->Toolbar()->ButtonPressed(QStringLiteral("export-source"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 5000));
    EXPECT_EQ(messages, QStringList{QStringLiteral("The source was exported successfully.")});
    EXPECT_EQ(suggestions.last(), QStringLiteral("doc copy.json"));
  }
  EXPECT_EQ(ReadAll(copy), QByteArray("{\"a\": [1]}"));  // the source, exported last
  // The document itself must come through both exports unchanged.
  EXPECT_EQ(ReadAll(path), QByteArray("{\"a\": [1]}"));
  EXPECT_EQ(window->SourceFile(), path);

  window->popContentMode()->setCurrentIndex(0);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_FALSE(item->isEnabled());
  EXPECT_EQ(item->toolTip(), hint);
}

TEST_F(JSONViewerWindowTest, TheFormattedDocumentComesFromTheWorkerAndChoosingAnotherModeStopsIt) {
  // Tens of megabytes of formatted text, of which the pane shows the first lines.
  QByteArray json = "[";
  for (int i = 0; i < 60000; ++i)
    json += (i ? ",{\"id\":" : "{\"id\":") + QByteArray::number(i) + ",\"note\":\"" + QByteArray(160, 'n') + "\",\"tags\":[1,true]}";
  json += "]";
  const QString path = WriteJSON(json);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(path, false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window, 30000));
  QComboBox* modes = window->popContentMode();
  const QString rootText = window->txtContent()->toPlainText();
  // The root's value is already cut in the pane. Its text is kept to show later that the pane
  // returns to exactly this state.
  ASSERT_TRUE(rootText.endsWith(QStringLiteral("Use Copy Value to copy the full selection.")));

  // The text is made on the worker; meanwhile the window answers and the popup stays usable.
  modes->setCurrentIndex(1);
  EXPECT_EQ(window->txtContent()->toPlainText(), QStringLiteral("Preparing formatted document…"));
  // Holding the request keeps it alive after the window has let go of it, so its cancelled state
  // can still be read.
  const std::shared_ptr<ContentWorkerRequest> building = window->Work().RunningRequest();
  ASSERT_TRUE(building && building->task);
  EXPECT_TRUE(std::holds_alternative<ContentWork::Display>(building->operation));
  EXPECT_TRUE(modes->isEnabled());

  // Back to "Selected value" before its text is in: the task is stopped and, whether it was
  // still writing or had just finished, its text never reaches the pane.
  modes->setCurrentIndex(0);
  EXPECT_TRUE(building->task->IsCancelled());
  ASSERT_TRUE(WaitIdle(window, 30000));
  ASSERT_FALSE(window->Work().WorkerRunning());  // its answer was taken
  EXPECT_EQ(window->txtContent()->toPlainText(), rootText);
  // A stopped task must not leave its text marked as ready, otherwise the next choice of this mode
  // could show it.
  EXPECT_FALSE(window->Work().mFormattedSourceReady);

  // Chosen again and left to finish: the pane shows the document's first lines and says so.
  modes->setCurrentIndex(1);
  // Idleness alone does not say that the text is in, so the content has to be valid as well.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy() && window->Work().mContentValid; }, 30000));
  JSONTree::ParseError error;
  // The expected text is made here by parsing and generating the same bytes directly, independent
  // of the window.
  const auto tree = JSONTree::Parse(json, error);
  ASSERT_TRUE(tree);
  const QByteArray formatted = tree->Generate(0);
  const QString shown = window->txtContent()->toPlainText();
  const QString note = QStringLiteral("\n\nPreview shortened to the first ");
  ASSERT_TRUE(shown.contains(note));
  const QString head = shown.left(shown.indexOf(note));
  EXPECT_LE(head.size(), StructuredSourceTask::kPreviewLimit);
  // The newline after the shown part must match too, which proves that the preview is cut at the
  // end of a line.
  EXPECT_TRUE(QString::fromUtf8(formatted).startsWith(head + QLatin1Char('\n')));
  // The count in the note is the number of newlines plus one, as the formatted text has none at
  // its end.
  EXPECT_TRUE(shown.endsWith(QStringLiteral(" of %1 lines. Use Export to save the full formatted document.")
                                 .arg(formatted.count('\n') + 1)));

  // Export writes the whole formatted document, not the pane's cut.
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  const QString exported = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("formatted.json"));
  window->SaveDestinationChooser = [&](const QString&, const QString&) { return std::optional<QString>(exported); };
  window->Toolbar()->ButtonPressed(QStringLiteral("export-source"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 30000));
  EXPECT_EQ(messages, QStringList{QStringLiteral("The source was exported successfully.")});
  EXPECT_TRUE(ReadAll(exported) == formatted);
}

// Export in the Formatted document mode writes what the pane shows, whole: the worker's
// formatted text after choosing the mode, a tree edit's preview (escapes as stored) after an edit.
TEST_F(JSONViewerWindowTest, TheFormattedExportIsThePanesTextBeforeAndAfterAnEdit) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"e\":\"\\u00e9\\/\",\"n\":[]}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  window->CloseSaveQuestion = [](const QString&) { return -1; };  // the edit is not kept
  const QString folder = TestEnvironment::NewScratchFolder();
  int exports = 0;
  window->SaveDestinationChooser = [&](const QString&, const QString&) {
    // Each export gets its own numbered file, so the second check cannot read the first one's
    // bytes.
    return std::optional<QString>(QDir(folder).filePath(QStringLiteral("out%1.json").arg(++exports)));
  };
  const auto exportShown = [&] {
    messages.clear();
    window->Toolbar()->ButtonPressed(QStringLiteral("export-source"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 10000));
    return ReadAll(QDir(folder).filePath(QStringLiteral("out%1.json").arg(exports)));
  };

  window->popContentMode()->setCurrentIndex(1);
  ASSERT_TRUE(WaitIdle(window));
  // Before an edit the worker's text has both escapes decoded: the letter itself and a plain
  // slash.
  EXPECT_EQ(window->txtContent()->toPlainText(), QStringLiteral("{\n  \"e\": \"\u00e9/\",\n  \"n\": []\n}"));
  EXPECT_EQ(exportShown(), window->txtContent()->toPlainText().toUtf8());

  ContentWork::TreeEdit request;
  request.action = ContentWork::TreeEditAction::Add;
  request.path = QStringLiteral("$[\"n\"]");
  request.nodeType = QStringLiteral("Number");
  request.value = QStringLiteral("1");
  // The edit carries the mode along, so its result includes the preview that the pane needs.
  request.mode = window->ContentMode();
  window->Work().StartTreeEdit(request);
  ASSERT_TRUE(WaitIdle(window));
  // After the edit the escapes stand as stored. The export has to follow this change, since it is
  // compared with the pane's text in both states.
  EXPECT_EQ(window->txtContent()->toPlainText(),
            QStringLiteral("{\n  \"e\": \"\\u00e9\\/\",\n  \"n\": [\n    1\n  ]\n}"));
  EXPECT_EQ(exportShown(), window->txtContent()->toPlainText().toUtf8());

  // The window's own command asks for the preview of the mode the pane shows.
  window->ChildKindChooser = [](bool) { return std::optional<QString>(QStringLiteral("Number")); };
  // An item of an array has no name, so the first field stays empty.
  window->FieldsPrompt = [](const QString&, const QString&, const QString&, const QString&, const QString&, const QString&,
                            const QString&) { return std::optional<PromptFields>(PromptFields{QString(), QStringLiteral("2")}); };
  window->Rows().SelectRow(RowNamed(window->lstJSON(), QStringLiteral("n")));
  ASSERT_TRUE(WaitIdle(window));
  window->BeginTreeEdit(ContentWork::TreeEditAction::Add);
  ASSERT_TRUE(WaitIdle(window));
  EXPECT_EQ(window->txtContent()->toPlainText(),
            QStringLiteral("{\n  \"e\": \"\\u00e9\\/\",\n  \"n\": [\n    1,\n    2\n  ]\n}"));
}

TEST_F(JSONViewerWindowTest, TheShellOpensAndCreatesJSONDocumentsThroughItsRegistry) {
  // The registry is shared by the process. It is emptied first, so the opener and creator found
  // below are those the shell has just installed, and emptied again at the end for later tests.
  DocumentWindows::Reset();
  JSONViewerShell::Install();
  DocumentWindows::Opener opener = DocumentWindows::OpenerFor(DocumentKind::JSON);
  DocumentWindows::Creator creator = DocumentWindows::CreatorFor(DocumentKind::JSON);
  ASSERT_TRUE(opener && creator);
  ASSERT_TRUE(opener(Fixture("small.json"), false, nullptr));
  ASSERT_EQ(Windows().size(), 1);
  ASSERT_TRUE(WaitIdle(Windows().first()));
  EXPECT_TRUE(Windows().first()->HasOriginalSource());
  // Creating makes a window of its own and leaves the opened file's window alone, so there are
  // two.
  ASSERT_TRUE(creator(QStringLiteral("json")));
  EXPECT_EQ(Windows().size(), 2);
  DocumentWindows::Reset();
}

TEST_F(JSONViewerWindowTest, MenuRefreshEnablesFindAndTheSaveCommandsThatApply) {
  // A small menu bar stands in for the application's own and holds just the items under test. It
  // is a local object, so it has to be taken out again before the test ends.
  QMenuBar bar;
  QMenu* file = bar.addMenu(QStringLiteral("File"));
  QMenu* edit = bar.addMenu(QStringLiteral("Edit"));
  QHash<QString, QAction*> items;
  for (const char* name : {"FileSave", "FileSaveAs"}) items[QLatin1String(name)] = file->addAction(QLatin1String(name));
  items[QStringLiteral("EditFind")] = edit->addAction(QStringLiteral("Find"));
  items[QStringLiteral("EditFindSubMenu")] = edit->addMenu(QStringLiteral("Find More"))->menuAction();
  // The items are looked up by object name, so each gets its key as its name.
  for (auto it = items.begin(); it != items.end(); ++it) it.value()->setObjectName(it.key());
  MenuBarAccess::SetMenuBar(&bar);
  const auto refresh = [&](wndJSONViewer* window) {
    // All items are switched off first, so those found enabled afterwards were enabled by this
    // window. The names are sorted because a QHash gives no fixed order.
    for (QAction* item : items) item->setEnabled(false);
    window->Event_MenuBarSelected();
    QStringList on;
    for (auto it = items.begin(); it != items.end(); ++it)
      if (it.value()->isEnabled()) on << it.key();
    on.sort();
    return on.join(QLatin1Char(' '));
  };

  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  // A saved, unchanged file: nothing to save in place.
  EXPECT_EQ(refresh(window), QStringLiteral("EditFind EditFindSubMenu FileSaveAs"));
  window->setWindowModified(true);
  EXPECT_EQ(refresh(window), QStringLiteral("EditFind EditFindSubMenu FileSave FileSaveAs"));
  window->setWindowModified(false);
  // A disabled search field cannot take a query, so both Find items have to stay off with it,
  // while Save As does not depend on it.
  window->txtSearch()->setEnabled(false);
  EXPECT_EQ(refresh(window), QStringLiteral("FileSaveAs"));
  window->txtSearch()->setEnabled(true);
  MenuBarAccess::SetMenuBar(nullptr);
}

TEST_F(JSONViewerWindowTest, TreeActionSegmentsAndTheContextMenu) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"alpha\":{\"b\":2}}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  SegmentedButtonBRV* segments = window->TreeActions();
  ASSERT_EQ(segments->SegmentCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(segments->NativeSegmentAt(i).Image) << i;  // the application's own glyphs
    EXPECT_TRUE(segments->NativeSegmentAt(i).Label.isEmpty()) << i;
  }
  EXPECT_EQ(segments->height(), 24);

  DesktopTableBRV* tree = window->lstJSON();
  ASSERT_EQ(tree->CellTextAt(1, 0), QStringLiteral("alpha"));
  // Ten pixels in and five below the top edge of row 1, in the viewport's coordinates, so the
  // point is inside that row.
  const QPoint onRow(10, tree->rowViewportPosition(1) + 5);
  QMenu menu;
  ASSERT_TRUE(window->lstJSON_ConstructContextualMenu(&menu, onRow));
  // Opening the menu on a row selects it, so the menu's commands act on the row under the pointer
  // and not on the one selected before.
  EXPECT_EQ(tree->SelectedRowIndex(), 1);
  QStringList texts;
  // Text and data are checked together: the text is what the user sees, the data is what the
  // selected item is recognised by.
  for (QAction* item : menu.actions()) texts << item->text() + QLatin1Char('=') + item->data().toString();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("Copy Name=copy_name"), QStringLiteral("Copy Path=copy_path"),
                                QStringLiteral("Copy Value=copy_value"), QStringLiteral("Copy JSON=copy_json")}));
  ASSERT_TRUE(window->lstJSON_ContextualMenuItemSelected(menu.actions().at(1)));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("$[\"alpha\"]"));
  ASSERT_TRUE(window->lstJSON_ContextualMenuItemSelected(menu.actions().at(0)));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alpha"));
  QAction unknown(QStringLiteral("Other"));
  unknown.setData(QStringLiteral("other"));
  // False tells the caller that the item was not one of the tree's own; a null item gets the same
  // answer.
  EXPECT_FALSE(window->lstJSON_ContextualMenuItemSelected(&unknown));
  EXPECT_FALSE(window->lstJSON_ContextualMenuItemSelected(nullptr));

  // Below the last row the menu is for the selected row; with none selected no menu opens.
  QMenu below;
  EXPECT_TRUE(window->lstJSON_ConstructContextualMenu(&below, QPoint(10, tree->viewport()->height() - 2)));
  tree->SetSelectedRowIndex(-1);
  QMenu none;
  EXPECT_FALSE(window->lstJSON_ConstructContextualMenu(&none, QPoint(10, tree->viewport()->height() - 2)));
  EXPECT_TRUE(none.actions().isEmpty());
}

TEST_F(JSONViewerWindowTest, TheSplitBarDividesTreeAndContentThroughResizesAndDrags) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  SplitterBarBRV* bar = window->SplitLeft();
  QWidget* tree = window->lstJSON();
  QWidget* content = window->txtContent();
  QWidget* area = window->centralWidget();
  // The rules of the layout: tree, bar and content touch without gaps, the content reaches the
  // right edge, and neither side falls below its least width of 250 and 280. The bar ends 32
  // pixels below the tree, beside the strip with the buttons, which must stay inside the window.
  const auto check = [&](const char* when) {
    EXPECT_EQ(tree->x() + tree->width(), bar->x()) << when;
    EXPECT_EQ(bar->x() + bar->width(), content->x()) << when;
    EXPECT_EQ(content->x() + content->width(), area->width()) << when;
    EXPECT_GE(tree->width(), 250) << when;
    EXPECT_GE(content->width(), 280) << when;
    EXPECT_EQ(bar->y() + bar->height(), tree->y() + tree->height() + 32) << when;
    EXPECT_LE(window->TreeActions()->mapTo(area, QPoint(0, window->TreeActions()->height())).y(), area->height()) << when;
  };
  QTest::qWait(20);
  check("opened");
  window->resize(1100, 700);
  QTest::qWait(50);
  check("wider");
  const int before = tree->width();
  bar->BeginDrag(bar->mapToGlobal(QPoint(5, 5)));
  // From 5 to 65 is a move of 60 pixels, and the tree must grow by just that. Both points are
  // worked out before the bar moves, so they refer to the same place.
  bar->DragTo(bar->mapToGlobal(QPoint(65, 5)));
  bar->EndDrag();
  QTest::qWait(20);
  EXPECT_EQ(tree->width(), before + 60);
  check("dragged");
  bar->BeginDrag(bar->mapToGlobal(QPoint(5, 5)));
  // Far beyond the left edge of the window, so the drag has to stop at the tree's least width.
  bar->DragTo(bar->mapToGlobal(QPoint(-2000, 5)));
  bar->EndDrag();
  QTest::qWait(20);
  EXPECT_EQ(tree->width(), 250);  // the tree keeps its minimum
  // Close to the sum of both least widths, so the check covers a window in which there is little
  // room to share.
  window->resize(640, 360);
  QTest::qWait(50);
  check("narrow");
}

// Ctrl+F in the tree and the Find command give the keyboard to a search field the user can
// see: a hidden toolbar is shown first, so no query is typed into a field out of sight.
TEST_F(JSONViewerWindowTest, FindShowsTheSearchFieldWhenTheToolbarIsHidden) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_TRUE(window->Toolbar());
  for (const char* how : {"Ctrl+F", "EditFind"}) {
    // Hidden again for each way in, as the first one has left the toolbar shown.
    window->Toolbar()->SetToolbarVisible(false);
    window->lstJSON()->setFocus();
    ASSERT_FALSE(window->txtSearch()->isVisible()) << how;
    if (QLatin1String(how) == QLatin1String("Ctrl+F")) QTest::keyClick(window->lstJSON(), Qt::Key_F, Qt::ControlModifier);
    else window->HandleMenuCommand(QLatin1String(how));
    EXPECT_TRUE(window->Toolbar()->ToolbarVisible()) << how;
    EXPECT_TRUE(window->txtSearch()->isVisible()) << how;
    // Asks the window for its focus widget rather than the application, so the answer does not
    // depend on the window being the active one.
    EXPECT_EQ(window->focusWidget(), window->txtSearch()) << how;
  }
}

TEST_F(JSONViewerWindowTest, TheToolbarUsesTheExpandedStyle) {
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  ASSERT_TRUE(window->Toolbar());
  // The style is read from the object behind the toolbar, so its presence is asserted before it is
  // used.
  ASSERT_TRUE(window->Toolbar()->xMacToolbar());
  EXPECT_EQ(window->Toolbar()->xMacToolbar()->WindowToolbarStyle(), 1);
}

TEST_F(JSONViewerWindowTest, EditsPatchTheTableRowsAndLeaveOtherBranchesOpen) {
  // Two objects side by side: "a" is edited while "b", opened as well, shows whether another
  // branch keeps its state.
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":{\"x\":1,\"z\":3},\"b\":{\"y\":2}}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  QStringList messages;
  window->MessageShower = [&](const QString& text) { messages << text; };
  window->CloseSaveQuestion = [](const QString&) { return -1; };
  ASSERT_TRUE(WaitIdle(window));
  DesktopTableBRV* tree = window->lstJSON();
  // Rows are looked up by path each time, since an edit moves them. A negative result means that
  // the path is not listed.
  const auto row = [&](const char* path) { return window->Work().FindTreePath(QString::fromUtf8(path), 0); };
  tree->SetRowExpandedAt(row("$[\"b\"]"), true);
  tree->SetRowExpandedAt(row("$[\"a\"]"), true);
  ASSERT_TRUE(WaitIdle(window));
  // The root, "a" with x and z, and "b" with y.
  ASSERT_EQ(tree->RowCount(), 6);
  const auto edit = [&](ContentWork::TreeEditAction action, const char* path, const char* name, const char* type, const char* value) {
    ContentWork::TreeEdit request;
    request.action = action;
    request.path = QString::fromUtf8(path);
    request.name = QString::fromUtf8(name);
    // An empty type leaves the field as it is by default, which is how the removal below is sent.
    if (*type) request.nodeType = QString::fromUtf8(type);
    request.value = QString::fromUtf8(value);
    window->Work().StartTreeEdit(request);
    ASSERT_TRUE(WaitIdle(window));
  };
  edit(ContentWork::TreeEditAction::Add, "$[\"a\"]", "y", "Number", "5");
  ASSERT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
  ASSERT_GE(row("$[\"a\"][\"y\"]"), 0);
  // The new member is added at the end of the object but listed by name, so it stands between x
  // and z.
  EXPECT_EQ(row("$[\"a\"][\"y\"]"), row("$[\"a\"][\"x\"]") + 1);  // between x and z
  EXPECT_EQ(tree->SelectedRowIndex(), row("$[\"a\"][\"y\"]"));
  EXPECT_EQ(tree->CellTextAt(row("$[\"a\"]"), 2), QStringLiteral("3 entries"));
  edit(ContentWork::TreeEditAction::Remove, "$[\"a\"][\"x\"]", "", "", "");
  EXPECT_LT(row("$[\"a\"][\"x\"]"), 0);
  // Both branches still being open shows that the rows were changed in place; listing the tree
  // again from the start would have closed them.
  EXPECT_TRUE(tree->RowExpandedAt(row("$[\"a\"]")));
  EXPECT_TRUE(tree->RowExpandedAt(row("$[\"b\"]")));
  // The addition made seven rows and the removal brings them back to six.
  EXPECT_EQ(tree->RowCount(), 6);
  EXPECT_EQ(tree->CellTextAt(row("$[\"b\"][\"y\"]"), 0), QStringLiteral("y"));
}

}  // namespace

// A document opens with its root told once as the focus, after its rows are in, so what a
// reader hears counts them; before, the root was told as the keys came and again as it opened.
TEST_F(JSONViewerWindowTest, AnOpenTellsTheRootOnceWithItsRows) {
  // The recorder is made before the open, so an announcement that comes too early, before the rows
  // are listed, is caught as well.
  AccessibleEvents told(AccessibleEvents::Framework);
  ASSERT_TRUE(CommandOpenJSONFile::OpenJSONFile(WriteJSON("{\"a\":1,\"b\":2}"), false, nullptr));
  wndJSONViewer* window = Windows().first();
  ASSERT_TRUE(WaitIdle(window));
  // Past the wait after which a row whose rows are slow is told without them.
  QTest::qWait(700);
  // The tree takes the keys by itself on opening; nothing in this test gives it the focus.
  ASSERT_EQ(QApplication::focusWidget(), window->lstJSON());
  EXPECT_EQ(told.Of(QAccessible::Focus),
            QStringList{QStringLiteral("Focus TreeItem \"#root, Dictionary, 2 entries, {dictionary}\"")});
  QAccessibleInterface* row = QAccessible::queryAccessibleInterface(window->lstJSON())->focusChild();
  ASSERT_TRUE(row);
  // The description is read from the focused row itself and counts its listed children, so it
  // shows that the rows were in when the root was told.
  EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("level 1, expanded, 2 items"));
}
