// The database window from the keyboard: its own menu reaches every toolbar, segment and arrow
// command with the buttons' enabling, and the keys of the menu and the lists.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <map>

#include "../SQLTestSupport.h"
#include "app/App.h"
#include "app/SQLDatabaseShell.h"
#include "common/AccessibleEvents.h"
#include <QToolButton>
#include "common/AccessibleWalk.h"
#include "controls/PopupMenuBRV.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/TextAreaUndo.h"
#include "controls/TextFieldUndo.h"
#include "controls/table/ConditionTableBRV.h"
#include "controls/table/DesktopTableAccessible.h"
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "prefs/CorePreferences.h"
#include "sqlite/ui/wndSQLDatabase.h"
#include "sqlite/ui/wndSQLQuery.h"
#include "windows/MenuFocusReturn.h"
#include "windows/ccMsgBox.h"
#include "windows/wndMsgBoxModal.h"
#include "windows/wndPrompt.h"

namespace {

bool WaitIdle(wndSQLDatabase* window) {
  return QTest::qWaitFor([&] { return !window->IsBusy() && !window->Work().DataTimer().isActive(); }, 30000);
}

bool Settle(wndSQLDatabase* window) {
  QTest::qWait(5);
  return WaitIdle(window) && QTest::qWaitFor([&] { return !window->DeferredActionTimer().isActive(); }, 20000) &&
         WaitIdle(window);
}

// Runs `act` on the modal window once it is a `T`, from within whatever modal loop is running then.
template <typename T>
void WhenModal(std::function<void(T*)> act) {
  QTimer::singleShot(10, [act] {
    if (auto* window = qobject_cast<T*>(QApplication::activeModalWidget()); window && window->isVisible()) {
      act(window);
      return;
    }
    WhenModal<T>(act);
  });
}

QStringList Column(DesktopTableBRV* table, int column) {
  QStringList texts;
  for (int row = 0; row < table->RowCount(); ++row) texts << table->CellTextAt(row, column);
  return texts;
}

class SQLKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    app = std::make_unique<App>();
    app->InstallMenus();
    app->ExitEventLoop = [](int) {};
    SQLDatabaseShell::Install();
    mFile = SQLTestSupport::MakeDatabase(
        QStringLiteral("CREATE TABLE Alpha(id INTEGER PRIMARY KEY, t TEXT); CREATE VIEW beta AS SELECT 1 AS one;"
                       "INSERT INTO Alpha VALUES (1, 'a'), (2, 'b'), (3, 'c');"));
  }
  void TearDown() override {
    wndSQLQuery::TestDriver = nullptr;
    QList<QPointer<wndSQLDatabase>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = qobject_cast<wndSQLDatabase*>(widget)) windows.append(window);
    for (const QPointer<wndSQLDatabase>& window : windows) {
      if (!window) continue;
      if (window->RecordFormOpen()) window->CloseRecordForm();
      window->RequestStop();
      WaitIdle(window);
      if (window) window->CloseBRV();
    }
    QTest::qWait(20);
    app.reset();
  }

  // The window with every modal step answered by a note in `seen` (cancelled or refused).
  wndSQLDatabase* Open() {
    if (!CommandOpenSQLDatabase::OpenDatabaseFile(mFile, true, nullptr)) return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = qobject_cast<wndSQLDatabase*>(widget);
      if (!window || window->SourceFile() != mFile) continue;
      window->MessageShower = [this](const QString& text) { seen << QStringLiteral("message:") + text; };
      window->ConfirmAnswer = [this](const QString& text) {
        seen << QStringLiteral("confirm:") + text;
        return false;
      };
      window->NamePrompt = [this](const QString& title, const QString&, const QString&) -> std::optional<PromptFields> {
        seen << QStringLiteral("prompt:") + title;
        return std::nullopt;
      };
      window->ColumnPrompt = [this](const QString& title, const QStringList&) -> std::optional<PromptFields> {
        seen << QStringLiteral("prompt:") + title;
        return std::nullopt;
      };
      window->SaveFileChooser = [this](const QString& title, const QString&) {
        seen << QStringLiteral("save:") + title;
        return QString();
      };
      window->FolderChooser = [this] {
        seen << QStringLiteral("folder");
        return QString();
      };
      wndSQLQuery::TestDriver = [this](wndSQLQuery& dialog) {
        seen << QStringLiteral("dialog:") + dialog.windowTitle();
        dialog.btnCancel_Pressed();
      };
      window->activateWindow();
      if (!QTest::qWaitForWindowActive(window) || !WaitIdle(window)) return nullptr;
      return window;
    }
    return nullptr;
  }

  // What the command left: the last note, or the record form's heading, or the status.
  QString Outcome(wndSQLDatabase* window) {
    if (window->RecordFormOpen()) {
      const QString heading = window->RecordForm()->lblRecordHeading()->text();
      window->CloseRecordForm();
      Settle(window);
      return QStringLiteral("form:") + heading;
    }
    return seen.isEmpty() ? QStringLiteral("status:") + window->lblFilterStatus()->text() : seen.last();
  }

  std::unique_ptr<App> app;
  QString mFile;
  QStringList seen;
};

const std::map<QString, QString> kCommandOutcomes = {
    {"query", "dialog:Read-Only SELECT Query"},
    {"specification", "dialog:Alpha \u2014 Specification"},
    {"export-results", "save:Export All Records as CSV"},
    {"export-record", "save:Export Current Record as CSV"},
    {"export-database", "folder"},
    {"next-record", "status:Record 2 of 3"},
    {"create-table", "prompt:New Table"},
    {"rename-table", "prompt:Rename Table"},
    {"drop-table", "confirm:Delete table Alpha?"},
    {"add-column", "prompt:New Column"},
    {"rename-column", "prompt:Rename Column"},
    {"drop-column", "confirm:Delete column id?"},
    {"add-record", "form:New Record in Alpha"},
    {"edit-record", "form:Edit Record in Alpha"},
    {"delete-record", "confirm:Delete this record?"},
};

}  // namespace

TEST_F(SQLKeys, EveryMenuItemRunsItsButtonsCommand) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->lstStructure()->SetSelectedRowIndex(0);
  ASSERT_TRUE(Settle(window));
  for (const auto& [name, expected] : kCommandOutcomes) {
    SCOPED_TRACE(name.toStdString());
    window->lstStructure()->SetSelectedRowIndex(0);
    ASSERT_TRUE(Settle(window));
    QAction* item = window->MenuCommand(name);
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    seen.clear();
    item->trigger();
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(Outcome(window), expected);
    if (name == QLatin1String("next-record")) {
      window->MenuCommand(QStringLiteral("previous-record"))->trigger();
      ASSERT_TRUE(Settle(window));
      EXPECT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 3"));
    }
  }
  // Refresh reads the catalog again, as its button does.
  SQLTestSupport::RunSQL(mFile, QStringLiteral("CREATE TABLE added(x);"));
  window->MenuCommand(QStringLiteral("refresh"))->trigger();
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(Column(window->lstTables(), 0), (QStringList{"added", "Alpha", "beta"}));
}

