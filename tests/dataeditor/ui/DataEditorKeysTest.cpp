// The hex and property-list windows and the hex dialog from the keyboard and for a screen
// reader: each window's own menu and keys, Tab in and out of the grid, every control named.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "common/AccessibleEvents.h"
#include "windows/MenuFocusReturn.h"
#include "common/AccessibleWalk.h"
#include "common/TestEnvironment.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/table/ConditionPopupCellBRV.h"
#include "controls/table/ConditionTableBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "dataeditor/DataEditorPropertyList.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"
#include "app/DataEditorShell.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"
#include "dataeditor/ui/wndDataEditor.h"
#include "dataeditor/ui/wndHexEditor.h"
#include "prefs/CorePreferences.h"

namespace {

QList<wndDataEditor*> Editors() {
  QList<wndDataEditor*> found;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* editor = qobject_cast<wndDataEditor*>(widget); editor && !editor->ClosedForSureBRV) found.append(editor);
  return found;
}

void WaitIdle(QPointer<wndDataEditor> window) {
  QElapsedTimer clock;
  clock.start();
  while (window && (window->IsBusy() || window->ToolbarActionPending()) && clock.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QCoreApplication::processEvents();
}

bool Activate(QWidget* window) {
  window->activateWindow();
  return QTest::qWaitForWindowActive(window);
}

// One line per node, so a failure lists them readably.
std::string Lines(const QStringList& nodes) { return nodes.join(QLatin1Char('\n')).toStdString(); }

QStringList MenuTitles(QMainWindow* window) {
  QStringList titles;
  for (QAction* top : window->menuBar()->actions()) titles << top->text();
  return titles;
}

QAction* Item(QMenu* menu, const QString& text) {
  for (QAction* item : menu ? menu->actions() : QList<QAction*>())
    if (item->text() == text) return item;
  return nullptr;
}

class DataEditorKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    DataEditorPropertyList::Reset();
    Startup::ResetForTesting();
    app = std::make_unique<App>();
    app->InstallMenus();
    app->ShowMessage = [](const QString&) {};
    app->ExitEventLoop = [](int) {};
    DataEditorShell::Install();
    PropertyListEditorShell::Install();
    folder = TestEnvironment::NewScratchFolder("keys");
  }
  void TearDown() override {
    for (wndDataEditor* w : Editors()) {
      w->CloseSaveQuestion = [](const QString&) { return -1; };
      WaitIdle(w);
      w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app.reset();
    DocumentWindows::Reset();
    DataEditorPropertyList::Reset();
  }
  wndDataEditor* Open(const QString& name, const QByteArray& bytes) {
    const QString file = folder + QLatin1Char('/') + name;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return nullptr;
    out.close();
    if (!app->OpenFile(file, nullptr)) return nullptr;
    for (wndDataEditor* w : Editors()) {
      if (w->SourcePath() != file) continue;
      w->MessageShower = [](const QString&) {};
      if (w->cnHex()) w->cnHex()->Beeper = [] {};
      WaitIdle(w);
      return Activate(w) ? w : nullptr;
    }
    return nullptr;
  }

  std::unique_ptr<App> app;
  QString folder;
};

const QByteArray kTwoPages(int(ctnHexEditorBRV::kPageSize + 5), '\x5A');
const QByteArray kThreePages(int(2 * ctnHexEditorBRV::kPageSize + 5), '\x5A');

// Real keys to whatever has the focus, each followed by the event loop's turn, as between two
// key presses of a user: the cell editor ends its edit from a queued call.
void Keys(const QList<QPair<Qt::Key, Qt::KeyboardModifiers>>& keys) {
  for (const auto& [key, modifiers] : keys) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, key, modifiers);
    QCoreApplication::processEvents();
  }
}
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Keys({{key, modifiers}}); }
void Type(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus);
  QTest::keyClicks(focus, text);
  QCoreApplication::processEvents();
}
// A character no key code names (e, or the euro sign) as a keyboard layout types it.
void TypeCharacter(const QString& character) {
  QWidget* focus = QApplication::focusWidget();
  ASSERT_TRUE(focus);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
  QApplication::sendEvent(focus, &press);
  QApplication::sendEvent(focus, &release);
  QCoreApplication::processEvents();
}
QString StatusOf(ctnHexEditorBRV* hex) { return hex->lblStatus()->text(); }
QString HexOf(ctnHexEditorBRV* hex, int count) { return QString::fromLatin1(hex->Data().left(count).toHex(' ').toUpper()); }

}  // namespace

