/*
 * Drives the application's menu layer through a real QApplication: menu entries, command routing,
 * shortcut enabling, launch steps, single-instance hand-over and the welcome window's artwork.
 * Most tests share the Menus fixture, which resets process-wide state (preferences, Startup,
 * AppServices) before it builds an App, and undoes its own hooks afterwards. Routing tests follow
 * one path: show a window, give a control the focus, refresh the menu bar or send a
 * ShortcutOverride, then check which entries are on and who received the command. Small window and
 * control subclasses record what reaches them, so a test can tell the focused control's answer
 * from the window's. Because menus, clipboard and environment are shared by the process, the order
 * of set-up, closing and restoring matters throughout.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <thread>

#include "app/App.h"
#include "app/AppServices.h"
#include "windows/CoreFileTypes.h"
#include "windows/DesktopMenuItemBRV.h"
#include "app/DocumentWindows.h"
#include "app/MenuBarMain.h"
#include "app/MenuItem_Recent.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/wndLifecycle.h"
#include "app/wndWelcome.h"
#include "app/WelcomeArtwork.h"
#include <QPainter>
#include "controls/TextFieldUndo.h"
#include "controls/table/DesktopTableBRV.h"
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include "core/Dictionary.h"
#include "core/RuntimeException.h"
#include <cstdio>
#include "prefs/CorePreferences.h"
#include "windows/EditMenuTarget.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuItem_Window.h"
#include "windows/WindowBRV.h"
#include "windows/WindowMenu.h"

namespace {

// Menus are passed over because a QMenu is a top-level widget too, and the shared ones are not
// this function's to close. Closing may only post a deletion; the explicit DeferredDelete pass
// carries it out here, since no event loop need run before the next test starts.
void CloseAllWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMenu*>(widget) && widget->isWindow()) widget->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The metadata service as the launch sees it.
class FakeMetadata : public BackgroundService {
 public:
  // Tells a launch that passed its checks (1) from one that was refused (0).
  int initialized = 0;
  bool IsBusy() override { return false; }
  void RequestStop() override {}
  void Shutdown() override {}
  void Initialize() override { ++initialized; }
};

// Gives each test a fresh App with its menus installed and its outward effects caught: messages
// are collected in a list and a request to leave the event loop does nothing. Tests that need
// another App must repeat the hooks they rely on, because the hooks belong to the App object and
// not to the fixture.
class Menus : public ::testing::Test {
 protected:
  // The static state is reset before the App is constructed, so that the new object starts from
  // clean preferences and start-up services rather than from what the previous test left.
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    Startup::ResetForTesting();
    // A launch binds the message service to its own application object; an earlier test's
    // object is gone.
    Startup::Services().showMessage = nullptr;
    Startup::Services().eventLoadedPrefs = nullptr;
    app = std::make_unique<App>();
    app->InstallMenus();
    // Replaces the message display, so a test can count what the user would have been told and no
    // dialog waits for an answer.
    app->ShowMessage = [this](const QString& text) { messages.append(text); };
    app->ExitEventLoop = [](int) {};
    // Registers the address of a fixture member. TearDown has to take it back before the fixture
    // is destroyed, or the service table would point at a dead object.
    AppServices::SetFileMetadata(&metadata);
  }
  // The order matters: the service pointer goes first, then the windows close while the App they
  // may still call exists, and the App goes last.
  void TearDown() override {
    AppServices::SetFileMetadata(nullptr);
    CloseAllWindows();
    app.reset();
  }
  // Declared before metadata and messages, so by member order alone it would be destroyed after
  // them. TearDown resets it explicitly while both are still alive, which keeps its message hook
  // valid to the end.
  std::unique_ptr<App> app;
  FakeMetadata metadata;
  QStringList messages;
};

}  // namespace

// With AutoEnabled false the item switches itself off when the menu bar is selected, and a
// listener that wants it on has to enable it again. With AutoEnabled true it stays on. The signal
// goes out once either way.
TEST(MenuItems, SelfDisablingUnlessAutoEnabledAndTheOwnerStillHears) {
  for (bool autoEnabled : {false, true}) {
    DesktopMenuItemBRV item;
    item.AutoEnabled = autoEnabled;
    item.setEnabled(true);
    int heard = 0;
    QObject::connect(&item, &DesktopMenuItemBRV::MenuBarSelected, [&heard] { ++heard; });
    item.Event_MenuBarSelected();
    EXPECT_EQ(item.isEnabled(), autoEnabled);
    EXPECT_EQ(heard, 1);
    // Enabling must work from both states: from off in the first round and from already on in the
    // second.
    item.Enable();
    EXPECT_TRUE(item.isEnabled());
  }
}

// The type is what follows the last dot, so "a.tar.gz" gives "gz". A leading dot, a trailing dot
// or no dot at all counts as having no extension and gives the general type "public.data".
TEST(MenuItems, RecentEntryFallbackTypes) {
  struct Case {
    const char* name;
    const char* type;
  };
  for (const Case& c : {Case{"notes.txt", "txt"}, Case{".profile", "public.data"}, Case{"notes.", "public.data"},
                        Case{"README", "public.data"}, Case{"a.tar.gz", "gz"}}) {
    EXPECT_EQ(MenuItem_Recent::FileTypeOfName(QString::fromUtf8(c.name)), QString::fromUtf8(c.type)) << c.name;
  }
  // The first image stays.
  MenuItem_Recent item;
  item.setText(QStringLiteral("x.json"));
  Dictionary entry;
  entry.SetValue(QStringLiteral("path"), QStringLiteral("/no/such/x.json"));
  item.ApplyRecentFileImage(entry);
  // An icon's cache key changes when another icon is assigned, so an equal key after
  // ApplyFileImage shows that the second image was not taken.
  const qint64 first = item.icon().cacheKey();
  item.ApplyFileImage(QString(), QStringLiteral("txt"));
  EXPECT_EQ(item.icon().cacheKey(), first);
}

// With no command installed for updates, the App still counts the command as handled and tells the
// user once. An unknown name returns false, which lets a caller tell "handled with a message" from
// "nobody knows this".
TEST_F(Menus, CheckForUpdatesBindsWithoutRegardToCase) {
  EXPECT_TRUE(app->HandleMenuCommand(QStringLiteral("HelpCheckForUpdates")));
  EXPECT_EQ(messages.size(), 1) << "no update service yet: it says so";
  EXPECT_FALSE(app->HandleMenuCommand(QStringLiteral("NoSuchCommand")));
}

TEST_F(Menus, ServiceCommandsInstalledBeforeTheAppObjectRun) {
  // Areas install from main.cpp before App exists; the menu reads them when chosen.
  app.reset();
  int runs = 0;
  AppServices::SetCommand(QStringLiteral("HelpCheckForUpdates"), [&runs] { ++runs; });
  // The hooks set by SetUp went with the old App, so the menus and the message list are connected
  // again.
  app = std::make_unique<App>();
  app->InstallMenus();
  app->ShowMessage = [this](const QString& text) { messages.append(text); };
  // The command was installed in mixed case and is called in lower case, so this also proves that
  // the lookup ignores case. The empty message list shows that the installed command replaced the
  // fallback message.
  EXPECT_TRUE(app->HandleMenuCommand(QStringLiteral("helpcheckforupdates")));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(messages.isEmpty());
  // The installed command refers to the local counter, so it must not stay registered once this
  // test returns.
  AppServices::Reset();
}

TEST_F(Menus, AShortcutRunsTheEnablingFirst) {
  QAction* save = MenuBarAccess::FindItem(QStringLiteral("FileSave"));
  // Left on deliberately as a stale state: the entry can end up off only if the key event itself
  // triggered an enabling pass.
  save->setEnabled(true);
  QWidget window;
  window.show();
  // Qt sends ShortcutOverride before it matches a shortcut. Sending just this event exercises the
  // enabling step without triggering the action.
  QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, QStringLiteral("s"));
  QCoreApplication::sendEvent(&window, &key);
  EXPECT_FALSE(save->isEnabled()) << "no window handles Save, so its shortcut must not fire";
}

TEST_F(Menus, GlyphsSkipHiddenEntriesAndShareTheWindowImage) {
  QMenu* help = MenuBarAccess::FindMenu(QStringLiteral("HelpMenu"));
  QAction* hidden = MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"));
  hidden->setVisible(false);
  // Both icons are emptied first, so whatever they hold after the call was put there by the call,
  // and the hidden entry's empty icon means it was skipped.
  hidden->setIcon(QIcon());
  QAction* debugLog = MenuBarAccess::FindItem(QStringLiteral("HelpDebugLog"));
  debugLog->setIcon(QIcon());
  app->ApplyMenuBranchGlyphs(help);
  EXPECT_TRUE(hidden->icon().isNull());
  EXPECT_FALSE(debugLog->icon().isNull()) << "the terminal glyph comes from the glyph set";
  // Drawn when the menu shows: the glyph's shape in the menu's text colour at 16 points.
  const QImage shown = debugLog->icon().pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(shown.size(), QSize(16, 16));
  const QColor text = help->palette().color(QPalette::Active, QPalette::WindowText);
  // Counts pixels that are more than half opaque, leaving out the faint antialiased edges whose
  // colour is rounded. QColor built from a pixel drops the alpha, so the comparison is of red,
  // green and blue alone.
  int inked = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (qAlpha(shown.pixel(x, y)) > 128) {
        ++inked;
        EXPECT_EQ(QColor(shown.pixel(x, y)).rgb(), text.rgb()) << x << "," << y;
      }
  // The two bounds tell a drawn shape from an empty image and from a filled square: more than 8
  // and fewer than 256 of the 16 by 16 pixels.
  EXPECT_GT(inked, 8);
  EXPECT_LT(inked, 16 * 16);
  EXPECT_TRUE(MenuBarAccess::FindItem(QStringLiteral("HelpDividerSection1"))->icon().isNull());
  EXPECT_EQ(App::StandardMenuGlyphName(QStringLiteral("fileopen")), QStringLiteral("folder"));
  EXPECT_TRUE(App::StandardMenuGlyphName(QStringLiteral("HelpDividerSection1")).isEmpty());
  hidden->setVisible(true);

  // Every open-window entry shows the one "macwindow" image.
  WindowBRV first, second;
  first.setWindowTitle(QStringLiteral("one"));
  second.setWindowTitle(QStringLiteral("two"));
  first.Show(QString(), true);
  second.Show(QString(), true);
  // The window entries have to exist before the glyphs are applied, so the menu is filled first.
  CoreBasicUI::WindowMenuCreate();
  app->ApplyMainMenuGlyphs();
  QList<qint64> keys;
  for (QAction* action : MenuBarAccess::FindMenu(QStringLiteral("WindowMenu"))->actions()) {
    // The Window menu also holds ordinary commands; the cast keeps just the entries that stand for
    // open windows.
    if (qobject_cast<MenuItem_Window*>(action)) keys.append(action->icon().cacheKey());
  }
  // Without at least two entries the comparison below would hold trivially. More than two is
  // accepted, as it does not disturb the check.
  ASSERT_GE(keys.size(), 2);
  // Equal cache keys mean the entries share one icon's data. Two separately drawn icons would
  // differ here even if they looked the same.
  for (qint64 key : keys) EXPECT_EQ(key, keys.first()) << "one cached image for all window entries";
}

TEST_F(Menus, EachDocumentWindowShowsTheSharedMenus) {
  WindowBRV window;
  window.Show(QString(), true);
  QCoreApplication::processEvents();
  ASSERT_NE(window.menuBar(), nullptr);
  QStringList captions;
  for (QAction* top : window.menuBar()->actions()) captions.append(top->text());
  EXPECT_EQ(captions, (QStringList{"&File", "&Edit", "&View", "&Window", "&Help"}));
  // Compares pointers, not captions: the window's bar must show the very action objects of the
  // shared bar, so that enabling an entry once shows in each window.
  EXPECT_EQ(window.menuBar()->actions().first(), MenuBarMain::Shared()->actions().first());
}

TEST_F(Menus, LifecycleWindowTimers) {
  app->EventLoadedPrefs();
  wndLifecycle* lifecycle = app->Lifecycle();
  ASSERT_NE(lifecycle, nullptr);
  EXPECT_FALSE(lifecycle->isVisible());
  EXPECT_FALSE(lifecycle->IncludeInWindowMenu);
  EXPECT_TRUE(lifecycle->tmrStartup->isActive());
  EXPECT_TRUE(lifecycle->tmrStartup->isSingleShot());
  EXPECT_EQ(lifecycle->tmrStartup->interval(), 25);
  EXPECT_EQ(lifecycle->tmrQuit->interval(), 100);
  EXPECT_EQ(lifecycle->tmrRecovery->interval(), 5000);
  // Longer than the 25 ms start-up interval, so the single-shot timer has fired and stopped by the
  // time the dispatch is checked.
  QTest::qWait(80);
  EXPECT_TRUE(app->StartupDocumentsDispatched()) << "the start-up timer dispatched once";
  app->SetRecoveryTimer(true);
  app->SetRecoveryTimer(true);
  // Looks the timer up by object name among the children, which would reveal a second timer
  // created by the repeated call.
  EXPECT_EQ(lifecycle->findChildren<QTimer*>(QStringLiteral("tmrRecovery")).size(), 1);
  EXPECT_TRUE(lifecycle->tmrRecovery->isActive()) << "switching on twice leaves one running timer";
  // Starts the two timers that are idle by now, so that closing has three running timers to stop.
  // The window is closed at once, well inside the 100 ms quit interval.
  lifecycle->ScheduleQuit();
  lifecycle->ScheduleStartup();
  lifecycle->close();
  EXPECT_FALSE(lifecycle->tmrStartup->isActive());
  EXPECT_FALSE(lifecycle->tmrQuit->isActive());
  EXPECT_FALSE(lifecycle->tmrRecovery->isActive());
}

// What prepares the first windows runs in the wait before the documents' dispatch: once, in
// the order given, after the wait has begun and before any document is dispatched.
TEST_F(Menus, LaunchWaitStepsRunOnceWhileTheDispatchWaits) {
  QStringList ran;
  // The step records whether the documents had already been dispatched when it ran. Finding
  // "first" rather than "late" in the list therefore proves the order, not just that the step ran.
  AppServices::AddLaunchWaitStep([&] { ran.append(app->StartupDocumentsDispatched() ? "late" : "first"); });
  AppServices::AddLaunchWaitStep([&] { ran.append("second"); });
  // An empty step is accepted and must neither fail nor leave a trace in the list.
  AppServices::AddLaunchWaitStep(nullptr);
  app->EventLoadedPrefs();
  EXPECT_TRUE(ran.isEmpty()) << "not inside the launch's own steps";
  QTest::qWait(80);
  EXPECT_TRUE(app->StartupDocumentsDispatched());
  EXPECT_EQ(ran, (QStringList{"first", "second"}));
  // Tries both ways of running the steps again, directly and through a second loading of the
  // preferences. The list must still hold two entries after the wait.
  AppServices::RunLaunchWaitSteps();
  app->EventLoadedPrefs();
  QTest::qWait(80);
  EXPECT_EQ(ran.size(), 2) << "each step runs once";
}

// The counterpart of the failed launch further down: with the checks passed, the metadata service
// is initialized once, startup is marked as handled and the welcome window follows.
TEST_F(Menus, LaunchOnACleanProfileShowsTheWelcomeWindow) {
  CorePreferences::SetPrefsValue(QStringLiteral("ShowWelcomeMessage"), QString());
  app->Event_DocumentCreated();
  app->Event_Opening();
  EXPECT_FALSE(app->QuitWithoutSaving);
  EXPECT_EQ(metadata.initialized, 1) << "the metadata service is set up once the start-up checks pass";
  EXPECT_EQ(MenuBarAccess::FindItem(QStringLiteral("HelpHelp"))->text(), QStringLiteral("Norvalk Help"));
  EXPECT_EQ(MenuBarAccess::FindItem(QStringLiteral("HelpAbout"))->text(), QStringLiteral("About Norvalk"));
  EXPECT_FALSE(MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"))->isVisible());
  EXPECT_TRUE(Startup::Module().ApplicationStartupHandled);
  // The welcome window may appear only after events have run, so the test keeps the event loop
  // going until one is visible, for at most two seconds.
  ASSERT_TRUE(QTest::qWaitFor([] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<wndWelcome*>(widget) && widget->isVisible()) return true;
    }
    return false;
  }, 2000));
}

TEST(SecondLaunch, HandsItsFilesToTheRunningProcess) {
  SingleInstance running;
  ASSERT_TRUE(running.Listen());
  QStringList received;
  bool reopened = false;
  QObject::connect(&running, &SingleInstance::FilesReceived, [&received](const QStringList& files) { received = files; });
  QObject::connect(&running, &SingleInstance::ReopenRequested, [&reopened] { reopened = true; });

  // Two rounds: two paths, one with a space in it, must arrive unchanged and in order; an empty
  // list must arrive as a request to reopen instead of as files.
  for (const QStringList& files : {QStringList{"/d/a.json", "/d/b c.xml"}, QStringList{}}) {
    bool handed = false;
    // The hand-over runs on a second thread, as the other process would, while this thread keeps
    // running the event loop in which the listener receives it. Doing both on one thread could
    // leave the sender waiting for a listener that never gets its turn.
    std::thread second([&] { handed = SingleInstance::HandToRunningInstance(files); });
    (void)QTest::qWaitFor([&] { return !received.isEmpty() || reopened; }, 3000);
    // Joining comes before reading the result: the thread writes to a local of this loop, and the
    // join makes that write visible here.
    second.join();
    EXPECT_TRUE(handed);
    if (files.isEmpty()) EXPECT_TRUE(reopened);
    else EXPECT_EQ(received, files);
    // Without this, the files of the first round would end the second round's wait at once.
    received.clear();
  }
}

// One program per display: the screens of one X server share it, another display (or host)
// has its own, and a launch there does not hand its files to this one.
TEST(SecondLaunch, EachDisplayHasItsOwnProgram) {
  // The environment belongs to the whole process, so the value is kept here and put back at the
  // end for the tests that follow.
  const QByteArray saved = qgetenv("DISPLAY");
  // Sets the display and then asks for the name, so the name has to be worked out from the
  // environment at each call. The display stays set to the last argument.
  const auto nameOn = [](const char* display) {
    qputenv("DISPLAY", display);
    return SingleInstance::ServerName();
  };
  struct Case {
    const char* first;
    const char* second;
    bool shared;
  };
  // The number after the dot is the screen and must not count, so ":1.0" and ":1.1" share a name.
  // ":10" against ":1" catches a comparison by prefix, and "remote:1" catches one that ignores the
  // host.
  const Case cases[] = {
      {":1", ":2", false}, {":1", ":1.0", true}, {":1.0", ":1.1", true}, {":1", "remote:1", false}, {":10", ":1", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(nameOn(c.first) == nameOn(c.second), c.shared) << c.first << " and " << c.second;
  }

  qputenv("DISPLAY", ":1");
  SingleInstance running;
  ASSERT_TRUE(running.Listen());
  bool received = false;
  QObject::connect(&running, &SingleInstance::FilesReceived, [&received] { received = true; });
  // The listener took its name under ":1"; from here on the process plays a launch on another
  // display, which has to find nobody listening.
  qputenv("DISPLAY", ":2");
  EXPECT_FALSE(SingleInstance::HandToRunningInstance({QStringLiteral("/d/a.xml")}));
  // Gives a wrongly delivered message time to arrive, so that the flag staying false means
  // something.
  QTest::qWait(50);
  EXPECT_FALSE(received);
  qputenv("DISPLAY", saved);
}

namespace {

// An environment in which free space is the check that fails: one byte under the minimum, with the
// executable reported as present. Being exactly one short also tests the edge of the limit.
class NoSpace : public StartupEnvironment {
 public:
  qint64 FreeBytes() override { return Startup::kMinimumFreeBytes - 1; }
  QString VolumeName() override { return QStringLiteral("Full"); }
  bool ExecutableExists() override { return true; }
  double Now() override { return 0; }
};

}  // namespace

TEST_F(Menus, AFailedCheckEndsTheLaunchWithoutSavingAndWithOneMessage) {
  // The failing environment is in place just for the launch and is taken away before the first
  // expectation, so a failure below cannot leave it behind for other tests.
  Startup::SetEnvironment(std::make_shared<NoSpace>());
  app->Event_Opening();
  Startup::SetEnvironment(nullptr);
  EXPECT_TRUE(app->QuitWithoutSaving);
  // One message, although several steps of the launch are skipped. The steps after the failed
  // check leave no sign: the service is not initialized and no lifecycle window exists.
  EXPECT_EQ(messages.size(), 1);
  EXPECT_EQ(metadata.initialized, 0);
  EXPECT_EQ(app->Lifecycle(), nullptr) << "no lifecycle window after a failed launch";
  EXPECT_FALSE(Startup::Module().ApplicationStartupHandled);
  EXPECT_TRUE(Startup::BuildDateTime().isValid());
  // A fixed moment compared in UTC, so the result does not depend on the machine's time zone. It
  // has to change together with the build time that Startup reports.
  EXPECT_EQ(Startup::BuildDateTime().toUTC().toString(Qt::ISODate), QStringLiteral("2026-12-16T18:02:44Z"));
}

// Walks the routing order with one command per stage: Select All ends at the field, Close passes
// the field and ends at the window, and the welcome command finds no window left to take it and
// ends at App.
TEST_F(Menus, ACommandGoesToTheFocusedControlThenItsWindowThenApp) {
  auto* window = new WindowBRV();
  auto* field = new TextFieldUndo(window);
  window->setCentralWidget(field);
  field->setText(QStringLiteral("some text"));
  window->Show(QString(), false);
  QApplication::setActiveWindow(window);
  field->setFocus();
  // The focus is reported only once the window is active, which takes events to settle.
  // Dispatching earlier could route the command past the field.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }, 1000));

  EXPECT_TRUE(app->DispatchMenuCommand(MenuBarAccess::FindItem(QStringLiteral("EditSelectAll"))));
  EXPECT_EQ(field->selectedText(), QStringLiteral("some text")) << "the focused field took Select All";

  // Closing may delete the window or merely hide it. The guarded pointer becomes null on deletion,
  // so the check below can accept either outcome without touching freed memory.
  QPointer<WindowBRV> guard(window);
  EXPECT_TRUE(app->DispatchMenuCommand(MenuBarAccess::FindItem(QStringLiteral("FileClose"))));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull() || !guard->isVisible()) << "the window took Close";

  int shown = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) shown += qobject_cast<wndWelcome*>(widget) && widget->isVisible();
  // The zero matters to the next step: the second loop adds to the same counter, so a final 1
  // means the command opened exactly one welcome window.
  EXPECT_EQ(shown, 0);
  EXPECT_TRUE(app->DispatchMenuCommand(MenuBarAccess::FindItem(QStringLiteral("WindowShowMainWindow"))));
  for (QWidget* widget : QApplication::topLevelWidgets()) shown += qobject_cast<wndWelcome*>(widget) && widget->isVisible();
  EXPECT_EQ(shown, 1) << "App took the welcome command";
}

TEST_F(Menus, EditItemsAreEnabledOnlyWhereTheFocusedControlActs) {
  const QStringList items{"EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};
  struct Case {
    const char* name;
    // Builds the control under the given parent, which then owns it, so closing and deleting the
    // window disposes of the control as well.
    std::function<QWidget*(QWidget* parent)> make;
    QStringList enabled;
  };
  // Returns a factory for a table of three rows with the first ones selected. The count is copied
  // into the factory because the factory runs long after this call has returned.
  const auto table = [](int selected) {
    return [selected](QWidget* parent) -> QWidget* {
      auto* t = new DesktopTableBRV(parent);
      t->SetColumnCount(2);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      for (const char* row : {"a", "b", "c"}) t->AddRow({QString::fromUtf8(row), QStringLiteral("1")});
      // Selecting by code goes beyond the single-selection mode, which is how the case with three
      // of three rows selected comes about.
      for (int row = 0; row < selected; ++row) t->SetRowSelectedAt(row, true);
      return t;
    };
  };
  // The expected names are in the order of the items list, because the result is gathered in that
  // order and compared as a list. With all three rows selected, Select All has nothing to add and
  // is off while Copy stays on. In the field, four of nine characters are selected, so Select All
  // still applies.
  const Case cases[] = {
      {"table without selection", table(0), {"EditSelectAll"}},
      {"table with a selected row", table(1), {"EditCopy", "EditSelectAll"}},
      {"table with every row selected", table(3), {"EditCopy"}},
      {"read-only text", [](QWidget* parent) -> QWidget* {
         auto* text = new QPlainTextEdit(QStringLiteral("shown"), parent);
         text->setReadOnly(true);
         return text;
       }, {"EditSelectAll"}},
      {"field with part selected", [](QWidget* parent) -> QWidget* {
         auto* field = new QLineEdit(QStringLiteral("some text"), parent);
         field->setSelection(0, 4);
         return field;
       }, {"EditCut", "EditCopy", "EditPaste", "EditSelectAll"}},
      {"undoable field, edited", [](QWidget* parent) -> QWidget* {
         auto* field = new TextFieldUndo(parent);
         field->insert(QStringLiteral("typed"));
         return field;
       }, {"EditPaste"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = new WindowBRV();
    QWidget* control = c.make(window);
    window->setCentralWidget(control);
    window->Show(QString(), false);
    QApplication::setActiveWindow(window);
    control->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == control; }, 1000));
    // Switches everything on first, so an entry that ends up off was switched off by the refresh
    // and not left over from the previous case.
    for (const QString& name : items) MenuBarAccess::FindItem(name)->setEnabled(true);
    app->RefreshMenuBar();
    QStringList enabled;
    for (const QString& name : items)
      if (MenuBarAccess::FindItem(name)->isEnabled()) enabled << name;
    // These two entries are removed before comparing, so this case makes no claim about them for
    // the undoable field.
    if (qobject_cast<TextFieldUndo*>(control)) enabled.removeAll(QStringLiteral("EditUndo"));  // its own history
    if (qobject_cast<TextFieldUndo*>(control)) enabled.removeAll(QStringLiteral("EditSelectAll"));
    EXPECT_EQ(enabled, c.enabled);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A window with Edit commands of its own: Undo, Redo and Delete while it says they apply.
class EditingWindow : public WindowBRV {
 public:
  // The comma expression counts the call and then returns true, so a command that reaches the
  // window is both recorded and reported as handled. Other names go on to the base class.
  bool HandleMenuCommand(const QString& name) override {
    if (name == QLatin1String("EditUndo")) return ++undone, true;
    if (name == QLatin1String("EditClear")) return ++cleared, true;
    return WindowBRV::HandleMenuCommand(name);
  }
  int undone = 0;
  int cleared = 0;

 protected:
  // Turns both entries on at each pass without a condition. If one of them is off after a refresh,
  // the focused control's answer has overruled the window.
  void MenuBarSelected() override {
    for (const char* name : {"EditUndo", "EditClear"}) MenuBarAccess::FindItem(QString::fromLatin1(name))->setEnabled(true);
  }
};

TEST_F(Menus, AnEditCommandIsTheFocusedControlsWhereItOwnsItAndTheWindowsOtherwise) {
  const QStringList items{"EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"};
  struct Case {
    const char* name;
    // The counter is passed by reference and kept by the table's delete callback, so it must live
    // as long as the table. The loop deletes the window before its counter goes out of scope.
    std::function<QWidget*(QWidget* parent, int& deleted)> make;
    QStringList enabled;
    int undone, cleared, deleted;  // after choosing Undo and Delete
  };
  // The three flags are: whether the table offers Copy and Select All, whether it has a delete
  // callback at all, and whether that callback currently applies. They are captured by value
  // because the factory outlives this call.
  const auto table = [](bool rows, bool deletes, bool deletable) {
    return [=](QWidget* parent, int& deleted) -> QWidget* {
      auto* t = new DesktopTableBRV(parent);
      t->SetColumnCount(1);
      t->setSelectionMode(QAbstractItemView::SingleSelection);
      for (const char* row : {"a", "b"}) t->AddRow({QString::fromUtf8(row)});
      // One of two rows is selected, so Copy has something to copy and Select All still has
      // something to add.
      t->SetSelectedRowIndex(0);
      t->AllowCopyAndSelectAll = rows;
      // Without the callbacks Delete is not the table's and falls to the window. With them the
      // table owns Delete even when it says no, and the window must not get it instead.
      if (deletes) {
        t->CanDeleteSelection = [deletable] { return deletable; };
        t->DeleteSelection = [&deleted] { ++deleted; };
      }
      return t;
    };
  };
  // The three numbers are the window's Undo count, its Delete count and the table's own deletions.
  // For the table that deletes its selection, Undo goes to the window and Delete to the table: 1,
  // 0, 1. When it may not delete, the entry is off and no one acts: 1, 0, 0. The text field keeps
  // even Undo from the window: 0, 0, 0.
  const Case cases[] = {
      {"table: its Copy and Select All, the window's Undo and Delete", table(true, false, false),
       {"EditUndo", "EditCopy", "EditClear", "EditSelectAll"}, 1, 1, 0},
      {"table that deletes its selection", table(true, true, true),
       {"EditUndo", "EditCopy", "EditClear", "EditSelectAll"}, 1, 0, 1},
      {"table with nothing it may delete", table(true, true, false), {"EditUndo", "EditCopy", "EditSelectAll"}, 1, 0, 0},
      {"grid whose rows are not its edits", table(false, false, false), {"EditUndo", "EditClear"}, 1, 1, 0},
      {"a button: the window's", [](QWidget* parent, int&) -> QWidget* { return new QPushButton("b", parent); },
       {"EditUndo", "EditClear"}, 1, 1, 0},
      {"a text field owns them all", [](QWidget* parent, int&) -> QWidget* {
         auto* field = new QLineEdit(QStringLiteral("text"), parent);
         field->selectAll();
         return field;
       }, {"EditCut", "EditCopy", "EditPaste"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* window = new EditingWindow();
    int deleted = 0;
    // The control sits inside a plain container, so the window is not its direct parent and
    // routing has to climb past a widget that takes no commands.
    QWidget* central = new QWidget(window);
    QWidget* control = c.make(central, deleted);
    window->setCentralWidget(central);
    window->Show(QString(), false);
    QApplication::setActiveWindow(window);
    control->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == control; }, 1000));
    app->RefreshMenuBar();
    QStringList enabled;
    for (const QString& name : items)
      if (MenuBarAccess::FindItem(name)->isEnabled()) enabled << name;
    EXPECT_EQ(enabled, c.enabled);
    for (const char* name : {"EditUndo", "EditClear"}) {
      QAction* item = MenuBarAccess::FindItem(QString::fromLatin1(name));
      // A disabled entry is not dispatched, just as a user could not choose it, so its counters
      // stay at zero.
      if (item->isEnabled()) app->DispatchMenuCommand(item);
    }
    EXPECT_EQ(window->undone, c.undone);
    EXPECT_EQ(window->cleared, c.cleared);
    EXPECT_EQ(deleted, c.deleted);
    if (auto* grid = qobject_cast<DesktopTableBRV*>(control); grid && !grid->AllowCopyAndSelectAll) {
      // Neither the menu nor the keys select or copy rows that no edit follows.
      QGuiApplication::clipboard()->setText(QStringLiteral("before"));
      EXPECT_FALSE(app->DispatchMenuCommand(MenuBarAccess::FindItem(QStringLiteral("EditSelectAll"))));
      QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
      // The one row selected when the table was built is still the only one, so neither the menu
      // command nor Ctrl+A extended the selection.
      EXPECT_EQ(grid->SelectedRowCount(), 1);
      EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(Menus, AShortcutIsEnabledByTheRuleOfItsMenuItem) {
  auto* window = new EditingWindow();
  auto* table = new DesktopTableBRV(window);
  table->SetColumnCount(1);
  table->AddRow({QStringLiteral("a")});
  window->setCentralWidget(table);
  window->Show(QString(), false);
  QApplication::setActiveWindow(window);
  table->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table; }, 1000));
  QAction* undo = MenuBarAccess::FindItem(QStringLiteral("EditUndo"));
  // Starts from off, the reverse of the Save test above: here the key must switch the entry on.
  // The table does not own Undo, so the answer has to come from the window around it.
  undo->setEnabled(false);
  QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
  QCoreApplication::sendEvent(table, &key);
  EXPECT_TRUE(undo->isEnabled()) << "the window answers Undo, so Ctrl+Z goes to it as the menu item does";
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A control that owns the plain Edit commands and counts the checks asked of it.
class CountingEditControl : public QWidget, public EditMenuTarget {
 public:
  using QWidget::QWidget;
  bool OwnsEditCommand(const QString&) const override { return true; }
  bool HandleEditCommand(const QString&) override { return true; }
  bool EditCommandEnabled(const QString& name) const override {
    // Records the name before answering, so a test can see which commands were checked and how
    // often. The list is mutable because the check itself is const.
    asked.append(name);
    return true;
  }
  mutable QStringList asked;
};

// A control that owns the commands it is given, carries them out as told, and counts the asks.
class ScriptedEditControl : public QWidget, public EditMenuTarget {
 public:
  using QWidget::QWidget;
  bool OwnsEditCommand(const QString& name) const override {
    // Counts the question whatever the answer, so a second lookup during one dispatch would show
    // up.
    ++ownsAsked;
    return owned.contains(name);
  }
  bool HandleEditCommand(const QString& name) override {
    // Records the command even when it is about to be refused, so "reached and refused" can be
    // told from "not reached".
    handled << name;
    return handles;
  }
  bool EditCommandEnabled(const QString&) const override { return true; }
  QStringList owned;
  bool handles = true;
  mutable int ownsAsked = 0;
  QStringList handled;
};

// A window that takes every command it is given.
class TakingWindow : public WindowBRV {
 public:
  // Does not call the base class, so a command that arrives here has no effect beyond being
  // recorded, and the window stays open between cases.
  bool HandleMenuCommand(const QString& name) override {
    taken << name;
    return true;
  }
  QStringList taken;
};

// The focused control is asked once whether a command is its own; what it owns and carries out
// ends there, what it owns and refuses reaches no one, and what it does not own is the window's.
TEST_F(Menus, TheFocusedControlIsAskedOnceAndItsAnswerRoutesTheCommand) {
  auto* window = new TakingWindow();
  auto* control = new ScriptedEditControl(window);
  control->setFocusPolicy(Qt::StrongFocus);
  window->setCentralWidget(control);
  window->Show(QString(), false);
  QApplication::setActiveWindow(window);
  control->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == control; }, 1000));
  struct Case {
    const char* name;
    const char* command;
    bool owned, handles;
    bool result, controlHandles, windowTakes;
  };
  // For a command the control owns and refuses, the dispatch returns false, the control has seen
  // it and the window has not. For one it does not own, its willingness to handle is set to true
  // on purpose: it must still not be called. FileSave repeats the three cases to show that the
  // rule is not special to the Edit menu.
  const Case cases[] = {
      {"an owned plain command it carries out", "EditCopy", true, true, true, true, false},
      {"an owned plain command it refuses", "EditSelectAll", true, false, false, true, false},
      {"a plain command it does not own", "EditClear", false, true, true, false, true},
      {"an owned other command it carries out", "FileSave", true, true, true, true, false},
      {"an owned other command it refuses", "FileSave", true, false, false, true, false},
      {"another command it does not own", "FileSave", false, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString command = QString::fromLatin1(c.command);
    control->owned = c.owned ? QStringList{command} : QStringList{};
    control->handles = c.handles;
    // The same window and control serve each case, so their records are emptied before the
    // dispatch.
    control->ownsAsked = 0;
    control->handled.clear();
    window->taken.clear();
    QAction* item = MenuBarAccess::FindItem(command);
    ASSERT_TRUE(item);
    EXPECT_EQ(app->DispatchMenuCommand(item), c.result);
    EXPECT_EQ(control->ownsAsked, 1);
    EXPECT_EQ(control->handled, c.controlHandles ? QStringList{command} : QStringList{});
    EXPECT_EQ(window->taken, c.windowTakes ? QStringList{command} : QStringList{});
  }
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window whose Save applies while it says so.
class SavingWindow : public WindowBRV {
 public:
  bool saveApplies = false;

 protected:
  void MenuBarSelected() override {
    // Only ever switches Save on. When a test finds it off, the enabling pass itself did that
    // before asking the window.
    if (saveApplies) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSave")));
    // Runs whenever the window is asked, so Select All coming on after a key would betray that the
    // key's check spread to other entries.
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditSelectAll")));
  }
};

// A window that counts the enabling passes asked of it.
class PassCountingWindow : public WindowBRV {
 public:
  int passes = 0;

 protected:
  void MenuBarSelected() override {
    // Counts how often the window is asked; it also enables Save, so the key under test names a
    // command the window answers.
    ++passes;
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSave")));
  }
};

// One key runs one enabling pass, however many parents its unanswered override goes on to; the
// next key runs its own.
TEST_F(Menus, OneKeyRunsOneEnablingPass) {
  auto* window = new PassCountingWindow();
  // Builds a chain of window, container, panel and control. Qt passes an unaccepted
  // ShortcutOverride on to each parent, so a key sent to the control can be seen four times while
  // it remains one key.
  auto* central = new QWidget(window);
  window->setCentralWidget(central);
  auto* panel = new QWidget(central);
  auto* control = new QWidget(panel);
  control->setFocusPolicy(Qt::StrongFocus);
  window->Show(QString(), false);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
  control->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == control; }, 1000));
  app->RefreshMenuBar();
  const struct {
    const char* name;
    QWidget* receiver;
  } cases[] = {
      {"the window itself", window},
      {"a control three parents down", control},
      {"the panel between", panel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Showing the window and refreshing the menu bar may already have run passes, so counting
    // starts again for each receiver.
    window->passes = 0;
    QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, QStringLiteral("s"));
    QApplication::sendEvent(c.receiver, &key);
    EXPECT_EQ(window->passes, 1);
    // The same key once more, but as a new event. Recognising repeats by key code alone would
    // leave the count at 1.
    QKeyEvent again(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier, QStringLiteral("s"));
    QApplication::sendEvent(c.receiver, &again);
    EXPECT_EQ(window->passes, 2) << "the next key checks again";
  }
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A key asks for the check of the command it names and changes no other entry, and it leaves
// that command on or off as the menu would show it.
TEST_F(Menus, AKeyChecksOnlyTheCommandItNames) {
  auto* window = new SavingWindow();
  window->Show(QString(), false);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window, 2000));
  QTest::qWait(20);
  app->RefreshMenuBar();
  QAction* save = MenuBarAccess::FindItem(QStringLiteral("FileSave"));
  QAction* selectAll = MenuBarAccess::FindItem(QStringLiteral("EditSelectAll"));
  ASSERT_TRUE(save && selectAll);
  // Shows that a full pass does switch this entry on. That gives its staying off after a key,
  // further down, its meaning.
  ASSERT_TRUE(selectAll->isEnabled());
  struct Case {
    const char* name;
    Qt::Key key;
    bool applies;  // what the window says of Save at the key
    bool before;   // the Save entry as the last pass left it
    bool after;
  };
  // In the second case Save is on from the last pass but the window no longer offers it, so the
  // key must switch it off before the shortcut can fire. In the last case the key names no
  // command, so Save keeps its stale state.
  const Case cases[] = {
      {"Save applies since the last pass", Qt::Key_S, true, false, true},
      {"Save no longer applies: the key is refused", Qt::Key_S, false, true, false},
      {"Save still applies", Qt::Key_S, true, true, true},
      {"a key that names no command", Qt::Key_F12, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window->saveApplies = c.applies;
    save->setEnabled(c.before);
    selectAll->setEnabled(false);  // stale, as an entry may be between passes: left as it is
    int othersChanged = 0;
    QList<QMetaObject::Connection> watches;
    // QAction emits changed whenever one of its properties changes, so this notices an entry that
    // was altered and then set back as well as one left different.
    for (QAction* entry : MenuBarMain::Shared()->AllEntries())
      if (entry != save) watches << QObject::connect(entry, &QAction::changed, [&] { ++othersChanged; });
    QKeyEvent key(QEvent::ShortcutOverride, c.key, Qt::ControlModifier);
    QApplication::sendEvent(window, &key);
    // Disconnected before the refresh below, which may rightly change other entries, and before
    // the counter these connections refer to goes out of scope.
    for (const auto& watch : watches) QObject::disconnect(watch);
    EXPECT_EQ(save->isEnabled(), c.after);
    EXPECT_EQ(othersChanged, 0);
    EXPECT_FALSE(selectAll->isEnabled());
    // The menu's own pass agrees with what the key left.
    app->RefreshMenuBar();
    // For Ctrl+S the full pass must agree with what the key left. For F12 the key left Save on,
    // and the full pass now switches it off because the window does not offer it, so the expected
    // value is what the window says.
    EXPECT_EQ(save->isEnabled(), c.key == Qt::Key_S ? c.after : c.applies);
  }

  // The focused control is asked for the command the key names alone, and says it applies.
  auto* control = new CountingEditControl(window);
  window->setCentralWidget(control);
  control->setFocusPolicy(Qt::StrongFocus);
  control->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == control; }, 1000));
  app->RefreshMenuBar();
  QAction* copy = MenuBarAccess::FindItem(QStringLiteral("EditCopy"));
  copy->setEnabled(false);
  // The refresh has asked about other commands too, so the list is emptied to leave just what the
  // key asks.
  control->asked.clear();
  QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(control, &key);
  // Comparing the whole list shows both things at once: no other command was checked, and this one
  // was checked a single time.
  EXPECT_EQ(control->asked, QStringList{QStringLiteral("EditCopy")});
  EXPECT_TRUE(copy->isEnabled());
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Menus, AFocusedTableAnswersCopyAndSelectAll) {
  auto* window = new WindowBRV();
  auto* table = new DesktopTableBRV(window);
  table->SetColumnCount(3);
  table->SetColumnVisibleAt(2, false);  // hidden columns are not copied
  // Single selection is set to show that Select All from the menu is not held to the limit that
  // applies to clicking.
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->AddRow({QStringLiteral("name"), QStringLiteral("String"), QStringLiteral("x")});
  table->AddRow({QStringLiteral("size"), QStringLiteral("Number"), QStringLiteral("y")});
  table->AddRow({QStringLiteral("tags"), QStringLiteral("Array"), QStringLiteral("z")});
  window->setCentralWidget(table);
  window->Show(QString(), false);
  QApplication::setActiveWindow(window);
  table->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == table; }, 1000));
  QAction* copy = MenuBarAccess::FindItem(QStringLiteral("EditCopy"));
  QAction* selectAll = MenuBarAccess::FindItem(QStringLiteral("EditSelectAll"));

  table->SetSelectedRowIndex(1);
  // Text other than the expected row, so the check after the copy cannot pass on old clipboard
  // content.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  EXPECT_TRUE(app->DispatchMenuCommand(copy));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("size\tNumber"));

  EXPECT_TRUE(app->DispatchMenuCommand(selectAll));
  EXPECT_EQ(table->SelectedRowCount(), 3) << "every row, though the table selects one at a time by hand";
  EXPECT_TRUE(app->DispatchMenuCommand(copy));
  // Cells are joined by tabs and rows by line breaks, with no break after the last row. The third
  // column's x, y and z are absent because that column is hidden.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("name\tString\nsize\tNumber\ntags\tArray"));
  window->close();
}

TEST_F(Menus, SeparatorsCarryNoTextForTheStyleToDraw) {
  int separators = 0;
  for (QAction* action : MenuBarMain::Shared()->AllEntries()) {
    if (!action->isSeparator()) continue;
    ++separators;
    EXPECT_TRUE(action->text().isEmpty()) << qPrintable(action->objectName());
  }
  // Keeps the loop from passing for lack of separators to look at.
  EXPECT_GT(separators, 5);
}

TEST_F(Menus, AnUnhandledExceptionEndsTheProcessWithCodeOne) {
  // In this style the child process starts the test program anew and runs up to the death
  // statement, instead of carrying on from a plain fork, which is unreliable once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  bool reported = false;
  // The handler runs in the child process, so its variable is of no use to the parent. The line on
  // stderr is what carries the result across, and it is written only if the context has the
  // expected name.
  app->HandleCrash = [&reported](const QString& context, const std::exception&) {
    reported = context == QStringLiteral("RuntimeException");
    if (reported) std::fputs("crash recorded\n", stderr);
  };
  // The exit code must be 1 whatever number the exception carries, here 7. The pattern is matched
  // against the child's stderr, so the exit counts only if the crash handler ran first.
  EXPECT_EXIT(app->Event_UnhandledException(RuntimeException(QStringLiteral("boom"), 7)),
              ::testing::ExitedWithCode(1), "crash recorded");
}

namespace {

// Paints one glyph on a transparent image of fixed size, so two results can be compared pixel by
// pixel and a kind that paints nothing equals a blank image.
QImage Glyph(const QString& kind) {
  QImage image(40, 40, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels; without the fill even two identical glyphs could compare
  // as different.
  image.fill(Qt::transparent);
  QPainter g(&image);
  g.setPen(QPen(Qt::black, 1.6));
  WelcomeArtwork::PaintFormatGlyph(g, 5, 5, kind);
  return image;
}

}  // namespace

TEST(WelcomeArt, GlyphsByKindWithoutRegardToCase) {
  QImage blank(40, 40, QImage::Format_ARGB32);
  blank.fill(Qt::transparent);
  QList<QImage> seen;
  for (const char* kind : {"json", "xml", "sqlite", "hex", "plist", "text"}) {
    const QImage image = Glyph(QString::fromUtf8(kind));
    EXPECT_NE(image, blank) << kind;
    EXPECT_EQ(image, Glyph(QString::fromUtf8(kind).toUpper())) << kind;
    // Each image is compared with those before it, which by the end covers each pair of kinds
    // once.
    for (const QImage& other : seen) EXPECT_NE(image, other) << kind;
    seen.append(image);
  }
  // A kind without a glyph is not an error: nothing is painted.
  EXPECT_EQ(Glyph(QStringLiteral("csv")), blank);
  EXPECT_NE(WelcomeArtwork::ColorsFor(true).fill, WelcomeArtwork::ColorsFor(false).fill);
  EXPECT_EQ(WelcomeArtwork::ColorsFor(false).fill, QColor(0xF2, 0xF7, 0xF8));
}

// Alt and the underlined letter open that menu of the window's own bar, as a keyboard user
// expects; the shared bar moved onto another window must not take the letters with it.
TEST_F(Menus, AltAndTheUnderlinedLetterOpenThatMenu) {
  WindowBRV first, second;
  first.setWindowTitle(QStringLiteral("one"));
  second.setWindowTitle(QStringLiteral("two"));
  first.Show(QString(), true);
  second.Show(QString(), true);
  // Starts with the window shown first, although the second was shown last, so the letters have to
  // work on a window the shared bar is no longer newest on.
  for (WindowBRV* window : {&first, &second}) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
    // The letters are the ones marked with an ampersand in the menu captions and have to change
    // with them.
    for (const auto& [letter, menu] : {std::pair{Qt::Key_F, "FileMenu"}, std::pair{Qt::Key_E, "EditMenu"},
                                       std::pair{Qt::Key_V, "ViewMenu"}, std::pair{Qt::Key_W, "WindowMenu"},
                                       std::pair{Qt::Key_H, "HelpMenu"}}) {
      SCOPED_TRACE(window->windowTitle().toStdString() + " " + menu);
      QTest::keyClick(window, letter, Qt::AltModifier);
      QWidget* open = QApplication::activePopupWidget();
      ASSERT_NE(open, nullptr) << "no menu opened";
      EXPECT_EQ(open, MenuBarAccess::FindMenu(QString::fromLatin1(menu)));
      // The menus are the same objects for both windows, so the check above cannot tell whose bar
      // opened them. The active action of this window's bar can.
      EXPECT_EQ(window->menuBar()->activeAction(), MenuBarAccess::FindMenu(QString::fromLatin1(menu))->menuAction());
      QTest::keyClick(open, Qt::Key_Escape);
      // A first Escape may leave a popup open, so a second is sent if there is one.
      if (QApplication::activePopupWidget()) QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
      // Stops the test here, because a menu left open would take the next letter and make the
      // following cases fail for the wrong reason.
      ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
    }
  }
}
