// The hex and property-list windows and the hex dialog from the keyboard and for a screen
// reader: each window's own menu and keys, Tab in and out of the grid, every control named.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "app/App.h"
#include "app/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "common/AccessibleWalk.h"
#include "common/TestEnvironment.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/table/ConditionTableBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "dataeditor/DataEditorPropertyList.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "dataeditor/plist/ui/ctnPropertyListEditorBRV.h"
#include "dataeditor/ui/DataEditorShell.h"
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