TEST_F(DataEditorKeys, TheHexWindowsMenuAddsBytesAndPagesAsItsButtonsDo) {
  wndDataEditor* w = Open(QStringLiteral("pages.bin"), kTwoPages);
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  QMenu* menu = w->OwnMenu();
  ASSERT_TRUE(menu);
  const QStringList titles = MenuTitles(w);
  EXPECT_EQ(titles.value(titles.indexOf(QStringLiteral("&Bytes")) + 1), QStringLiteral("&Window")) << titles.join(' ').toStdString();
  QAction* add = Item(menu, QStringLiteral("Add Byte"));
  QAction* previous = Item(menu, QStringLiteral("Previous Page"));
  QAction* next = Item(menu, QStringLiteral("Next Page"));
  ASSERT_TRUE(add && previous && next);
  EXPECT_EQ(add->shortcut(), QKeySequence(Qt::Key_Insert));
  EXPECT_EQ(previous->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Left));
  EXPECT_EQ(next->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Right));
  // On the first page only Next is on, as only the Next button is.
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  hex->lstHex()->setFocus();
  QTest::keyClick(hex->lstHex(), Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(hex->PageStart(), ctnHexEditorBRV::kPageSize);
  EXPECT_TRUE(previous->isEnabled());
  EXPECT_EQ(previous->isEnabled(), hex->btnPrev()->isEnabled());
  EXPECT_EQ(next->isEnabled(), hex->btnNext()->isEnabled());
  QTest::keyClick(hex->lstHex(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(hex->PageStart(), 0);
  EXPECT_FALSE(previous->isEnabled());
  // Insert adds a byte the toolbar's way; so does the menu item.
  const qint64 before = hex->ByteCount();
  QTest::keyClick(hex->lstHex(), Qt::Key_Insert);
  WaitIdle(w);
  EXPECT_EQ(hex->ByteCount(), before + 1);
  add->trigger();
  WaitIdle(w);
  EXPECT_EQ(hex->ByteCount(), before + 2);
}

TEST_F(DataEditorKeys, TabLeavesTheHexGridForThePageButtonsAndBack) {
  wndDataEditor* w = Open(QStringLiteral("pages.bin"), kThreePages);
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  DesktopTableBRV* grid = hex->lstHex();
  // On the middle page both page buttons are on.
  hex->SelectOffset(ctnHexEditorBRV::kPageSize + 3, false);
  struct Step {
    QWidget* from;
    int key;
    Qt::KeyboardModifiers modifiers;
    QWidget* to;
  };
  const Step steps[] = {
      {grid, Qt::Key_Tab, Qt::NoModifier, hex->btnPrev()},
      {hex->btnPrev(), Qt::Key_Tab, Qt::NoModifier, hex->btnNext()},
      {hex->btnPrev(), Qt::Key_Backtab, Qt::ShiftModifier, grid},
      {grid, Qt::Key_Tab, Qt::ControlModifier, hex->btnPrev()},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
    step.from->setFocus();
    ASSERT_TRUE(step.from->hasFocus());
    QTest::keyClick(step.from, Qt::Key(step.key), step.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), step.to)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
  }
  EXPECT_EQ(hex->CurrentOffset(), ctnHexEditorBRV::kPageSize + 3) << "a tab moves no byte";
  // Shift+Tab from the grid goes back round to the controls before it.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_NE(QApplication::focusWidget(), grid);
  // Every control Tab can reach is on the chain.
  QStringList reached = AccessibleWalk::Names(AccessibleWalk::TabChain(grid));
  QStringList focusable = AccessibleWalk::Names(AccessibleWalk::TabFocusable(w));
  reached.sort();
  focusable.sort();
  EXPECT_EQ(Lines(reached), Lines(focusable));
}

TEST_F(DataEditorKeys, ReturnPressesTheFocusedButtonOfTheHexDialog) {
  struct Case {
    const char* button;
    bool saved;
  };
  for (const Case& c : {Case{"Save", true}, Case{"Cancel", false}}) {
    SCOPED_TRACE(c.button);
    wndHexEditor dialog;
    dialog.LoadData(QByteArray("ab"));
    dialog.show();
    ASSERT_TRUE(Activate(&dialog));
    QPushButton* button = QLatin1String(c.button) == QLatin1String("Save") ? dialog.btnSave() : dialog.btnCancel();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible()) << "the press closes the dialog";
    EXPECT_EQ(dialog.PressedSave, c.saved);
  }
  // In the grid Return still edits the byte and closes nothing.
  wndHexEditor dialog;
  dialog.LoadData(QByteArray("ab"));
  dialog.show();
  ASSERT_TRUE(Activate(&dialog));
  dialog.cnHex()->lstHex()->setFocus();
  QTest::keyClick(dialog.cnHex()->lstHex(), Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.PressedSave);
}