TEST_F(SQLKeys, EachItemIsOnExactlyWhenItsButtonIs) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  const struct {
    SegmentedButtonBRV* button;
    QStringList names;
  } panes[] = {{window->segTableActions(), {"create-table", "rename-table", "drop-table"}},
               {window->segColumnActions(), {"add-column", "rename-column", "drop-column"}},
               {window->segRecordActions(), {"add-record", "edit-record", "delete-record"}}};
  const QString tags[] = {SegmentedButtonBRV::kAddTag, SegmentedButtonBRV::kEditTag, SegmentedButtonBRV::kRemoveTag};
  auto compare = [&](const char* state) {
    SCOPED_TRACE(state);
    for (const auto& pane : panes) {
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(window->MenuCommand(pane.names.at(i))->isEnabled(), pane.button->IsEnabledByTag(tags[i]))
            << pane.names.at(i).toStdString();
    }
    for (const char* tag : {"previous-record", "next-record"})
      EXPECT_EQ(window->MenuCommand(QLatin1String(tag))->isEnabled(), window->segNavigationBar()->IsEnabledByTag(QLatin1String(tag)))
          << tag;
    if (CrossToolbarBRV* toolbar = window->Toolbar()) {
      for (const char* identifier : {"refresh", "query", "specification", "export-results", "export-record", "export-database"}) {
        NSToolbarItemBRV* button = toolbar->GetToolbarItemMac(QLatin1String(identifier));
        ASSERT_TRUE(button) << identifier;
        EXPECT_EQ(window->MenuCommand(QLatin1String(identifier))->isEnabled(), button->isEnabled()) << identifier;
      }
    }
  };
  compare("a table, no column selected");
  EXPECT_FALSE(window->MenuCommand(QStringLiteral("previous-record"))->isEnabled()) << "the first record";
  EXPECT_FALSE(window->MenuCommand(QStringLiteral("drop-column"))->isEnabled());
  window->lstStructure()->SetSelectedRowIndex(1);
  ASSERT_TRUE(Settle(window));
  compare("a column selected");
  EXPECT_TRUE(window->MenuCommand(QStringLiteral("drop-column"))->isEnabled());
  // A view: only Add Table, and no record editing.
  window->lstTables()->SetSelectedRowIndex(1);
  ASSERT_TRUE(Settle(window));
  compare("a view");
  EXPECT_TRUE(window->MenuCommand(QStringLiteral("create-table"))->isEnabled());
  EXPECT_FALSE(window->MenuCommand(QStringLiteral("rename-table"))->isEnabled());
  EXPECT_FALSE(window->MenuCommand(QStringLiteral("add-record"))->isEnabled());
}

TEST_F(SQLKeys, KeysReachTheirCommandsInTheFocusedList) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  struct Press {
    const char* where;
    QWidget* focus;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString expected;
  };
  DesktopTableBRV* tables = window->lstTables();
  DesktopTableBRV* structure = window->lstStructure();
  DesktopTableBRV* records = window->lstRecords();
  const Press presses[] = {
      {"records", records, Qt::Key_Right, Qt::NoModifier, "status:Record 2 of 3"},
      {"records", records, Qt::Key_PageDown, Qt::NoModifier, "status:Record 3 of 3"},
      {"records", records, Qt::Key_PageUp, Qt::NoModifier, "status:Record 2 of 3"},
      {"records", records, Qt::Key_Left, Qt::NoModifier, "status:Record 1 of 3"},
      {"tables", tables, Qt::Key_Right, Qt::AltModifier, "status:Record 2 of 3"},
      {"structure", structure, Qt::Key_Left, Qt::AltModifier, "status:Record 1 of 3"},
      {"records", records, Qt::Key_Return, Qt::NoModifier, "form:Edit Record in Alpha"},
      {"records", records, Qt::Key_F2, Qt::NoModifier, "form:Edit Record in Alpha"},
      {"records", records, Qt::Key_Insert, Qt::NoModifier, "form:New Record in Alpha"},
      {"records", records, Qt::Key_Delete, Qt::NoModifier, "confirm:Delete this record?"},
      {"tables", tables, Qt::Key_Return, Qt::NoModifier, "prompt:Rename Table"},
      {"tables", tables, Qt::Key_F2, Qt::NoModifier, "prompt:Rename Table"},
      {"tables", tables, Qt::Key_Insert, Qt::NoModifier, "prompt:New Table"},
      {"tables", tables, Qt::Key_Delete, Qt::NoModifier, "confirm:Delete table Alpha?"},
      {"structure", structure, Qt::Key_Return, Qt::NoModifier, "prompt:Rename Column"},
      {"structure", structure, Qt::Key_F2, Qt::NoModifier, "prompt:Rename Column"},
      {"structure", structure, Qt::Key_Insert, Qt::NoModifier, "prompt:New Column"},
      {"structure", structure, Qt::Key_Delete, Qt::NoModifier, "confirm:Delete column t?"},
  };
  for (const Press& press : presses) {
    SCOPED_TRACE(std::string(press.where) + " " + QKeySequence(press.key | press.modifiers).toString().toStdString());
    // A page read refills the structure, so its row is picked again.
    if (press.focus == structure && structure->SelectedRowIndex() != 1) {
      structure->SetSelectedRowIndex(1);
      ASSERT_TRUE(Settle(window));
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    press.focus->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return press.focus->hasFocus(); }, 2000));
    seen.clear();
    QTest::keyClick(press.focus, Qt::Key(press.key), press.modifiers);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(Outcome(window), press.expected);
  }
  // The focus stays in the list through the read a key starts and the dialog it opens, so the
  // next key goes there too; a reader in the list hears the record it moved to.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  records->setFocus();
  for (const char* expected : {"Record 2 of 3", "Record 3 of 3"}) {
    AccessibleEvents events;
    QTest::keyClick(records, Qt::Key_PageDown);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(window->lblFilterStatus()->text(), QLatin1String(expected));
    EXPECT_TRUE(records->hasFocus());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(records)->text(QAccessible::Description), QLatin1String(expected));
    EXPECT_EQ(events.Of(QAccessible::DescriptionChanged).size(), 1) << events.lines.join(QLatin1Char('\n')).toStdString();
  }
  // The record keys in the table and structure lists: the reader in that list hears the record.
  const struct {
    DesktopTableBRV* list;
    int key;
    const char* expected;
  } moves[] = {{tables, Qt::Key_Left, "Record 2 of 3"}, {structure, Qt::Key_Left, "Record 1 of 3"},
               {structure, Qt::Key_Right, "Record 2 of 3"}};
  for (const auto& move : moves) {
    SCOPED_TRACE(move.list->objectName().toStdString() + " " + move.expected);
    move.list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return move.list->hasFocus(); }, 2000));
    AccessibleEvents events;
    QTest::keyClick(move.list, Qt::Key(move.key), Qt::AltModifier);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(window->lblFilterStatus()->text(), QLatin1String(move.expected));
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(move.list);
    EXPECT_EQ(told->text(QAccessible::Description), QLatin1String(move.expected));
    const QString line = AccessibleEvents::Name(QAccessible::DescriptionChanged) + QStringLiteral(" ") +
                         QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(told->role())) +
                         QStringLiteral(" \"") + told->text(QAccessible::Name) + QLatin1Char('"');
    EXPECT_EQ(events.lines.count(line), 1) << events.lines.join(QLatin1Char('\n')).toStdString();
  }
  // A list out of the focus keeps no record it was told.
  EXPECT_TRUE(tables->accessibleDescription().isEmpty());
  tables->setFocus();
  QTest::keyClick(tables, Qt::Key_Insert);
  ASSERT_TRUE(Settle(window));
  EXPECT_TRUE(tables->hasFocus()) << "back from the cancelled prompt";
  // F5 and Ctrl+R refresh wherever the focus is.
  for (const QKeySequence& refresh : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
    SCOPED_TRACE(refresh.toString().toStdString());
    const QString added = QStringLiteral("added") + QString::number(tables->RowCount());
    SQLTestSupport::RunSQL(mFile, QStringLiteral("CREATE TABLE %1(x);").arg(added));
    records->setFocus();
    QTest::keySequence(records, refresh);
    ASSERT_TRUE(Settle(window));
    EXPECT_TRUE(Column(tables, 0).contains(added));
  }
}