TEST_F(DataEditorKeys, ThePropertyListsNodeMenuFollowsItsSegmentsAndItsKeysActInTheTree) {
  wndDataEditor* w = Open(QStringLiteral("a.plist"),
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x</string>"
                          "<key>b</key><string>y</string></dict></plist>");
  ASSERT_TRUE(w);
  ctnPropertyListEditorBRV* tree = PropertyListEditorShell::EditorOf(w->cnPlist());
  ASSERT_TRUE(tree);
  QStringList chosen;
  tree->ChooseKind = [&](const QStringList&) {
    chosen << QStringLiteral("asked");
    return QString();
  };
  QMenu* menu = w->OwnMenu();
  ASSERT_TRUE(menu);
  const QStringList titles = MenuTitles(w);
  EXPECT_EQ(titles.value(titles.indexOf(QStringLiteral("&Node")) + 1), QStringLiteral("&Window")) << titles.join(' ').toStdString();
  ConditionTableBRV* list = tree->lstPlist();
  const struct {
    const char* text;
    QString tag;
    QKeySequence key;
  } items[] = {{"Add Node\u2026", SegmentedButtonBRV::kAddTag, QKeySequence(Qt::Key_Insert)},
               {"Edit Node", SegmentedButtonBRV::kEditTag, QKeySequence(Qt::Key_F2)},
               {"Remove Node", SegmentedButtonBRV::kRemoveTag, QKeySequence(Qt::Key_Delete)}};
  auto sameAsSegments = [&](const char* state) {
    SCOPED_TRACE(state);
    for (const auto& item : items) {
      QAction* action = Item(menu, QString::fromUtf8(item.text));
      ASSERT_TRUE(action) << item.text;
      EXPECT_EQ(action->shortcut(), item.key) << item.text;
      EXPECT_EQ(action->isEnabled(), tree->segTreeActions()->IsEnabledByTag(item.tag)) << item.text;
    }
  };
  list->SetSelectedRowIndex(-1);
  tree->UpdateTreeActions();
  sameAsSegments("nothing selected");
  list->SetSelectedRowIndex(1);
  tree->UpdateTreeActions();
  sameAsSegments("a key selected");
  ASSERT_TRUE(Item(menu, QStringLiteral("Remove Node"))->isEnabled());
  const int rows = list->RowCount();
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Insert);
  EXPECT_EQ(chosen, QStringList{QStringLiteral("asked")}) << "Insert asks for the kind, as + does";
  QTest::keyClick(list, Qt::Key_F2);
  EXPECT_TRUE(list->IsEditingCell()) << "F2 edits the selected row";
  list->EndCellEdit(false);
  list->SetSelectedRowIndex(1);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(list->RowCount(), rows - 1);
  EXPECT_TRUE(w->HasChanges());
}

TEST_F(DataEditorKeys, EveryControlIsNamedAndEveryButtonPressable) {
  struct Window {
    const char* name;
    QByteArray bytes;
  };
  const Window windows[] = {
      {"pages.bin", kTwoPages},
      {"a.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>on</key><true/><key>n</key><integer>1</integer>"
                  "</dict></plist>"},
  };
  for (const Window& window : windows) {
    SCOPED_TRACE(window.name);
    wndDataEditor* w = Open(QLatin1String(window.name), window.bytes);
    ASSERT_TRUE(w);
    QTest::qWait(5);  // the popup cells are placed
    EXPECT_EQ(Lines(AccessibleWalk::UnnamedInteractive(w)), "");
    EXPECT_EQ(Lines(AccessibleWalk::ButtonsWithoutAction(w)), "");
  }
  wndHexEditor dialog;
  dialog.LoadData(QByteArray("ab"));
  dialog.show();
  ASSERT_TRUE(Activate(&dialog));
  EXPECT_EQ(Lines(AccessibleWalk::UnnamedInteractive(&dialog)), "");
  EXPECT_EQ(Lines(AccessibleWalk::ButtonsWithoutAction(&dialog)), "");
}

TEST_F(DataEditorKeys, TabGoesRoundThePropertyListWindow) {
  wndDataEditor* w = Open(QStringLiteral("b.plist"),
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>on</key><true/><key>n</key>"
                          "<integer>1</integer></dict></plist>");
  ASSERT_TRUE(w);
  QTest::qWait(5);
  ctnPropertyListEditorBRV* tree = PropertyListEditorShell::EditorOf(w->cnPlist());
  // Every control is on the chain: the toolbar, the tree, its type popups and its buttons.
  QStringList reached = AccessibleWalk::Names(AccessibleWalk::TabChain(tree->lstPlist()));
  EXPECT_EQ(reached.mid(0, 2), (QStringList{"ConditionTableBRV", "SegmentedButtonBRV"}));
  QStringList focusable = AccessibleWalk::Names(AccessibleWalk::TabFocusable(w));
  reached.sort();
  focusable.sort();
  EXPECT_EQ(Lines(reached), Lines(focusable));
}

TEST_F(DataEditorKeys, AfterAReturnEditTheArrowsMoveTheByteAndTheNextEditLandsWhereTheStatusSays) {
  QByteArray bytes;
  for (int i = 0; i < 64; ++i) bytes.append(char(i));
  wndDataEditor* w = Open(QStringLiteral("v.bin"), bytes);
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  DesktopTableBRV* grid = hex->lstHex();
  grid->setFocus();
  Keys({{Qt::Key_Right, {}}, {Qt::Key_Right, {}}});
  ASSERT_TRUE(StatusOf(hex).endsWith(QStringLiteral("Offset 0x1"))) << StatusOf(hex).toStdString();
  Key(Qt::Key_Return);
  ASSERT_TRUE(grid->IsEditingCell());
  Key(Qt::Key_A, Qt::ControlModifier);
  Type(QStringLiteral("ab"));
  Key(Qt::Key_Return);
  EXPECT_EQ(HexOf(hex, 3), QStringLiteral("00 AB 02"));
  EXPECT_FALSE(grid->IsEditingCell()) << "Return ends the edit and opens no other";
  EXPECT_EQ(QApplication::focusWidget(), grid);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* status;
  } moves[] = {{Qt::Key_Right, {}, "Offset 0x2"},
               {Qt::Key_Right, {}, "Offset 0x3"},
               {Qt::Key_Left, {}, "Offset 0x2"},
               {Qt::Key_Down, {}, "Offset 0x12"},
               {Qt::Key_Home, Qt::ControlModifier, "Offset 0x0"},
               {Qt::Key_Right, {}, "Offset 0x1"},
               {Qt::Key_Right, {}, "Offset 0x2"}};
  for (const auto& move : moves) {
    Key(move.key, move.modifiers);
    EXPECT_TRUE(StatusOf(hex).endsWith(QLatin1String(move.status)))
        << move.status << " after " << QKeySequence(move.key | move.modifiers).toString().toStdString() << ": "
        << StatusOf(hex).toStdString();
  }
  // The next edit lands on the byte the status names.
  Key(Qt::Key_Return);
  Type(QStringLiteral("5"));
  Key(Qt::Key_Return);
  EXPECT_EQ(HexOf(hex, 4), QStringLiteral("00 AB 05 03"));
  EXPECT_EQ(hex->CurrentOffset(), 2);
  // While the editor is open the keys it passes on move nothing: it edits the byte shown.
  Key(Qt::Key_F2);
  ASSERT_TRUE(grid->IsEditingCell());
  Keys({{Qt::Key_Down, {}}, {Qt::Key_Home, Qt::ControlModifier}});
  EXPECT_EQ(hex->CurrentOffset(), 2);
  Type(QStringLiteral("66"));
  Key(Qt::Key_Return);
  EXPECT_EQ(HexOf(hex, 4), QStringLiteral("00 AB 66 03"));
}