TEST_F(SQLKeys, TheMenuShowsEveryKeyOnceBeforeWindow) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QStringList tops;
  for (QAction* top : window->menuBar()->actions()) tops << top->text();
  const qsizetype own = tops.indexOf(QStringLiteral("&Database"));
  ASSERT_GE(own, 0) << tops.join(' ').toStdString();
  EXPECT_EQ(tops.value(own + 1), QStringLiteral("&Window"));
  // A key is shown with its item, and means one command wherever the focus is: the list keys
  // once per list, the window's keys once in all the window's menus.
  std::map<QString, QStringList> owners;
  std::function<void(QMenu*)> walk = [&](QMenu* menu) {
    for (QAction* item : menu->actions()) {
      if (item->menu()) walk(item->menu());
      for (const QKeySequence& key : item->shortcuts()) {
        QString scope = QStringLiteral("window");
        if (item->shortcutContext() == Qt::WidgetShortcut) {
          for (QObject* widget : item->associatedObjects())
            if (!qobject_cast<QMenu*>(widget)) scope = widget->objectName();
        }
        owners[scope + QLatin1Char(' ') + key.toString()] << item->objectName();
      }
    }
  };
  for (QAction* top : window->menuBar()->actions())
    if (top->menu()) walk(top->menu());
  for (const auto& [key, items] : owners) EXPECT_EQ(items.size(), 1) << key.toStdString() << ": " << items.join(' ').toStdString();
  for (const char* list : {"lstTables", "lstStructure", "lstRecords"}) {
    for (const char* key : {"Ins", "F2", "Del"})
      EXPECT_EQ(owners.count(QLatin1String(list) + QLatin1Char(' ') + QLatin1String(key)), 1u) << list << " " << key;
  }
  for (const char* key : {"F5", "Ctrl+R", "Alt+Left", "Alt+Right"})
    EXPECT_EQ(owners.count(QStringLiteral("window ") + QLatin1String(key)), 1u) << key;
}

TEST_F(SQLKeys, EveryControlIsNamedPressableAndOnTheTabChain) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  EXPECT_EQ(AccessibleWalk::UnnamedInteractive(window), QStringList());
  EXPECT_EQ(AccessibleWalk::ButtonsWithoutAction(window), QStringList());
  // The lists are named by the labels over them, as they read at the moment.
  const auto names = [&] {
    return QStringList{window->lstTables()->accessibleName(), window->lstStructure()->accessibleName(),
                       window->lstRecords()->accessibleName()};
  };
  EXPECT_EQ(names(), (QStringList{"Tables", "Structure", "Record"}));
  wndSQLQuery::TestDriver = [](wndSQLQuery& dialog) {
    dialog.txtSQL()->SetText(QStringLiteral("SELECT t FROM Alpha"));
    dialog.btnOK_Pressed();
  };
  window->MenuCommand(QStringLiteral("query"))->trigger();
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(names(), (QStringList{"Tables", "Columns", "Query Record"}));
  window->lstTables()->SetSelectedRowIndex(1);
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(names(), (QStringList{"Tables", "Structure", "Record"}));
  // Tab goes round every control in reading order: the toolbar, then each pane's list and its
  // buttons, the filter before the record it filters.
  const QStringList chain = AccessibleWalk::Names(AccessibleWalk::TabChain(window->lstTables()));
  QStringList toolbar;
  for (const QString& name : AccessibleWalk::Names(AccessibleWalk::TabFocusable(window)))
    if (name == QLatin1String("QToolButton")) toolbar << name;
  EXPECT_EQ(toolbar.size(), 6);
  // A bar with nothing to press is passed over: here the column and record bars, all of whose
  // segments are off.
  ASSERT_FALSE(window->findChild<SegmentedButtonBRV*>(QStringLiteral("segColumnActions"))->HasSegmentToPress());
  ASSERT_FALSE(window->findChild<SegmentedButtonBRV*>(QStringLiteral("segRecordActions"))->HasSegmentToPress());
  EXPECT_EQ(chain, QStringList({"lstTables", "segTableActions", "lstStructure", "txtTableSearch", "popFilterColumn",
                                "chkFilterCase", "lstRecords", "segNavigationBar"}) +
                       toolbar);
  QStringList focusable = AccessibleWalk::Names(AccessibleWalk::TabFocusable(window));
  focusable.removeAll(QStringLiteral("segColumnActions"));
  focusable.removeAll(QStringLiteral("segRecordActions"));
  QStringList reached = chain;
  focusable.sort();
  reached.sort();
  EXPECT_EQ(reached, focusable);
}

// A toolbar button pressed by its key opens a save or folder dialog; given up, the dialog gives
// the keys back to that button, and no other control is told as focused meanwhile.
TEST_F(SQLKeys, AGivenUpExportDialogGivesTheKeysBackToItsButton) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  const auto button = [&](const QString& name) -> QToolButton* {
    for (QToolButton* tool : window->findChildren<QToolButton*>())
      if (tool->text() == name || tool->toolTip() == name)
        return tool;
    return nullptr;
  };
  for (const char* name : {"Export Database", "Export Results"}) {
    SCOPED_TRACE(name);
    QToolButton* opener = button(QString::fromLatin1(name));
    ASSERT_TRUE(opener);
    ASSERT_TRUE(opener->isEnabled());
    opener->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(opener->hasFocus());
    seen.clear();
    AccessibleEvents events;
    QTest::keyClick(opener, Qt::Key_Space);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(seen.size(), 1) << seen.join(' ').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), opener)
        << (QApplication::focusWidget() ? AccessibleWalk::Names({QApplication::focusWidget()}).join(' ').toStdString()
                                        : std::string("none"));
    EXPECT_EQ(events.Of(QAccessible::Focus), QStringList());
  }
}