TEST_F(DataEditorKeys, AnEditOfTheAppendPositionAddsAByteOnlyWhenCommitted) {
  struct Case {
    const char* name;
    QByteArray bytes;
    Qt::Key key;
    const char* typed;  // committed with Return; null gives the edit up with Escape
    QByteArray after;
  };
  const Case cases[] = {
      {"empty, Return, Escape", QByteArray(), Qt::Key_Return, nullptr, QByteArray()},
      {"empty, F2, Escape", QByteArray(), Qt::Key_F2, nullptr, QByteArray()},
      {"empty, Return, 7f", QByteArray(), Qt::Key_Return, "7f", QByteArray("\x7F")},
      {"end of abc, Return, Escape", QByteArray("abc"), Qt::Key_Return, nullptr, QByteArray("abc")},
      {"end of abc, Return, 64", QByteArray("abc"), Qt::Key_Return, "64", QByteArray("abcd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wndDataEditor* w = Open(QStringLiteral("a%1.bin").arg(&c - cases), c.bytes);
    ASSERT_TRUE(w);
    ctnHexEditorBRV* hex = w->cnHex();
    hex->lstHex()->setFocus();
    if (!c.bytes.isEmpty()) hex->SelectOffset(c.bytes.size(), false);
    Key(c.key);
    ASSERT_TRUE(hex->lstHex()->IsEditingCell());
    EXPECT_EQ(hex->ByteCount(), c.bytes.size()) << "opening the editor adds nothing";
    if (c.typed) {
      Type(QLatin1String(c.typed));
      Key(Qt::Key_Return);
    } else {
      Key(Qt::Key_Escape);
    }
    EXPECT_FALSE(hex->lstHex()->IsEditingCell());
    EXPECT_EQ(hex->Data(), c.after);
    EXPECT_EQ(w->HasChanges(), c.after != c.bytes);
    EXPECT_EQ(hex->CanUndo(), c.after != c.bytes);
    w->CloseSaveQuestion = [](const QString&) { return -1; };
    w->close();
  }
}

TEST_F(DataEditorKeys, TypedCharactersWithAOneByteCodeWriteItAndOthersSayWhy) {
  wndDataEditor* w = Open(QStringLiteral("u.bin"), QByteArray("ABCD"));
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  hex->lstHex()->setFocus();
  hex->SelectOffset(0, false);
  TypeCharacter(QString(QChar(0xE9)));
  EXPECT_EQ(HexOf(hex, 4), QStringLiteral("E9 42 43 44"));
  EXPECT_EQ(hex->CurrentOffset(), 1);
  EXPECT_FALSE(StatusOf(hex).contains(QStringLiteral("U+00FF")));
  const QString tooWide[] = {QString(QChar(0x20AC)), QString::fromUcs4(U"\U0001F600", 1)};
  for (const QString& character : tooWide) {
    TypeCharacter(character);
    EXPECT_EQ(HexOf(hex, 4), QStringLiteral("E9 42 43 44")) << "no byte for a character above U+00FF";
    EXPECT_EQ(hex->CurrentOffset(), 1);
    const QString status = StatusOf(hex);
    EXPECT_TRUE(status.startsWith(QStringLiteral("4 bytes  \u2022  Offset 0x1"))) << status.toStdString();
    EXPECT_TRUE(status.contains(character) && status.contains(QStringLiteral("U+00FF")) &&
                status.contains(QStringLiteral("hex")))
        << status.toStdString();
  }
  // The note goes with the next move.
  Key(Qt::Key_Right);
  EXPECT_FALSE(StatusOf(hex).contains(QStringLiteral("U+00FF"))) << StatusOf(hex).toStdString();
}

TEST_F(DataEditorKeys, TheCurrentByteIsTheGridsFocusedCellForAScreenReader) {
  QByteArray bytes;
  for (int i = 0; i < 20; ++i) bytes.append(char(0x30 + i));
  wndDataEditor* w = Open(QStringLiteral("r.bin"), bytes);
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  DesktopTableBRV* grid = hex->lstHex();
  grid->setFocus();
  hex->SelectOffset(0, false);
  QCoreApplication::processEvents();
  // What a screen reader is told: each focus event's cell, by its role and name.
  struct Told {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
  };
  std::vector<Told> events;
  QStringList renamed;
  hex->TellAccessibility = [&events, &renamed](QAccessibleEvent* event) {
    QAccessibleInterface* cell = event->accessibleInterface();
    if (!cell) return;
    if (event->type() == QAccessible::Focus) events.push_back({cell->role(), cell->text(QAccessible::Name)});
    if (event->type() == QAccessible::NameChanged) renamed << cell->text(QAccessible::Name);
  };
  struct Step {
    Qt::Key key;
    const char* typed;
    const char* read;
  };
  const Step steps[] = {{Qt::Key_Right, nullptr, "Offset 0x1, 31"},
                        {Qt::Key_Down, nullptr, "Offset 0x11, 41"},
                        {Qt::Key_Right, nullptr, "Offset 0x12, 42"},
                        {Qt::Key_Right, nullptr, "Offset 0x13, 43"},
                        {Qt::Key_Right, nullptr, "Offset 0x14, end of the bytes"},
                        {Qt::Key_unknown, "z", "Offset 0x15, end of the bytes"},
                        {Qt::Key_Up, nullptr, "Offset 0x5, 35"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.read);
    events.clear();
    if (step.typed) Type(QLatin1String(step.typed));
    else Key(step.key);
    ASSERT_EQ(events.size(), 1u) << "one focus event a move";
    EXPECT_EQ(events.front().role, QAccessible::Cell);
    EXPECT_EQ(events.front().name, QLatin1String(step.read));
  }
  // A value committed in place is read again on the same cell; the editor itself is named.
  events.clear();
  Key(Qt::Key_Return);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->accessibleName(), QStringLiteral("Byte at Offset 0x5"));
  Type(QStringLiteral("ff"));
  events.clear();
  renamed.clear();
  {
    // Back from the editor the list tells the cell as the focus comes in.
    AccessibleEvents told;
    Key(Qt::Key_Return);
    QTest::qWait(5);
    EXPECT_TRUE(events.empty()) << "told by the list, not again by the grid";
    EXPECT_EQ(told.Of(QAccessible::Focus), QStringList{QStringLiteral("Focus Cell \"Offset 0x5, FF\"")});
  }
  // A reader that keeps the names it was told hears of the new value; so for a typed byte.
  EXPECT_EQ(renamed, QStringList{QStringLiteral("Offset 0x5, FF")});
  renamed.clear();
  Type(QStringLiteral("a"));
  EXPECT_EQ(renamed, QStringList{QStringLiteral("Offset 0x5, 61")});
  // The list's focused child is that cell too, for a reader that asks when the focus comes in.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
  ASSERT_TRUE(list && list->focusChild());
  EXPECT_EQ(list->focusChild()->text(QAccessible::Name), QStringLiteral("Offset 0x6, 36"));
}

TEST_F(DataEditorKeys, AByteWrittenInTheGridIsToldOnceAsItsCellsNewName) {
  wndDataEditor* w = Open(QStringLiteral("once.bin"), QByteArray("0123456789"));
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  DesktopTableBRV* grid = hex->lstHex();
  grid->setFocus();
  hex->SelectOffset(2, false);
  QCoreApplication::processEvents();
  // Both ways a renamed or focused cell reaches a reader: the grid's own notice and the list's.
  QStringList renamed;
  QStringList focused;
  hex->TellAccessibility = [&renamed, &focused](QAccessibleEvent* event) {
    QAccessibleInterface* cell = event->accessibleInterface();
    if (event->type() == QAccessible::NameChanged && cell) renamed << cell->text(QAccessible::Name);
    if (event->type() == QAccessible::Focus && cell) focused << cell->text(QAccessible::Name);
  };
  AccessibleEvents told;
  const auto namesTold = [&] {
    QStringList all = renamed;
    for (const QString& line : told.Of(QAccessible::NameChanged)) all << line.section(QLatin1Char('"'), 1, 1);
    return all.join(QStringLiteral(" | ")).toStdString();
  };
  const auto focusTold = [&] {
    QStringList all = focused;
    for (const QString& line : told.Of(QAccessible::Focus)) all << line.section(QLatin1Char('"'), 1, 1);
    return all.join(QStringLiteral(" | ")).toStdString();
  };
  // A typed character, then a value committed from the cell's editor.
  Type(QStringLiteral("a"));
  EXPECT_EQ(namesTold(), "Offset 0x2, 61");
  renamed.clear();
  told.Clear();
  Key(Qt::Key_Left);
  Key(Qt::Key_Return);
  ASSERT_TRUE(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
  Type(QStringLiteral("7e"));
  renamed.clear();
  focused.clear();
  told.Clear();
  Key(Qt::Key_Return);
  QTest::qWait(5);
  EXPECT_EQ(namesTold(), "Offset 0x2, 7E");
  // The keys are back on the cell from its editor: that focus is told once too.
  EXPECT_EQ(focusTold(), "Offset 0x2, 7E");
  EXPECT_EQ(hex->Data().left(4), QByteArray("01~3"));
}

TEST_F(DataEditorKeys, TheFocusComingBackToTheGridTellsItsCurrentByteOrNoCell) {
  wndDataEditor* w = Open(QStringLiteral("f.bin"), QByteArray("0123456789"));
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  DesktopTableBRV* grid = hex->lstHex();
  AccessibleEvents told(AccessibleEvents::Framework);
  // As when a menu closes: the focus leaves the grid and comes back.
  const auto comeBack = [&] {
    grid->clearFocus();
    QCoreApplication::processEvents();
    told.Clear();
    grid->setFocus(Qt::PopupFocusReason);
    // Told once it is clear that no window the menu opened takes the keys.
    QTest::qWait(MenuFocusReturn::kSettleMs + 20);
  };
  // No byte is current yet: the grid takes no cell of its own (the first row's offset would be
  // read as the byte the keys are on), and the grid itself is told.
  comeBack();
  ASSERT_TRUE(grid->hasFocus());
  EXPECT_FALSE(grid->currentIndex().isValid());
  EXPECT_EQ(told.Of(QAccessible::Focus), QStringList{QStringLiteral("Focus Table \"Bytes\"")});
  // With a current byte, that byte is told, once.
  hex->SelectOffset(3, false);
  comeBack();
  EXPECT_EQ(told.Of(QAccessible::Focus), QStringList{QStringLiteral("Focus Cell \"Offset 0x3, 33\"")});
}

TEST_F(DataEditorKeys, TabIntoTheGridPutsItOnTheFirstByteAndEndOnTheLast) {
  // Two full rows: the list's own last row is the append position's, after the last byte.
  QByteArray bytes;
  for (int i = 0; i < 32; ++i) bytes.append(char(0x30 + i));
  wndDataEditor* w = Open(QStringLiteral("tab.bin"), bytes);
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  DesktopTableBRV* grid = hex->lstHex();
  grid->setFocus();
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_NE(QApplication::focusWidget(), grid);
  ASSERT_EQ(hex->CurrentOffset(), -1);
  // Both ways a focused cell reaches a reader: the grid's own notice and the list's.
  AccessibleEvents told;
  QStringList focused;
  hex->TellAccessibility = [&focused](QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus && event->accessibleInterface())
      focused << event->accessibleInterface()->text(QAccessible::Name);
  };
  const auto cellsTold = [&] {
    QStringList all = focused;
    for (const QString& line : told.Of(QAccessible::Focus))
      if (line.startsWith(QStringLiteral("Focus Cell"))) all << line.section(QLatin1Char('"'), 1, 1);
    return all.join(QStringLiteral(" | ")).toStdString();
  };
  const auto currentCellName = [&] {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
    QAccessibleInterface* cell = list ? list->focusChild() : nullptr;
    return cell ? cell->text(QAccessible::Name).toStdString() : std::string("no cell");
  };
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    qint64 offset;
    const char* read;
  };
  const Step steps[] = {
      {Qt::Key_Tab, Qt::NoModifier, 0, "Offset 0x0, 30"},
      {Qt::Key_End, Qt::NoModifier, 31, "Offset 0x1F, 4F"},
      {Qt::Key_Left, Qt::NoModifier, 30, "Offset 0x1E, 4E"},
      {Qt::Key_End, Qt::ShiftModifier, 31, "Offset 0x1F, 4F"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
    told.Clear();
    focused.clear();
    Key(step.key, step.modifiers);
    QTest::qWait(5);
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(hex->CurrentOffset(), step.offset);
    EXPECT_TRUE(StatusOf(hex).contains(QStringLiteral("Offset 0x") + QString::number(step.offset, 16).toUpper()))
        << StatusOf(hex).toStdString();
    EXPECT_EQ(cellsTold(), step.read) << "one focus event, for the byte the keys are on";
    EXPECT_EQ(currentCellName(), step.read);
  }
  // What is typed next lands on the byte End went to, not after it.
  Type(QStringLiteral("z"));
  EXPECT_EQ(hex->ByteCount(), 32);
  EXPECT_EQ(hex->Data().at(31), 'z');
  // Tabbed into again, the grid keeps its current byte.
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_EQ(hex->CurrentOffset(), 32);
}

// Home goes to the first byte of the current byte's row, told once, as End goes to the last byte;
// the list's own Home would take the row's offset cell.
TEST_F(DataEditorKeys, HomeGoesToTheFirstByteOfTheRow) {
  QByteArray bytes;
  for (int i = 0; i < 40; ++i) bytes.append(char(0x30 + i));
  wndDataEditor* w = Open(QStringLiteral("home.bin"), bytes);
  ASSERT_TRUE(w);
  ctnHexEditorBRV* hex = w->cnHex();
  DesktopTableBRV* grid = hex->lstHex();
  grid->setFocus();
  const struct {
    qint64 from;
    qint64 to;
    const char* told;
  } cases[] = {{0x13, 0x10, "Offset 0x10, 40"}, {0x10, 0x10, "Offset 0x10, 40"}, {0x27, 0x20, "Offset 0x20, 50"},
               {0x5, 0x0, "Offset 0x0, 30"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    hex->SelectOffset(c.from, false);
    QTest::qWait(5);
    AccessibleEvents told;
    Key(Qt::Key_Home);
    QTest::qWait(5);
    EXPECT_EQ(hex->CurrentOffset(), c.to);
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(grid)->focusChild();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(QAccessible::Name), QString::fromLatin1(c.told));
    EXPECT_LE(told.Of(QAccessible::Focus).size(), 1);
  }
}

TEST_F(DataEditorKeys, TabGoesBetweenThePropertyListsControlsAndTheArrowsBetweenItsCells) {
  wndDataEditor* w = Open(QStringLiteral("c.plist"),
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>blob</key><data>AAE=</data>"
                          "<key>n</key><integer>1</integer><key>s</key><string>x</string></dict></plist>");
  ASSERT_TRUE(w);
  QTest::qWait(5);  // the popup cells are placed
  ctnPropertyListEditorBRV* tree = PropertyListEditorShell::EditorOf(w->cnPlist());
  ConditionTableBRV* list = tree->lstPlist();
  ASSERT_EQ(list->RowCount(), 4);
  ASSERT_TRUE(list->ContainerForCellAt(2, 1)) << "the rows show their type popups";
  // Tab from the tree goes to the segments and back: no row's popup or button is a stop, and
  // the selection stays where it was.
  list->SetSelectedRowIndex(2);
  list->setFocus();
  Key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), tree->segTreeActions())
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(list->SelectedRowIndex(), 2);
  for (QWidget* stop : AccessibleWalk::TabChain(list))
    EXPECT_FALSE(list->viewport()->isAncestorOf(stop)) << stop->metaObject()->className();
  // The arrows: Down to the next row, Right to its Type cell, Return opens its popup.
  Key(Qt::Key_Down);
  EXPECT_EQ(list->SelectedRowIndex(), 3);
  Key(Qt::Key_Right);
  EXPECT_EQ(list->currentIndex().row(), 3);
  EXPECT_EQ(list->currentIndex().column(), 1);
  auto* popup = qobject_cast<ConditionPopupCellBRV*>(list->ContainerForCellAt(3, 1));
  ASSERT_TRUE(popup);
  Key(Qt::Key_Return);
  EXPECT_TRUE(popup->popValue()->view()->isVisible()) << "Return on the Type cell opens the kinds";
  popup->popValue()->hidePopup();
  QCoreApplication::processEvents();
  // Up keeps the cell; Right goes on to the Value cell, where Return edits the value; Left
  // goes back cell by cell to the Key cell.
  list->setFocus();
  Key(Qt::Key_Up);
  EXPECT_EQ(list->SelectedRowIndex(), 2);
  EXPECT_EQ(list->currentIndex().column(), 1);
  Key(Qt::Key_Right);
  EXPECT_EQ(list->currentIndex().column(), 2);
  Key(Qt::Key_Return);
  EXPECT_TRUE(list->IsEditingCell());
  EXPECT_EQ(list->EditingColumn(), 2);
  Key(Qt::Key_Escape);
  Keys({{Qt::Key_Left, {}}, {Qt::Key_Left, {}}});
  EXPECT_EQ(list->currentIndex().column(), 0);
  EXPECT_EQ(list->SelectedRowIndex(), 2);
  // On the Key cell Left still goes to the parent, and Right opens a branch.
  Key(Qt::Key_Left);
  EXPECT_EQ(list->SelectedRowIndex(), 0);
  Key(Qt::Key_Left);
  EXPECT_FALSE(list->RowExpandedAt(0));
  Key(Qt::Key_Right);
  EXPECT_TRUE(list->RowExpandedAt(0));
}