// An export that runs to its end hands the keys back to the button that started it, in the
// active window.
TEST_F(SQLKeys, AFinishedExportGivesTheKeysBackToItsButton) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // Each choice goes through a real modal box of its own, as the file dialogs are, which takes
  // the activation from the window while it is up.
  const auto chosenThroughABox = [](const QString& path) {
    QDialog box;
    QTimer::singleShot(0, &box, [&box] {
      (void)QTest::qWaitForWindowActive(&box);
      box.accept();
    });
    return box.exec() == QDialog::Accepted ? path : QString();
  };
  window->FolderChooser = [&] { return chosenThroughABox(folder.path()); };
  window->SaveFileChooser = [&](const QString&, const QString& suggested) {
    return chosenThroughABox(folder.filePath(suggested));
  };
  for (const char* name : {"Export Database", "Export Results"}) {
    SCOPED_TRACE(name);
    QToolButton* opener = nullptr;
    for (QToolButton* tool : window->findChildren<QToolButton*>())
      if (tool->text() == QLatin1String(name) || tool->toolTip() == QLatin1String(name)) opener = tool;
    ASSERT_TRUE(opener);
    ASSERT_TRUE(opener->isEnabled());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    opener->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(opener->hasFocus());
    const qsizetype before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    QTest::keyClick(opener, Qt::Key_Space);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), before + 1);
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(QApplication::focusWidget(), opener)
        << (QApplication::focusWidget() ? AccessibleWalk::Names({QApplication::focusWidget()}).join(' ').toStdString()
                                        : std::string("none"));
  }
}

TEST_F(SQLKeys, TheSQLDialogAndTheRecordFormAreNamedAndPressable) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  QStringList unnamed, noPress;
  bool walked = false;
  wndSQLQuery::TestDriver = [&](wndSQLQuery& dialog) {
    // The driver runs in place of the modal show: the walk needs the dialog shown.
    dialog.show();
    walked = QTest::qWaitForWindowExposed(&dialog);
    unnamed = AccessibleWalk::UnnamedInteractive(&dialog);
    noPress = AccessibleWalk::ButtonsWithoutAction(&dialog);
    dialog.btnCancel_Pressed();
  };
  window->MenuCommand(QStringLiteral("query"))->trigger();
  ASSERT_TRUE(Settle(window));
  ASSERT_TRUE(walked);
  EXPECT_EQ(unnamed, QStringList());
  EXPECT_EQ(noPress, QStringList());
  for (const char* form : {"add-record", "edit-record"}) {
    SCOPED_TRACE(form);
    window->MenuCommand(QLatin1String(form))->trigger();
    ASSERT_TRUE(Settle(window));
    ASSERT_TRUE(window->RecordForm());
    QTest::qWait(5);  // the Storage Type popups are placed
    EXPECT_EQ(AccessibleWalk::UnnamedInteractive(window->RecordForm()), QStringList());
    EXPECT_EQ(AccessibleWalk::ButtonsWithoutAction(window->RecordForm()), QStringList());
    window->CloseRecordForm();
    ASSERT_TRUE(Settle(window));
  }
}

// The record form by keys and a reader: each value is heard with its field and storage, its
// editor by its field, each storage popup by what it chooses, and Tab goes through the form as
// it reads: the fields, their storage popups row by row, then the buttons.
TEST_F(SQLKeys, TheRecordFormNamesEachFieldAndTabsInReadingOrder) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->MenuCommand(QStringLiteral("edit-record"))->trigger();
  ASSERT_TRUE(Settle(window));
  wndSQLQuery* form = window->RecordForm();
  ASSERT_TRUE(form);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  DesktopTableBRV* fields = form->lstRecordFields();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == fields; }, 5000));
  QTest::qWait(5);  // the Storage Type popups are placed
  auto focusedName = [] {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    if (node && node->focusChild()) node = node->focusChild();
    return node ? node->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(focusedName(), QStringLiteral("id, Integer, 1"));
  AccessibleEvents told;
  QTest::keyClick(fields, Qt::Key_Down);
  EXPECT_EQ(told.Of(QAccessible::Focus), QStringList{QStringLiteral("Focus Cell \"t, Text, a\"")});
  QTest::keyClick(fields, Qt::Key_F2);
  ASSERT_TRUE(fields->IsEditingCell());
  EXPECT_EQ(focusedName(), QStringLiteral("t"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_FALSE(fields->IsEditingCell());
  QStringList chain;
  for (QWidget* stop : AccessibleWalk::TabChain(fields)) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(stop);
    const char* role = node ? QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role()) : nullptr;
    chain << QString::fromLatin1(role ? role : "-") + QLatin1Char(' ') + (node ? node->text(QAccessible::Name) : QString());
  }
  EXPECT_EQ(chain, (QStringList{QStringLiteral("Table ") + fields->accessibleName(), QStringLiteral("ComboBox Storage of id"),
                                QStringLiteral("ComboBox Storage of t"), QStringLiteral("Button Cancel"),
                                QStringLiteral("Button Save")}));
  window->CloseRecordForm();
  ASSERT_TRUE(Settle(window));
}

// A value typed into a field and ended by Return is told once, for the cell the reader is on,
// with the field's new name; on the new-record form the storage it takes on is in that name.
TEST_F(SQLKeys, AnEditedFieldIsToldOnceByItsNewName) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  for (const char* command : {"edit-record", "add-record"}) {
    SCOPED_TRACE(command);
    window->MenuCommand(QLatin1String(command))->trigger();
    ASSERT_TRUE(Settle(window));
    wndSQLQuery* form = window->RecordForm();
    ASSERT_TRUE(form);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    DesktopTableBRV* fields = form->lstRecordFields();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == fields; }, 5000));
    QTest::keyClick(fields, Qt::Key_Down);
    QTest::keyClick(fields, Qt::Key_F2);
    ASSERT_TRUE(fields->IsEditingCell());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("zq"));
    AccessibleEvents told;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fields->IsEditingCell(); }, 5000));  // the delegate ends it queued
    QTest::qWait(5);
    ASSERT_EQ(QApplication::focusWidget(), fields);
    const QModelIndex current = fields->currentIndex();
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(fields)->child(
        DesktopTableAccessible::ChildIndex(fields, current.row(), current.column()));
    ASSERT_TRUE(cell);
    const QString name = cell->text(QAccessible::Name);
    EXPECT_EQ(name, QStringLiteral("t, Text, zq"));
    EXPECT_EQ(told.Of(QAccessible::NameChanged), QStringList{QStringLiteral("NameChanged Cell \"") + name + '"'});
    QList<int> namedChildren;
    for (qsizetype i = 0; i < told.lines.size(); ++i)
      if (told.lines.at(i).startsWith(QStringLiteral("NameChanged "))) namedChildren << told.children.at(i);
    EXPECT_EQ(namedChildren, QList<int>{DesktopTableAccessible::ChildIndex(fields, current.row(), current.column())});
    window->CloseRecordForm();
    ASSERT_TRUE(Settle(window));
  }
}