// A save by Ctrl+S takes the keys from the tree for the write and gives them back: the focus
// never moved for the user, so a reader is told nothing, neither of the tree nor of its row.
TEST_F(DataEditorKeys, CtrlSInThePropertyListTellsNoFocus) {
  wndDataEditor* w = Open(QStringLiteral("s.plist"),
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>x</string>"
                          "<key>b</key><string>y</string></dict></plist>");
  ASSERT_TRUE(w);
  ConditionTableBRV* list = PropertyListEditorShell::EditorOf(w->cnPlist())->lstPlist();
  list->SetSelectedRowIndex(1);
  list->setFocus();
  Key(Qt::Key_Delete);  // something to save
  ASSERT_TRUE(w->HasChanges());
  QTest::qWait(5);
  const QModelIndex before = list->currentIndex();
  AccessibleEvents told(AccessibleEvents::Framework);
  Key(Qt::Key_S, Qt::ControlModifier);
  WaitIdle(w);
  QTest::qWait(5);
  EXPECT_FALSE(w->HasChanges()) << "saved";
  EXPECT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(list->currentIndex(), before);
  EXPECT_EQ(Lines(told.Of(QAccessible::Focus)), "");
}


// The window opens with the keys in the grid and no byte current: a reader hears the grid, once,
// and no cell (the first row's offset would be read as a byte); the first Tab-in byte comes later.
TEST_F(DataEditorKeys, TheHexWindowTellsItsGridAsTheFocusOnOpen) {
  const struct {
    const char* name;
    QByteArray bytes;
  } files[] = {{"open.bin", QByteArray("0123456789")}, {"empty.bin", QByteArray()}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    AccessibleEvents opening(AccessibleEvents::Framework);
    wndDataEditor* w = Open(QLatin1String(file.name), file.bytes);
    ASSERT_TRUE(w);
    QTest::qWait(5);
    DesktopTableBRV* grid = w->cnHex()->lstHex();
    ASSERT_EQ(QApplication::focusWidget(), grid);
    EXPECT_FALSE(grid->currentIndex().isValid());
    EXPECT_EQ(Lines(opening.Of(QAccessible::Focus)), "Focus Table \"Bytes\"");
  }
}