// Tab is text in the SQL field; Ctrl+Tab leaves it for the buttons, Tab goes round them back
// to the field, and Ctrl+Return runs from the field. The field's tooltip says so.
TEST_F(SQLKeys, TheSQLFieldKeepsTabAndCtrlTabLeavesIt) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  // What each step reached, as the focused button's caption ("SQL" for the field).
  QStringList chain;
  QString typed, tooltip, action;
  bool shown = false;
  wndSQLQuery::TestDriver = [&](wndSQLQuery& dialog) {
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    shown = QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000);
    if (!shown) return dialog.btnCancel_Pressed();
    auto focused = [&dialog] {
      QWidget* widget = dialog.focusWidget();
      if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
      return widget == dialog.txtSQL() ? QStringLiteral("SQL") : AccessibleWalk::Names({widget}).value(0);
    };
    tooltip = dialog.txtSQL()->toolTip();
    dialog.txtSQL()->setFocus();
    dialog.txtSQL()->SetText(QString());
    QTest::keyClicks(dialog.txtSQL(), QStringLiteral("SELECT"));
    QTest::keyClick(dialog.txtSQL(), Qt::Key_Tab);
    QTest::keyClicks(dialog.txtSQL(), QStringLiteral("1"));
    typed = dialog.txtSQL()->Text();
    QTest::keyClick(dialog.txtSQL(), Qt::Key_Tab, Qt::ControlModifier);
    for (int i = 0; i < 8 && dialog.focusWidget() != dialog.txtSQL(); ++i) {
      chain << focused();
      QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
    }
    chain << focused();
    QTest::keyClick(dialog.txtSQL(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    chain << focused();
    dialog.txtSQL()->setFocus();
    QTest::keyClick(dialog.txtSQL(), Qt::Key_Return, Qt::ControlModifier);
    action = dialog.ChosenAction;
    if (dialog.isVisible()) dialog.btnCancel_Pressed();
  };
  window->MenuCommand(QStringLiteral("query"))->trigger();
  ASSERT_TRUE(Settle(window));
  ASSERT_TRUE(shown);
  EXPECT_EQ(typed, QStringLiteral("SELECT\t1"));
  EXPECT_EQ(chain, (QStringList{"Cancel", "Run", "SQL", "Run"}))
      << "Ctrl+Tab leaves the field, Tab goes round the buttons to it, Ctrl+Shift+Tab goes back";
  EXPECT_EQ(action, QStringLiteral("run"));
  EXPECT_TRUE(tooltip.contains(QStringLiteral("Ctrl+Tab")) && tooltip.contains(QStringLiteral("Ctrl+Return")))
      << tooltip.toStdString();
}

// Record steps pressed faster than a record is read all count: each moves on from the record the
// one before asked for, and the last one's record is shown.
TEST_F(SQLKeys, EveryRecordStepCountsWhileARecordIsRead) {
  mFile = SQLTestSupport::MakeDatabase(
      QStringLiteral("CREATE TABLE Many(id INTEGER PRIMARY KEY, t TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                     "INSERT INTO Many SELECT i, 'row ' || i FROM n;"),
      QStringLiteral("many.sqlite"));
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  ASSERT_EQ(window->lblFilterStatus()->text(), QStringLiteral("Record 1 of 5000"));
  DesktopTableBRV* records = window->lstRecords();
  records->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return records->hasFocus(); }, 2000));
  const struct {
    int key;
    int presses;
    const char* expected;
  } bursts[] = {{Qt::Key_Right, 20, "Record 21 of 5000"}, {Qt::Key_Left, 7, "Record 14 of 5000"},
                {Qt::Key_Left, 30, "Record 1 of 5000"}};
  for (const auto& burst : bursts) {
    SCOPED_TRACE(burst.expected);
    // Sent at once, with no event handled in between: each press finds the read of the one before.
    for (int n = 0; n < burst.presses; ++n) QTest::keyClick(records, Qt::Key(burst.key), Qt::AltModifier);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(window->lblFilterStatus()->text(), QLatin1String(burst.expected));
    EXPECT_EQ(window->lstRecords()->CellTextAt(0, 1),
              QString::number(QString::fromLatin1(burst.expected).section(u' ', 1, 1).toInt()));
  }
}

// Steps pressed right after a filter is typed, before its first match is shown, count from that
// match; the count of the filter before does not hold them back, and the last match stops them.
TEST_F(SQLKeys, RecordStepsPressedWithANewFilterCountFromItsFirstMatch) {
  mFile = SQLTestSupport::MakeDatabase(
      QStringLiteral("CREATE TABLE Many(id INTEGER PRIMARY KEY, t TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                     "INSERT INTO Many SELECT i, 'row ' || i FROM n;"),
      QStringLiteral("many.sqlite"));
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  TextFieldUndo* search = window->txtTableSearch();
  search->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 2000));
  const struct {
    const char* typed;  // after Backspace "erase" times
    int erase;
    int presses;
    const char* expected;
    const char* id;
  } cases[] = {
      // 'row 2', 'row 20' to 'row 29', …: the eleventh match is row 29.
      {"row 2", 0, 10, "Record 11 of 1111 matching (5000 total)", "29"},
      // From a filter of one match to one of many: the old count of 1 does not stop the steps.
      {"999", 0, 0, "Record 1 of 1 matching (5000 total)", "2999"},
      {"", 1, 3, "Record 4 of 11 matching (5000 total)", "2992"},
      {"", 2, 4, "Record 5 of 1111 matching (5000 total)", "23"},
      // More steps than matches end on the last one.
      {"999", 0, 6, "Record 1 of 1 matching (5000 total)", "2999"},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.expected);
    // Typed and stepped at once, with no event handled in between.
    for (int n = 0; n < step.erase; ++n) QTest::keyClick(search, Qt::Key_Backspace);
    QTest::keyClicks(search, QLatin1String(step.typed));
    for (int n = 0; n < step.presses; ++n) QTest::keyClick(search, Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(Settle(window));
    EXPECT_EQ(window->lblFilterStatus()->text(), QLatin1String(step.expected));
    EXPECT_EQ(window->lstRecords()->CellTextAt(0, 1), QLatin1String(step.id));
  }
}

// A record move reads the next record into the list the keys are on, switched off meanwhile: a
// reader hears the cell the keys are on with its new value once, not the list going and coming.
TEST_F(SQLKeys, ARecordMoveTellsTheNewCellOnce) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  DesktopTableBRV* records = window->lstRecords();
  records->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return records->hasFocus(); }, 2000));
  QTest::qWait(5);
  for (const char* expected : {"Record 2 of 3", "Record 3 of 3"}) {
    SCOPED_TRACE(expected);
    AccessibleEvents told(AccessibleEvents::Framework);
    QTest::keyClick(records, Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(Settle(window));
    QTest::qWait(5);
    ASSERT_EQ(window->lblFilterStatus()->text(), QLatin1String(expected));
    ASSERT_TRUE(records->hasFocus());
    QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(records)->focusChild();
    ASSERT_TRUE(cell);
    const QString line = QStringLiteral("Focus ") +
                         QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(cell->role())) +
                         QStringLiteral(" \"") + cell->text(QAccessible::Name) + QLatin1Char('"');
    EXPECT_EQ(told.Of(QAccessible::Focus).join(QLatin1Char('\n')).toStdString(), line.toStdString());
  }
}

// A record move keeps the keys on the field they were on, whether the keys are in the list or on
// the record bar: the list then tells that field's new value once, and Tab back into it lands there.
TEST_F(SQLKeys, ARecordMoveKeepsTheKeysOnTheFieldTheReaderWasOn) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  DesktopTableBRV* records = window->lstRecords();
  SegmentedButtonBRV* navigation = window->segNavigationBar();
  records->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return records->hasFocus(); }, 2000));
  QTest::qWait(5);
  QTest::keyClick(records, Qt::Key_Down);
  ASSERT_EQ(records->currentIndex().row(), 1);
  const struct {
    const char* what;
    QWidget* focus;
    int key;
    Qt::KeyboardModifiers modifiers;
    int before;  // a key that picks the bar's segment first, 0 for none
    const char* status;
    const char* told;  // the focus told, empty when the keys are not in the list
  } moves[] = {
      {"Alt+Right", records, Qt::Key_Right, Qt::AltModifier, 0, "Record 2 of 3", "Focus Cell \"t, b\""},
      {"Alt+Left", records, Qt::Key_Left, Qt::AltModifier, 0, "Record 1 of 3", "Focus Cell \"t, a\""},
      // Previous record is off on the first record: the bar's keys start on Next record.
      {"Next record by its button", navigation, Qt::Key_Space, Qt::NoModifier, 0, "Record 2 of 3", ""},
      {"Previous record by its button", navigation, Qt::Key_Space, Qt::NoModifier, Qt::Key_Left, "Record 1 of 3", ""},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.what);
    if (move.focus != QApplication::focusWidget()) {
      move.focus->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(QTest::qWaitFor([&] { return move.focus->hasFocus(); }, 2000));
    }
    if (move.before) QTest::keyClick(move.focus, Qt::Key(move.before));
    QTest::qWait(5);
    AccessibleEvents told(AccessibleEvents::Framework);
    QTest::keyClick(move.focus, Qt::Key(move.key), move.modifiers);
    ASSERT_TRUE(Settle(window));
    QTest::qWait(5);
    ASSERT_EQ(window->lblFilterStatus()->text(), QLatin1String(move.status));
    EXPECT_EQ(QApplication::focusWidget(), move.focus);
    EXPECT_EQ(records->currentIndex().row(), 1);
    if (move.focus == records) {
      EXPECT_EQ(told.Of(QAccessible::Focus).join(QLatin1Char('\n')).toStdString(), move.told);
    }
  }
  records->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return records->hasFocus(); }, 2000));
  QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(records)->focusChild();
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("t, a"));
}

// F5 in the record list reads the record again: when the same record comes back, on the field
// the keys were on, a reader is told nothing, for a table's records and a query's results alike.
TEST_F(SQLKeys, RefreshInTheRecordListTellsNothingWhenTheSameRecordComesBack) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  wndSQLQuery::TestDriver = [](wndSQLQuery& dialog) {
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000)) return dialog.btnCancel_Pressed();
    dialog.txtSQL()->setFocus();
    dialog.txtSQL()->SetText(QStringLiteral("SELECT id, t FROM Alpha"));
    QTest::keyClick(dialog.txtSQL(), Qt::Key_Return, Qt::ControlModifier);
    if (dialog.isVisible()) dialog.btnCancel_Pressed();
  };
  DesktopTableBRV* records = window->lstRecords();
  for (const bool query : {false, true}) {
    SCOPED_TRACE(query ? "query results" : "table records");
    if (query) {
      window->ShowSQLQuery();
      ASSERT_TRUE(Settle(window));
      ASSERT_TRUE(window->Work().ShowsManualQuery());
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    records->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return records->hasFocus(); }, 2000));
    QTest::qWait(5);
    QTest::keyClick(records, Qt::Key_Down);
    ASSERT_EQ(records->currentIndex().row(), 1);
    const QString status = window->lblFilterStatus()->text();
    ASSERT_TRUE(status.startsWith(QStringLiteral("Record 1"))) << status.toStdString();
    QTest::qWait(5);
    AccessibleEvents told(AccessibleEvents::Framework);
    QTest::keyClick(records, Qt::Key_F5);
    // The read really ran: the list went off for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !records->isEnabled(); }, 2000));
    ASSERT_TRUE(Settle(window));
    QTest::qWait(5);
    EXPECT_EQ(window->lblFilterStatus()->text(), status);
    EXPECT_TRUE(records->hasFocus());
    EXPECT_EQ(records->currentIndex().row(), 1);
    EXPECT_EQ(told.Of(QAccessible::Focus).join(QLatin1Char('\n')).toStdString(), "");
  }
}

// The record list holds one field a row: each cell the arrows reach is heard with its field and
// value, as the record form's are; the filter popup is named by what it chooses, its value the
// column it shows.
TEST_F(SQLKeys, TheRecordListTellsEachFieldWithItsValueAndTheFilterPopupWhatItChooses) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(window->popFilterColumn());
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->text(QAccessible::Name), QStringLiteral("Filter column"));
  EXPECT_EQ(popup->text(QAccessible::Value), QStringLiteral("All columns"));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  DesktopTableBRV* records = window->lstRecords();
  records->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return records->hasFocus(); }, 2000));
  QTest::qWait(5);
  ASSERT_EQ(Column(records, 0), QStringList({"id", "t"}));
  for (const auto& [key, told] : {std::pair{Qt::Key_Down, "Focus Cell \"t, a\""}, std::pair{Qt::Key_Up, "Focus Cell \"id, 1\""}}) {
    SCOPED_TRACE(told);
    AccessibleEvents events;
    QTest::keyClick(records, key);
    EXPECT_EQ(events.Of(QAccessible::Focus), QStringList{QString::fromLatin1(told)});
  }
}

// Refresh switches its button off for the read and on again, the keys staying on it: a reader is
// told nothing, neither the button losing the keys nor getting them back.
TEST_F(SQLKeys, RefreshByItsButtonTellsNoFocus) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QToolButton* refresh = nullptr;
  for (QToolButton* tool : window->findChildren<QToolButton*>())
    if (tool->text() == QLatin1String("Refresh")) refresh = tool;
  ASSERT_TRUE(refresh && refresh->isEnabled());
  refresh->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return refresh->hasFocus(); }, 2000));
  QTest::qWait(5);
  AccessibleEvents told(AccessibleEvents::Framework);
  QTest::keyClick(refresh, Qt::Key_Space);
  ASSERT_TRUE(Settle(window));
  QTest::qWait(5);
  EXPECT_EQ(QApplication::focusWidget(), refresh);
  EXPECT_EQ(told.Of(QAccessible::Focus).join(QLatin1Char('\n')).toStdString(), "");
}

// A name the New Column prompt refuses, none or only spaces, is said over the prompt, which stays
// open with what was typed until a usable name is given; all through the keys.
TEST_F(SQLKeys, ARefusedColumnNameKeepsThePromptOpenWithItsInput) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  window->ColumnPrompt = nullptr;  // the real prompt
  DesktopTableBRV* structure = window->lstStructure();
  structure->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return structure->hasFocus(); }, 2000));
  QStringList refusals;
  QString kept;
  bool overPrompt = false;
  bool added = false;
  WhenModal<wndPrompt>([&](wndPrompt* prompt) {
    ASSERT_EQ(prompt->windowTitle(), QStringLiteral("New Column"));
    // No name at all, then a name of spaces.
    for (const QString& typed : {QString(), QStringLiteral("   ")}) {
      QTest::keyClicks(prompt->txtValue, typed);
      WhenModal<wndMsgBoxModal>([&, prompt](wndMsgBoxModal* box) {
        refusals << box->ctnMsgBox->lblHeader->text();
        overPrompt = prompt->isVisible() && box->windowHandle()->transientParent() == prompt->windowHandle() &&
                     prompt->geometry().contains(box->geometry().center());
        box->ctnMsgBox->btnDismiss->click();
      });
      QTest::keyClick(prompt->txtValue, Qt::Key_Return);
      ASSERT_EQ(QApplication::activeModalWidget(), prompt) << "the prompt is still open";
      kept = prompt->txtValue->text();
    }
    QTest::keyClicks(prompt->txtValue, QStringLiteral("note"));
    QTest::keyClick(prompt->txtValue, Qt::Key_Return);
    added = true;
  });
  QTest::keyClick(structure, Qt::Key_Insert);
  ASSERT_TRUE(QTest::qWaitFor([&] { return added; }, 20000));
  ASSERT_TRUE(Settle(window));
  EXPECT_EQ(refusals, (QStringList{QStringLiteral("Enter a name for the table or column."),
                                    QStringLiteral("Enter a name for the table or column.")}));
  EXPECT_TRUE(overPrompt);
  EXPECT_EQ(kept, QStringLiteral("   "));
  EXPECT_EQ(Column(structure, 0), (QStringList{"id", "t", "note"}));
  EXPECT_TRUE(seen.isEmpty()) << seen.join(u'|').toStdString();
}

// The control a key pressed keeps the keys through the box it opens and the work it starts,
// though the window switches it off meanwhile: no other control is told as focused, and the
// one that has the keys afterwards is told at most once.
TEST_F(SQLKeys, TheKeysStayOnTheControlThatOpenedABoxOrRanWork) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  const auto button = [&](const char* name) -> QToolButton* {
    for (QToolButton* tool : window->findChildren<QToolButton*>())
      if (tool->text() == QLatin1String(name)) return tool;
    return nullptr;
  };
  const auto focusName = [] {
    QWidget* focus = QApplication::focusWidget();
    return focus ? AccessibleWalk::Names({focus}).join(' ').toStdString() : std::string("none");
  };
  QString sql;
  bool reactivated = true;
  wndSQLQuery::TestDriver = [&](wndSQLQuery& dialog) {
    seen << QStringLiteral("dialog:") + dialog.windowTitle();
    dialog.show();
    dialog.activateWindow();
    QApplication::setActiveWindow(&dialog);
    if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, 5000)) return dialog.btnCancel_Pressed();
    if (sql.isEmpty()) {
      QTest::keyClick(dialog.focusWidget() ? dialog.focusWidget() : &dialog, Qt::Key_Escape);
    } else {
      // Run from the field by its key.
      dialog.txtSQL()->setFocus();
      dialog.txtSQL()->SetText(sql);
      QTest::keyClick(dialog.txtSQL(), Qt::Key_Return, Qt::ControlModifier);
    }
    if (dialog.isVisible()) dialog.btnCancel_Pressed();
    // A desktop gives the window its activation back as the dialog goes, before the window has
    // switched its controls on again.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    reactivated = QTest::qWaitForWindowActive(window);
  };
  DesktopTableBRV* records = window->lstRecords();
  SegmentedButtonBRV* recordBar = window->segRecordActions();
  struct Press {
    const char* what;
    std::function<QWidget*()> opener;
    int key;
    QString query;  // run from the SQL dialog's field
    std::function<bool()> done;
    QString focusTold;  // the one focus event expected, empty for none
    bool closesForm = false;  // the record form opens, and Escape closes it
  };
  // Back from the query results to the table.
  const auto table = [&] {
    if (window->Work().ShowsManualQuery()) window->ReloadTable();
  };
  const Press presses[] = {
      {"Query, cancelled", [&] { return button("Query"); }, Qt::Key_Space, QString(), [] { return true; }, QString()},
      {"Query, run by Ctrl+Return", [&] { return button("Query"); }, Qt::Key_Space, QStringLiteral("SELECT t FROM Alpha"),
       [&] { return window->Work().ShowsManualQuery() && records->isEnabled(); }, QString()},
      {"Refresh on query results", [&] { return button("Refresh"); }, Qt::Key_Space, QString(),
       [&] { return window->Work().ShowsManualQuery() && records->isEnabled(); }, QString()},
      {"Insert in the records, the form closed by Escape", [&] { table(); return records; }, Qt::Key_Insert, QString(),
       [&] { return !window->RecordFormOpen(); }, QStringLiteral("Focus Cell \"id, 1\""), true},
      {"Add record in its bar, the form closed by Escape", [&] { table(); return recordBar; }, Qt::Key_Space, QString(),
       [&] { return !window->RecordFormOpen(); }, QStringLiteral("Focus Button \"Add record\""), true},
  };
  for (const Press& press : presses) {
    SCOPED_TRACE(press.what);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget* opener = press.opener();
    ASSERT_TRUE(Settle(window));
    ASSERT_TRUE(opener);
    ASSERT_TRUE(opener->isEnabled());
    opener->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return opener->hasFocus(); }, 2000));
    QTest::qWait(5);
    seen.clear();
    sql = press.query;
    AccessibleEvents events;
    QTest::keyClick(opener, Qt::Key(press.key));
    ASSERT_TRUE(Settle(window));
    if (press.closesForm) {
      QPointer<wndSQLQuery> form = window->RecordForm();
      ASSERT_TRUE(form);
      form->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(form));
      QTest::keyClick(form->focusWidget() ? form->focusWidget() : form.data(), Qt::Key_Escape);
      // A desktop activates the window as soon as its sheet has gone, before the window has
      // switched its controls on again.
      window->activateWindow();
      QApplication::setActiveWindow(window);
      ASSERT_TRUE(QTest::qWaitForWindowActive(window));
      ASSERT_TRUE(Settle(window));
    }
    // The dialog's close gives the window back its activation, as a desktop does.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(Settle(window));
    // The keys' return from a box is told once it is clear that no other box opens.
    QTest::qWait(MenuFocusReturn::kBoxSettleMs * 2);
    EXPECT_TRUE(reactivated);
    EXPECT_TRUE(press.done()) << seen.join(' ').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), opener) << focusName();
    EXPECT_EQ(events.Of(QAccessible::Focus), press.focusTold.isEmpty() ? QStringList() : QStringList{press.focusTold})
        << events.lines.join('\n').toStdString();
  }
}

// An arrow on a closed popup changes its choice: a reader finds the new choice as the popup's
// value, its text and its list's selected row. On the record form the storage popup also says
// the value it acts on: Down from Blob to Null empties it, heard, and Up brings it back before
// anything is saved.
TEST_F(SQLKeys, APopupChangedByAnArrowTellsItsNewChoice) {
  mFile = SQLTestSupport::MakeDatabase(
      QStringLiteral("CREATE TABLE Pics(id INTEGER PRIMARY KEY, pic BLOB); INSERT INTO Pics VALUES (1, X'0102');"),
      QStringLiteral("pics.sqlite"));
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  auto heard = [](QComboBox* popup) {
    const QString shown = popup->currentText();
    return QStringList{QStringLiteral("value: ") + shown, QStringLiteral("text: ") + shown,
                       QStringLiteral("selected: ") + shown};
  };
  PopupMenuBRV* filter = window->popFilterColumn();
  filter->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return filter->hasFocus(); }, 2000));
  const QString before = filter->currentText();
  QTest::keyClick(filter, Qt::Key_Down);
  ASSERT_NE(filter->currentText(), before);
  EXPECT_EQ(AccessibleWalk::ChoiceAsHeard(filter), heard(filter));
  filter->setCurrentIndex(0);
  ASSERT_TRUE(Settle(window));

  window->MenuCommand(QStringLiteral("edit-record"))->trigger();
  ASSERT_TRUE(Settle(window));
  wndSQLQuery* form = window->RecordForm();
  ASSERT_TRUE(form);
  form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  DesktopTableBRV* fields = form->lstRecordFields();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == fields; }, 5000));
  QTest::qWait(5);  // the Storage Type popups are placed
  QComboBox* storage = nullptr;
  QStringList popups;
  for (QComboBox* popup : form->findChildren<QComboBox*>()) {
    popups << popup->accessibleName();
    if (popup->accessibleName() == QLatin1String("Storage of pic")) storage = popup;
  }
  ASSERT_TRUE(storage) << popups.join(", ").toStdString();
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(storage);
  ASSERT_TRUE(node);
  storage->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return storage->hasFocus(); }, 2000));
  QTest::qWait(5);
  const int row = 1;
  ASSERT_EQ(fields->CellTextAt(row, 2), QStringLiteral("0102"));
  const struct {
    Qt::Key key;
    const char* choice;
    const char* value;
    const char* description;
  } steps[] = {{Qt::Key_Down, "Null", "", "No value"}, {Qt::Key_Up, "Blob", "0102", "Value: 0102"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.choice);
    QTest::keyClick(storage, step.key);
    QTest::qWait(5);
    EXPECT_EQ(storage->currentText(), QString::fromLatin1(step.choice));
    EXPECT_EQ(AccessibleWalk::ChoiceAsHeard(storage), heard(storage));
    EXPECT_EQ(fields->CellTextAt(row, 1), QString::fromLatin1(step.choice));
    EXPECT_EQ(fields->CellTextAt(row, 2), QString::fromLatin1(step.value));
    EXPECT_EQ(node->text(QAccessible::Description), QString::fromLatin1(step.description));
  }
  EXPECT_FALSE(form->HasRecordChanges()) << "back on Blob the record is as it was";
  window->CloseRecordForm();
  ASSERT_TRUE(Settle(window));
}

// The keys start in the table list once the database is shown, and each box the window opens
// hands them back, after Escape, to the control that opened it: the list the menu item was
// chosen in, or the toolbar button pressed by its key. Boxes here are the real ones.
TEST_F(SQLKeys, TheKeysStartInTheTablesAndComeBackFromEachBox) {
  AccessibleEvents opening(AccessibleEvents::Framework);
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  EXPECT_TRUE(window->lstTables()->hasFocus())
      << (window->focusWidget() ? AccessibleWalk::Names({window->focusWidget()}).join(' ').toStdString()
                                : std::string("none"));
  // Told once, on the selected table, and nothing else before it.
  EXPECT_EQ(opening.Of(QAccessible::Focus), QStringList{QStringLiteral("Focus Cell \"Alpha\"")});
  ASSERT_EQ(window->lstTables()->SelectedRowIndex(), 0);
  ASSERT_TRUE(window->lstRecords()->isEnabled());

  wndSQLQuery::TestDriver = nullptr;
  window->ColumnPrompt = nullptr;
  const auto tool = [&](const char* name) -> QWidget* {
    for (QToolButton* button : window->findChildren<QToolButton*>())
      if (button->text() == QLatin1String(name) || button->toolTip() == QLatin1String(name)) return button;
    return nullptr;
  };
  const struct {
    const char* name;
    QWidget* opener;
    const char* command;  // chosen from the menu; none: the opener pressed by Space
  } boxes[] = {
      {"Query… from the tables", window->lstTables(), "query"},
      {"Specification… from the record", window->lstRecords(), "specification"},
      {"New Column… from the structure", window->lstStructure(), "add-column"},
      {"Query button", tool("Query"), nullptr},
      {"Specification button", tool("Specification"), nullptr},
  };
  for (const auto& box : boxes) {
    SCOPED_TRACE(box.name);
    ASSERT_TRUE(box.opener);
    box.opener->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.opener->hasFocus(); }, 2000));
    bool shown = false;
    WhenModal<QWidget>([&](QWidget* modal) {
      shown = true;
      QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, Qt::Key_Escape);
    });
    if (box.command) {
      ASSERT_TRUE(window->MenuCommand(QLatin1String(box.command))->isEnabled());
      window->MenuCommand(QLatin1String(box.command))->trigger();
    } else {
      QTest::keyClick(box.opener, Qt::Key_Space);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown && !QApplication::activeModalWidget(); }, 5000));
    ASSERT_TRUE(Settle(window));
    // Offscreen no desktop hands the activation back to the window once the box has gone.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), box.opener)
        << (QApplication::focusWidget() ? AccessibleWalk::Names({QApplication::focusWidget()}).join(' ').toStdString()
                                        : std::string("none"));
  }
}

// A filter's outcome is told on the filter control the keys are on, once per read, and a control
// the keys have left keeps no outcome it was told.
TEST_F(SQLKeys, AFiltersOutcomeIsToldWhereTheKeysAre) {
  wndSQLDatabase* window = Open();
  ASSERT_TRUE(window);
  ASSERT_TRUE(Settle(window));
  TextFieldUndo* search = window->txtTableSearch();
  QWidget* matchCase = window->findChild<QWidget*>(QStringLiteral("chkFilterCase"));
  ASSERT_TRUE(matchCase);
  const auto described = [](QWidget* control) {
    return QAccessible::queryAccessibleInterface(control)->text(QAccessible::Description);
  };
  const auto toldOn = [](const AccessibleEvents& events, QWidget* control) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    const QString line = AccessibleEvents::Name(QAccessible::DescriptionChanged) + QStringLiteral(" ") +
                         QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role())) +
                         QStringLiteral(" \"") + node->text(QAccessible::Name) + QLatin1Char('"');
    return events.lines.count(line);
  };
  const struct {
    const char* name;
    QWidget* control;
    std::function<void()> change;
    const char* expected;
  } steps[] = {
      {"typed b", search, [&] { QTest::keyClicks(search, QStringLiteral("b")); }, "Record 1 of 1 matching (3 total)"},
      {"typed z", search, [&] { QTest::keyClicks(search, QStringLiteral("z")); }, "No matches"},
      {"erased z", search, [&] { QTest::keyClick(search, Qt::Key_Backspace); }, "Record 1 of 1 matching (3 total)"},
      {"Match case", matchCase, [&] { QTest::keyClick(matchCase, Qt::Key_Space); }, "Record 1 of 1 matching (3 total)"},
      {"Escape empties the filter", search, [&] { QTest::keyClick(search, Qt::Key_Escape); }, "Record 1 of 3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.control->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return step.control->hasFocus(); }, 2000));
    AccessibleEvents events;
    step.change();
    ASSERT_TRUE(Settle(window));
    EXPECT_TRUE(step.control->hasFocus());
    EXPECT_EQ(window->lblFilterStatus()->text(), QLatin1String(step.expected));
    EXPECT_EQ(described(step.control), QLatin1String(step.expected));
    EXPECT_EQ(toldOn(events, step.control), 1) << events.lines.join(QLatin1Char('\n')).toStdString();
  }
  // Out of the keys the field reads its own hint again, not an outcome that may be gone.
  window->lstTables()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->lstTables()->hasFocus(); }, 2000));
  EXPECT_EQ(described(search), search->toolTip());
  EXPECT_EQ(described(matchCase), matchCase->toolTip());
}
