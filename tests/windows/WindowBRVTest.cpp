/*
 * Shows real windows under Qt's event loop and checks how the window base opens, closes, places,
 * refreshes and drives them. Subclasses turn the base's hooks into a list of event names or into
 * counters; a test calls the window or sends it an event, lets the loop run until a condition
 * holds, then compares what was recorded. The menu bar, resize clock, activation probe, notice
 * sink, debug log and launch debug mode are shared by the whole process, so tests set them up
 * before use, and replaced ones are put back at the end. Many tests own no window after close(),
 * since closing deletes it.
 */
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QLineEdit>
#include <QPointer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>
#include "windows/BusyFocus.h"

#include "core/ClosableDocument.h"
#include "core/RuntimeException.h"
#include "core/VersionInfo.h"
#include "prefs/DebugLog.h"
#include "windows/ControlHeightAudit.h"
#include "windows/MenuBarAccess.h"
#include "windows/TimerWindowResizeWait.h"
#include "windows/TimerWindowWaitNotFullScreen.h"
#include "windows/WindowBRV.h"
#include "windows/WindowGeometry.h"
#include "windows/PreferenceNotices.h"
#include "windows/wndMsgBox.h"
#include "platform/PreferenceDomains.h"
#include "windows/CrossToolbarInterface.h"

namespace {

// The least toolbar the window base can find and drive; the real control lives above this library.
class PlainToolbar : public QToolBar, public CrossToolbarInterface {
 public:
  PlainToolbar(const QString& identifier, QWidget* parent) : QToolBar(parent) { setObjectName(identifier); }
  // isHidden() is the toolbar's own state. isVisible() would also be false while the window around
  // it is not shown.
  bool ToolbarVisible() const override { return !isHidden(); }
  void SetToolbarVisible(bool visible) override { setVisible(visible); }
  bool IsCustomizable() const override { return false; }
  void ShowCustomizationSheet() override {}
  int ViewMode() const override { return mViewMode; }
  void SetViewMode(int mode) override {
    // A mode outside 0 to 3 leaves the old one in place: after 3, a call with 4 still reads back
    // 3.
    if (mode >= 0 && mode <= 3) mViewMode = mode;
  }
  int ViewSize() const override { return mViewSize; }
  void SetViewSize(int size) override {
    // Sizes run from 0 to 2 and, like the modes, an out-of-range value changes nothing.
    if (size >= 0 && size <= 2) mViewSize = size;
  }

 private:
  int mViewMode = 0;
  int mViewSize = 0;
};

// Turns the base's hooks into names in the order they ran. The hook overrides do not call the
// base's versions, and the list keeps growing until a test clears it, so tests clear it before the
// phase they want to look at.
class RecordingWindow : public WindowBRV {
 public:
  QStringList events;
  // The answer CancelClosing() gives: true refuses the close and keeps the window open.
  bool veto = false;
  bool throwOnRefresh = false;

  void RefreshControl(QObject* object) override {
    // Throws only when the window itself is refreshed; a refresh of any other object still reaches
    // the base.
    if (throwOnRefresh && object == this) throw RuntimeException(QStringLiteral("boom"));
    WindowBRV::RefreshControl(object);
  }

 protected:
  void Activated() override { events << "Activated"; }
  void Deactivated() override { events << "Deactivated"; }
  void Opening() override { events << "Opening"; }
  void Closing() override { events << "Closing"; }
  bool CancelClosing(bool appQuitting) override {
    // The name is recorded before the veto is returned, so a refused close leaves its trace too.
    // The quit flag shows in the name: true gives "CancelClosing(quit)", false gives
    // "CancelClosing".
    events << (appQuitting ? "CancelClosing(quit)" : "CancelClosing");
    return veto;
  }
  void Maximize() override { events << "Maximize"; }
  void Restored() override { events << "Restored"; }
  void PositioningComplete() override { events << "PositioningComplete"; }
  void MenuBarSelected() override { events << "MenuBarSelected"; }
};

// The menu bar entries the window base enables, by name.
struct MenuFixture {
  QMenuBar bar;
  QMap<QString, QAction*> items;

  MenuFixture() {
    QMenu* file = bar.addMenu("File");
    QMenu* view = bar.addMenu("View");
    QMenu* window = bar.addMenu("Window");
    window->menuAction()->setObjectName("WindowMenu");
    Add(file, "FileClose");
    Add(view, "ViewHideShowToolbar");
    Add(view, "ViewCustomizeToolbar");
    QMenu* toolbarView = view->addMenu("Toolbar View");
    toolbarView->menuAction()->setObjectName("ViewToolbarView");
    // addMenu() has already made the submenu's own action, so it goes into the map by hand rather
    // than through Add(). DisableAll() then switches the submenu off as well.
    items.insert("ViewToolbarView", toolbarView->menuAction());
    for (const char* name : {"ToolbarViewIcons", "ToolbarViewIconsText", "ToolbarViewText", "ToolbarViewSmall"}) {
      Add(toolbarView, name);
    }
    Add(window, "WindowMinimize");
    Add(window, "WindowZoom");
    MenuBarAccess::SetMenuBar(&bar);
  }
  // The body runs before the members are destroyed, so the shared pointer is cleared while the bar
  // still exists. Without this, later tests would reach a bar that is gone.
  ~MenuFixture() { MenuBarAccess::SetMenuBar(nullptr); }

  // The name serves as object name, map key and first text, so an entry reads
  // "ViewHideShowToolbar" until a menu refresh gives it a real caption.
  void Add(QMenu* menu, const QString& name) {
    QAction* item = menu->addAction(name);
    item->setObjectName(name);
    items.insert(name, item);
  }
  // Gives a known start: an entry found enabled afterwards was enabled by the refresh under test,
  // as new actions are enabled by default.
  void DisableAll() {
    for (QAction* item : items) item->setEnabled(false);
  }
};

// A document window that holds its document as many small blocks, as a parsed tree or a text's
// pieces do.
class HeldDocumentWindow : public WindowBRV, public ClosableDocument {
 public:
  // Each block is its own heap allocation, and all are freed when the window is destroyed.
  std::vector<std::unique_ptr<char[]>> blocks;
  bool RequestClose() override { return close(); }
};

// The process's resident memory not backed by a file, in KiB.
qint64 ResidentAnonKiB() {
  // Picks the number out of a line such as "RssAnon:   123456 kB": mid(8) drops the label of eight
  // characters, and trimming and splitting at the space leave 123456. The result is -1 when the
  // file cannot be opened or has no such line, which fails the caller's check on the amount held.
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("RssAnon:")) return line.mid(8).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// Returns a heap window that close() deletes, so callers do not delete it after closing. A test
// that reads the window after its close must first turn WA_DeleteOnClose off and then delete it
// itself. The exposure check is an EXPECT because a fatal ASSERT can only be used in a function
// returning void.
RecordingWindow* ShownWindow() {
  auto* window = new RecordingWindow;
  window->resize(400, 300);
  window->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
  return window;
}

}  // namespace

TEST(WindowBase, OpensOnceAndCreatesItsTimersAtOnce) {
  QPointer<RecordingWindow> window = new RecordingWindow;
  ASSERT_NE(window->FullScreenWaitTimerBRV(), nullptr);
  ASSERT_NE(window->ResizeWaitTimerBRV(), nullptr);
  EXPECT_FALSE(window->FullScreenWaitTimerBRV()->isActive());
  EXPECT_EQ(window->FullScreenWaitTimerBRV()->interval(), 1);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // Hiding and showing again brings a second show event, yet Opening must be counted once.
  window->hide();
  window->show();
  EXPECT_EQ(window->events.count("Opening"), 1);
  window->close();
  QTest::qWait(0);
  // The deletion is a posted DeferredDelete event. Sending such events by hand makes sure it has
  // happened before the pointer is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());  // a closed window goes away
}

TEST(WindowBase, AClosedDocumentWindowHandsWhatItHeldBackToTheSystem) {
  QPointer<HeldDocumentWindow> window = new HeldDocumentWindow;
  constexpr int kBlocks = 256 * 1024;  // 64 MiB in blocks of 256 bytes
  window->blocks.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    window->blocks.emplace_back(new char[256]);
    // Writing to every block makes its pages resident. Memory that is allocated but never touched
    // would not show in the figure measured below.
    std::memset(window->blocks.back().get(), 1, 256);
  }
  // A block made after them keeps the heap from shrinking at its top when they are freed.
  auto pin = std::make_unique<char[]>(64);
  const qint64 held = ResidentAnonKiB();
  // The blocks alone are 262144 x 256 bytes = 64 MiB, which is 65536 KiB, so a smaller figure
  // means that the measurement does not cover them.
  ASSERT_GT(held, 64 * 1024);
  // The window was never shown; close() must delete it all the same, and its blocks with it.
  window->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
  // At least 48 of the 64 MiB must come back: with 90000 KiB held, the figure has to fall below
  // 90000 - 49152 = 40848. The remainder leaves room for the heap's own needs, and the polling
  // allows the memory to be returned some time after the window is destroyed.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ResidentAnonKiB() < held - 48 * 1024; }, 10000))
      << held << " KiB before the close, " << ResidentAnonKiB() << " KiB after";
  // The pin has to live until the measurement is over, or the heap could shrink from its top and
  // the test would prove less.
  pin.reset();
}

TEST(WindowBase, ClosingRunsVetoThenClosingAndIgnoresLateActivation) {
  RecordingWindow* window = ShownWindow();
  QPointer<RecordingWindow> guard(window);
  window->veto = true;
  // A refused close still notes that it was asked for by a quit, but must not mark the window as
  // closed for sure.
  EXPECT_FALSE(window->CloseBRV(true));
  EXPECT_TRUE(window->ClosingForAppQuitBRV);
  EXPECT_FALSE(window->ClosedForSureBRV);
  EXPECT_TRUE(window->isVisible());

  window->veto = false;
  window->events.clear();
  QEvent activate(QEvent::WindowActivate);
  // Keeps the object alive after its close, so that its flags and events can still be read and a
  // late event sent to it.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  EXPECT_TRUE(window->CloseBRV(false));
  EXPECT_EQ(window->events, (QStringList{"CancelClosing", "Closing"}));
  EXPECT_TRUE(window->ClosedForSureBRV);
  window->events.clear();
  // An activation that arrives after the close must not reach the Activated hook.
  QApplication::sendEvent(window, &activate);
  EXPECT_TRUE(window->events.isEmpty());
  delete window;
}

TEST(WindowBase, ARefreshFailureOnActivationIsLoggedAndActivationGoesOn) {
  RecordingWindow* window = ShownWindow();
  GlobalMethods::ClearDebugLog();
  window->throwOnRefresh = true;
  QEvent activate(QEvent::WindowActivate);
  // sendEvent() runs the handler before it returns, so the exception is thrown and must be caught
  // inside the window during this call. Activated still has to follow.
  QApplication::sendEvent(window, &activate);
  EXPECT_TRUE(window->events.contains("Activated"));
  EXPECT_TRUE(GlobalMethods::DebugLog().contains("ActivateDeactivate_Safe exception: boom"));
  // Switched off before the close, so that events the close brings about cannot throw again.
  window->throwOnRefresh = false;
  window->close();
}

TEST(WindowBase, FullScreenCloseWaitsForTheExit) {
  RecordingWindow* window = ShownWindow();
  QPointer<RecordingWindow> guard(window);
  // Tells the window that it is in full screen without changing its real state, so the test does
  // not depend on the desktop's full screen support.
  window->Interface_FullScreenEntered();
  // False here means not closed yet: the request is kept, and the wait timer carries it out after
  // the exit.
  EXPECT_FALSE(window->CloseBRV());
  EXPECT_TRUE(window->FullScreenWaitTimerBRV()->isActive());
  // A further request while the deferred close waits, even for a quit, is refused.
  EXPECT_FALSE(window->CloseBRV(true));
  EXPECT_FALSE(window->ClosedForSureBRV);
  // The timer's interval is 1 ms, so 20 ms leaves time for several ticks, none of which may close
  // the window.
  QTest::qWait(20);
  EXPECT_FALSE(window->ClosedForSureBRV);  // still in full screen
  window->Interface_FullScreenExited();
  // The deferred close may already have deleted the window, so the null check has to come first;
  // the flag is read only while the object lives.
  QTRY_VERIFY_WITH_TIMEOUT(guard.isNull() || guard->ClosedForSureBRV, 2000);
}

TEST(WindowBase, MaximizeAndRestoreFollowTheWindowState) {
  RecordingWindow* window = ShownWindow();
  window->showMaximized();
  // The window system reports a state change some time after the request, so the flag is polled
  // rather than read at once.
  QTRY_VERIFY_WITH_TIMEOUT(window->IsMaximizedBRV, 2000);
  window->showNormal();
  QTRY_VERIFY_WITH_TIMEOUT(!window->IsMaximizedBRV, 2000);
  EXPECT_TRUE(window->events.contains("Maximize"));
  EXPECT_TRUE(window->events.contains("Restored"));
  window->close();
}

TEST(WindowBase, FindsTheFirstToolbar) {
  RecordingWindow* window = ShownWindow();
  EXPECT_EQ(window->GetToolbarBRV(), nullptr);
  auto* first = new PlainToolbar("first", window);
  window->addToolBar(first);
  window->addToolBar(new PlainToolbar("second", window));
  // The toolbar has two bases at different addresses. The cast gives the address of its interface
  // part, the same type that the window returns.
  EXPECT_EQ(window->GetToolbarBRV(), static_cast<CrossToolbarInterface*>(first));
  window->close();
}

TEST(WindowBase, MenuRefreshFollowsButtonsAndToolbar) {
  MenuFixture menus;
  RecordingWindow* window = ShownWindow();
  menus.DisableAll();
  window->Event_MenuBarSelected();
  EXPECT_TRUE(menus.items["WindowMinimize"]->isEnabled());
  EXPECT_TRUE(menus.items["FileClose"]->isEnabled());
  // With no toolbar in the window yet, the entries that act on one stay off, while the window's
  // own entries come on.
  EXPECT_FALSE(menus.items["ViewHideShowToolbar"]->isEnabled());
  EXPECT_FALSE(menus.items["ToolbarViewIcons"]->isEnabled());
  EXPECT_TRUE(window->events.contains("MenuBarSelected"));

  auto* toolbar = new PlainToolbar("tools", window);
  window->addToolBar(toolbar);
  toolbar->SetViewSize(1);
  toolbar->hide();
  menus.DisableAll();
  window->Event_MenuBarSelected();
  EXPECT_EQ(menus.items["ViewHideShowToolbar"]->text(), "Show Toolbar");
  EXPECT_TRUE(menus.items["ViewHideShowToolbar"]->isEnabled());
  EXPECT_FALSE(menus.items["ViewCustomizeToolbar"]->isEnabled());  // not customizable here

  // The command is found whatever its letter case. It shows the hidden toolbar, so the caption
  // after the next refresh is "Hide Toolbar".
  EXPECT_TRUE(window->HandleMenuCommand("viewhideshowtoolbar"));
  EXPECT_TRUE(window->HandleMenuCommand("ToolbarViewIcons"));
  // The later of the two mode commands wins, and the check marks must then exclude each other.
  EXPECT_TRUE(window->HandleMenuCommand("ToolbarViewText"));
  EXPECT_TRUE(window->HandleMenuCommand("ToolbarViewSmall"));
  window->Event_MenuBarSelected();
  EXPECT_EQ(menus.items["ViewHideShowToolbar"]->text(), "Hide Toolbar");
  EXPECT_TRUE(menus.items["ToolbarViewText"]->isChecked());
  EXPECT_FALSE(menus.items["ToolbarViewIcons"]->isChecked());
  EXPECT_FALSE(menus.items["ToolbarViewIconsText"]->isChecked());
  EXPECT_TRUE(menus.items["ToolbarViewSmall"]->isChecked());
  // The command toggles: the first call left the small size checked, and this one brings back size
  // 1, as set before the commands.
  EXPECT_TRUE(window->HandleMenuCommand("ToolbarViewSmall"));
  EXPECT_EQ(toolbar->ViewSize(), 1);
  // A command that the window does not handle returns false.
  EXPECT_FALSE(window->HandleMenuCommand("EditCopy"));

  // A window that has closed enables nothing and hears nothing.
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->close();
  menus.DisableAll();
  window->events.clear();
  window->Event_MenuBarSelected();
  EXPECT_FALSE(menus.items["FileClose"]->isEnabled());
  EXPECT_TRUE(window->events.isEmpty());
  delete window;
}

TEST(WindowBase, FrameWaitReportsOnceTheFrameHoldsOrGivesUp) {
  qint64 now = 1000000;
  auto& clock = TimerWindowResizeWait::Clock();
  const auto realClock = clock;
  // The clock is shared and now refers to a local variable, so the real one has to be put back
  // before this test returns. Time moves only when the test changes the variable, so five seconds
  // pass without waiting for them.
  clock = [&now] { return now; };
  GlobalMethods::SetLaunchDebugMode(true);
  GlobalMethods::ClearDebugLog();

  RecordingWindow* window = ShownWindow();
  // Even with four empty strings, which name no place or size, the window must report that its
  // positioning is complete.
  window->PositionWindowStrBRV("", "", "", "");
  QTRY_VERIFY_WITH_TIMEOUT(window->events.contains("PositioningComplete"), 2000);

  // A width the window cannot take: it gives up after five seconds of the clock.
  window->setMaximumWidth(500);
  window->events.clear();
  // The third value is the width and the fourth the height, as the log lines checked below show. A
  // width of 700 can never be reached under the maximum of 500.
  window->ResizeWaitTimerBRV()->BeginWaitForSize(window, {-1, -1, 700, -1});
  QTest::qWait(20);
  EXPECT_FALSE(window->events.contains("PositioningComplete"));
  now += 4000;
  window->ResizeWaitTimerBRV()->BeginWaitForSize(window, {-1, -1, 700, -1});  // restarts the five seconds
  // The clock now stands 8.5 s after the first wait began but 4.5 s after the second, so reporting
  // here would mean that the restart was ignored.
  now += 4500;
  QTest::qWait(20);
  EXPECT_FALSE(window->events.contains("PositioningComplete"));
  // At 5.1 s after the restart the limit is passed, and the next tick gives up.
  now += 600;
  QTRY_VERIFY_WITH_TIMEOUT(window->events.contains("PositioningComplete"), 2000);
  const QStringList log = GlobalMethods::DebugLog();
  // The report takes five entries, with its headline at index 4 and the height at index 0.
  ASSERT_GE(log.size(), 5);
  EXPECT_EQ(log.at(4), "Window did not get to desired position. Showing by default.");
  EXPECT_EQ(log.at(1), "Desired/Current Width: 700/500");
  EXPECT_EQ(log.at(0), QString("Desired/Current Height: -1/%1").arg(window->Height()));

  GlobalMethods::SetLaunchDebugMode(false);
  clock = realClock;
  window->close();
}

TEST(WindowBase, FrameWaitStopsWhenItsWindowIsGone) {
  TimerWindowResizeWait timer;
  {
    auto* window = new RecordingWindow;
    timer.SetInterface(window);
    // The window comes from SetInterface(), and none is passed here. Deleting it while the wait
    // runs must turn xInterface() null and stop the timer, so that no tick uses a destroyed
    // window.
    timer.BeginWaitForSize(nullptr, {100, -1, -1, -1});
    delete window;
  }
  QTRY_VERIFY_WITH_TIMEOUT(!timer.isActive(), 2000);
  EXPECT_EQ(timer.xInterface(), nullptr);
}

TEST(WindowBase, FloatingWindowsHideOnlyForARealParentAndComeBack) {
  auto* floater = new QWidget(nullptr, Qt::Tool);
  floater->show();
  RecordingWindow* owner = ShownWindow();

  auto* loose = new RecordingWindow;
  // The cast chooses the overload that takes a parent, since Show() also has a form taking a
  // string.
  loose->Show(static_cast<QWidget*>(nullptr));
  EXPECT_TRUE(floater->isVisible());
  EXPECT_TRUE(loose->HiddenWindowHandles().isEmpty());
  loose->close();

  auto* child = new RecordingWindow;
  // This flag opts a window out of hiding floaters even though it has a real parent.
  child->HideFloatersWhenShow = false;
  child->Show(owner);
  EXPECT_TRUE(floater->isVisible());
  child->close();

  auto* dialog = new RecordingWindow;
  dialog->Show(owner);
  EXPECT_FALSE(floater->isVisible());
  // The dialog remembers the one floater it hid, and its close shows that floater again.
  ASSERT_EQ(dialog->HiddenWindowHandles().size(), 1);
  dialog->close();
  EXPECT_TRUE(floater->isVisible());
  owner->close();
  delete floater;
}

// Qt gives default and cancel buttons their keys only in a QDialog; the base does it for every window.
TEST(WindowBase, ReturnAndEscapePressTheShownEnabledDefaultAndCancelButtons) {
  WindowBRV window;
  // The window lives on the stack, so a close must not delete it.
  window.setAttribute(Qt::WA_DeleteOnClose, false);
  auto* area = new QWidget(&window);
  window.setCentralWidget(area);
  auto* field = new QLineEdit(area);
  auto* notes = new QPlainTextEdit(area);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), area);
  auto* ok = new QPushButton(QStringLiteral("OK"), area);
  ok->setDefault(true);
  WindowBRV::SetCancelButtonBRV(cancel);
  int oks = 0;
  int cancels = 0;
  QObject::connect(ok, &QPushButton::clicked, [&] { ++oks; });
  QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
  // A window inside this one keeps its buttons to itself.
  WindowBRV inner(&window, Qt::Tool);
  inner.setAttribute(Qt::WA_DeleteOnClose, false);
  auto* innerOK = new QPushButton(QStringLiteral("Inner"), &inner);
  innerOK->setDefault(true);
  int inners = 0;
  QObject::connect(innerOK, &QPushButton::clicked, [&] { ++inners; });
  window.show();

  QTest::keyClick(field, Qt::Key_Return);
  // Enter on the keypad carries the keypad modifier, which must not count as a modified press,
  // unlike Ctrl below. Return and Enter together make the two presses expected.
  QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(oks, 2);
  EXPECT_EQ(cancels, 1);
  QTest::keyClick(field, Qt::Key_Return, Qt::ControlModifier);  // a command, not the default button
  QTest::keyClick(notes, Qt::Key_Return);  // a multi-line text takes its own line break
  EXPECT_EQ(oks, 2);
  EXPECT_EQ(notes->toPlainText(), QStringLiteral("\n"));
  // A disabled default button and a hidden cancel button must both be passed over, so the counts
  // stay at 2 and 1.
  ok->setEnabled(false);
  cancel->hide();
  QTest::keyClick(field, Qt::Key_Return);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(oks, 2);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(inners, 0);
  // Escape without a usable cancel button does nothing; it does not close the window.
  EXPECT_TRUE(window.isVisible());
}

TEST(WindowBase, StyleFlagsReadBackWhatWasSet) {
  RecordingWindow* window = ShownWindow();
  EXPECT_TRUE(window->ResizeableBRV());
  window->ResizeableBRV(false);
  EXPECT_FALSE(window->ResizeableBRV());
  EXPECT_TRUE(window->HasCloseBoxBRV());
  EXPECT_TRUE(window->HasMinimizeBoxBRV());
  // A window that cannot be resized has equal minimum and maximum sizes. Making it resizeable
  // again must separate them, and its other title bar buttons are not affected.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  window->ResizeableBRV(true);
  EXPECT_NE(window->minimumSize(), window->maximumSize());
  window->HasMinimizeBoxBRV(false);
  EXPECT_FALSE(window->HasMinimizeBoxBRV());
  EXPECT_TRUE(window->HasCloseBoxBRV());
  window->HasMaximizeBoxBRV(false);
  EXPECT_FALSE(window->HasMaximizeBoxBRV());
  window->SetWindowFileBRV("/tmp/a.json");
  EXPECT_EQ(window->GetWindowFileBRV(), "/tmp/a.json");
  window->SetWindowFileBRV(QString());
  EXPECT_TRUE(window->GetWindowFileBRV().isEmpty());
  // A style of 1 is not kept as given but reads back as 4, while 4 stays 4.
  window->SetAnimationStyle(1);
  EXPECT_EQ(window->AnimationStyle(), 4);
  window->SetAnimationStyle(4);
  EXPECT_EQ(window->AnimationStyle(), 4);
  window->close();
}

TEST(ControlAudit, ReportsOnlyHeightsThatAreOff) {
  using ControlHeightAudit::Kind;
  const struct {
    Kind kind;
    qint64 height, best;
    bool multiLine;
    const char* font;
    double size;
    const char* caption;
    const char* expected;  // null: no report
  } cases[] = {
      {Kind::Label, 34, 17, false, "System", 0, "Name", nullptr},
      {Kind::Label, 20, 17, false, "System", 0, "Name",
       "Invalid Control Height (is: 20; should be: 17) on wnd.lbl; Contents: Name"},
      {Kind::Label, 40, 30, true, "System", 0, "Long", nullptr},
      {Kind::Label, 20, 30, true, "System", 0, "Long",
       "Invalid Control Height (is: 20; should be: 30) on wnd.lbl; Contents: Long"},
      {Kind::Label, 28, 30, true, "smallsystem", 0, "Long", nullptr},
      {Kind::Label, 34, 17, false, "System", 12, "Sized",
       "Invalid Control Height (is: 34; should be: 17) on wnd.lbl; Contents: Sized"},
      {Kind::BevelButton, 22, 0, false, "SmallSystem", 0, "Go", "Invalid Control Height (is: 22; should be: 20) on wnd.lbl"},
      {Kind::BevelButton, 22, 0, false, "SmallSystem", 0, "", nullptr},
      {Kind::Canvas, 3, 99, false, "System", 0, "", nullptr},
      {Kind::Other, 31, 0, false, "System", 0, "", nullptr},
  };
  // In the default size, a label of 34 passes with a best height of 17 because it is twice 17; the
  // same label with an explicit size of 12 is reported. A multi-line label of 40 passes over a
  // best height of 30, while one of 20 is reported. A bevel button is reported only when it has a
  // caption, and the canvas and the other kind are not reported at any mismatch shown here.
  for (const auto& c : cases) {
    ControlHeightAudit::ControlFacts facts;
    facts.kind = c.kind;
    facts.height = c.height;
    facts.bestHeight = c.best;
    facts.multiLine = c.multiLine;
    facts.fontName = c.font;
    facts.fontSize = c.size;
    facts.caption = c.caption;
    facts.path = "wnd.lbl";
    const std::optional<QString> line = ControlHeightAudit::Check(facts);
    if (c.expected) {
      ASSERT_TRUE(line.has_value()) << c.caption << c.height;
      EXPECT_EQ(*line, c.expected);
    } else {
      EXPECT_FALSE(line.has_value()) << c.caption << c.height;
    }
  }
}

// ---- activation before showing ----

#include "windows/ApplicationActivation.h"

namespace {
// A plain function carries no state of its own, so the answer it gives is kept here and set before
// a window is shown.
ApplicationActivation::Probe gProbe;
ApplicationActivation::Probe FakeProbe() { return gProbe; }
}  // namespace

TEST(WindowShowing, ActivatesOnlyWhenTheApplicationIsNotInFront) {
  ApplicationActivation::SetProbeOverride(&FakeProbe);
  const struct {
    bool regular, frontmost, uiElement, noActivate;
    bool activates;
  } cases[] = {
      {true, true, false, false, false}, {true, false, false, false, true}, {true, false, false, true, false},
      {true, true, true, false, true},   {false, true, false, false, true},
  };
  // The cases follow one rule: showing activates unless the caller forbids it or the application
  // is regular, in front and not a UI element. In the fourth case it is in front but is a UI
  // element, so it activates.
  for (const auto& c : cases) {
    gProbe = {c.regular, c.frontmost, c.uiElement};
    auto* window = new RecordingWindow;
    // The counter runs on for the whole process, so the difference is compared and not the total.
    const int before = ApplicationActivation::ActivationCount();
    window->Show(QString(), c.noActivate);
    EXPECT_EQ(ApplicationActivation::ActivationCount() - before, c.activates ? 1 : 0)
        << c.regular << c.frontmost << c.uiElement << c.noActivate;
    EXPECT_TRUE(window->isVisible());
    window->close();
  }
  // The modal form takes the same test.
  gProbe = {true, false, false};
  const int before = ApplicationActivation::ActivationCount();
  auto* modal = new RecordingWindow;
  // ShowModal() blocks until the window closes, so the close is queued beforehand and runs from
  // the modal event loop. With the window as its context, the timer cannot fire on a deleted one.
  QTimer::singleShot(0, modal, [modal] { modal->close(); });
  modal->ShowModal();
  EXPECT_EQ(ApplicationActivation::ActivationCount() - before, 1);
  ApplicationActivation::SetProbeOverride(nullptr);
}

// ---- undo reset, refresh and the container base ----

#include <QLineEdit>

#include "windows/ContainerBRV.h"
#include "windows/UndoResettable.h"

namespace {

class FakeUndoField : public QLineEdit, public UndoResettable {
 public:
  using QLineEdit::QLineEdit;
  int resets = 0;
  int checks = 0;
  bool combo = false;
  void ResetHistory() override { ++resets; }
  // Stands for a field that also needs its text checked after a reset; the flag lets one class
  // play both kinds.
  bool NeedsTextChangeCheck() const override { return combo; }
  void ForceCheckTextChanged() override { ++checks; }
};

class RecordingPane : public ContainerBRV {
 public:
  using ContainerBRV::ContainerBRV;
  int openings = 0;
  int resizes = 0;

 protected:
  void Opening() override { ++openings; }
  void Resized() override { ++resizes; }
};

}  // namespace

TEST(WindowControls, UndoResetStaysOutOfEmbeddedPanes) {
  auto* window = new RecordingWindow;
  auto* central = new QWidget(window);
  window->setCentralWidget(central);
  auto* field = new FakeUndoField(central);
  auto* combo = new FakeUndoField(central);
  combo->combo = true;
  auto* pane = new RecordingPane(central);
  auto* inner = new FakeUndoField(pane);
  // The reset goes down through plain widgets but stops at a pane, which resets its own fields
  // when asked. So the field and the combo are reset once each, the combo is checked as well, and
  // the inner field is left alone until the pane's own call.
  window->ResetUndo();
  EXPECT_EQ(field->resets, 1);
  EXPECT_EQ(field->checks, 0);
  EXPECT_EQ(combo->resets, 1);
  EXPECT_EQ(combo->checks, 1);
  EXPECT_EQ(inner->resets, 0);
  pane->ResetUndo();
  EXPECT_EQ(inner->resets, 1);
  EXPECT_EQ(field->resets, 1);

  // No object, an object that is not a widget, and a widget outside this window must all be
  // accepted without harm.
  window->RefreshControl(nullptr);
  window->RefreshControl(window->ResizeWaitTimerBRV());  // not a control: nothing
  QWidget loose;
  window->RefreshControl(&loose);
  delete window;
}

// The audit writes only in Debug Mode; either way the pane opens once.
TEST(WindowControls, PaneOpensOnceAndAuditsItsLabelsInDebugModeOnly) {
  for (const bool debugMode : {true, false}) {
    SCOPED_TRACE(debugMode ? "debug mode" : "normal");
    GlobalMethods::SetLaunchDebugMode(debugMode);
    GlobalMethods::ClearDebugLog();
    auto* window = new RecordingWindow;
    auto* pane = new RecordingPane;
    auto* label = new QLabel("Short", pane);
    label->setObjectName("lblNote");
    pane->setObjectName("ctnNotes");
    label->setGeometry(0, 0, 200, 20);  // not a multiple of 17 and not its best height
    window->setCentralWidget(pane);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(pane->openings, 1);
    const QStringList log = GlobalMethods::DebugLog();
    const QString prefix = "Invalid Control Height (is: 20; should be: ";
    // Only the start and end of the line are compared, because the best height in the middle
    // depends on the machine's fonts.
    const qsizetype reports = std::count_if(log.begin(), log.end(), [&](const QString& line) {
      return line.startsWith(prefix) && line.endsWith(") on WindowBRV.ctnNotes.lblNote; Contents: Short");
    });
    // The pane audits its label; the window leaves the pane's controls to it.
    EXPECT_EQ(reports, debugMode ? 1 : 0) << log.join("\n").toStdString();
    window->resize(500, 400);
    QTRY_VERIFY_WITH_TIMEOUT(pane->resizes > 0, 2000);
    window->close();
  }
  GlobalMethods::SetLaunchDebugMode(false);
}

// ---- the window's stored record ----

#include "prefs/CorePreferences.h"
#include "prefs/WindowGeometryPrefs.h"

TEST(WindowRecord, StoresFrameAndToolbarAndPlacesTheWindowAgain) {
  CorePreferences::Load();
  RecordingWindow* window = ShownWindow();
  window->setGeometry(120, 140, 420, 310);
  auto* toolbar = new PlainToolbar("tools", window);
  window->addToolBar(toolbar);
  toolbar->SetViewMode(3);
  toolbar->SetViewSize(2);
  toolbar->SetToolbarVisible(false);
  // The frame is stored from the window's current geometry, so the window has to reach it before
  // the record is written.
  QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), QRect(120, 140, 420, 310), 2000);
  CoreBasicUI::SetPrefsValue(window, "WindowTest", 0);
  const WindowPrefs stored = CoreBasicUI::GetPrefsWindowValue("WindowTest");
  EXPECT_EQ(stored.Top, "140");
  EXPECT_EQ(stored.Left, "120");
  EXPECT_EQ(stored.Width, "420");
  EXPECT_EQ(stored.Height, "310");
  EXPECT_EQ(stored.ToolbarViewMode, 3);
  EXPECT_EQ(stored.ToolbarViewSize, 2);
  EXPECT_FALSE(stored.ToolbarVisible);

  // Moves the window away first, so that finding the old frame again proves that the stored values
  // were applied.
  window->setGeometry(300, 300, 200, 200);
  window->events.clear();
  // The order is top, left, width, height, so y comes before x: "140" and then "120".
  window->PositionWindowStrBRV(stored.Top, stored.Left, stored.Width, stored.Height);
  // Six seconds outlast the five that the frame wait may take before it gives up.
  QTRY_VERIFY_WITH_TIMEOUT(window->events.contains("PositioningComplete"), 6000);
  EXPECT_EQ(window->geometry(), QRect(120, 140, 420, 310));
  window->close();
}

TEST(WindowRecord, ASavedPlaceWhereNoDisplayIsCentresTheWindow) {
  RecordingWindow* window = ShownWindow();
  const QList<WindowGeometry::DisplayArea> displays = WindowGeometry::CurrentDisplays();
  ASSERT_FALSE(displays.isEmpty());
  // The expected place comes from the same calculation as the window's, so the test holds for any
  // display size, frame height and menu bar.
  const QPoint centre = WindowGeometry::CenteredTopLeft(displays.first(), 300, 200, window->GetWindowFrameHeight(),
                                                        WindowGeometry::MenuBarHeight());
  // The size is kept even though the place is not: the result is 300 x 200, centred on the first
  // display.
  window->PositionWindowStrBRV("100000", "100000", "300", "200");
  QTRY_VERIFY_WITH_TIMEOUT(window->events.contains("PositioningComplete"), 6000);
  EXPECT_EQ(window->geometry(), QRect(centre, QSize(300, 200)));
  window->close();
}

// A focused button is pressed by Space, Return and Enter in any window, once each; a check box
// keeps Return alone, and a disabled or modified press does nothing.
TEST(WindowBase, AFocusedButtonIsPressedBySpaceReturnAndEnter) {
  WindowBRV window;
  auto* page = new QWidget(&window);
  window.setCentralWidget(page);
  auto* button = new QPushButton(QStringLiteral("Go"), page);
  auto* tool = new QToolButton(page);
  tool->setFocusPolicy(Qt::StrongFocus);
  tool->move(0, 40);
  auto* box = new QCheckBox(QStringLiteral("Keep"), page);
  box->move(0, 80);
  int pressed = 0, toolPressed = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
  QObject::connect(tool, &QToolButton::clicked, [&] { ++toolPressed; });
  window.show();
  window.activateWindow();
  // Keyboard focus needs an active window, so no key is sent before this holds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 2000));

  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  QTest::keyClick(button, Qt::Key_Return);
  QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(pressed, 3);
  QTest::keyClick(button, Qt::Key_Return, Qt::ShiftModifier);
  button->setEnabled(false);
  // Disabling the button takes its focus away, so the key goes to the window, which must not press
  // the button on its behalf.
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(pressed, 3);

  tool->setFocus();
  QTest::keyClick(tool, Qt::Key_Return);
  EXPECT_EQ(toolPressed, 1);

  box->setFocus();
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_FALSE(box->isChecked());
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_TRUE(box->isChecked());
}

// Work switching a focused list off hands the focus to no other control meanwhile (a reader
// would announce that control), and the list has it again once the work is done.
TEST(BusyFocusTest, TheFocusGoesNowhereWhileTheAreaIsOffAndComesBack) {
  QWidget window;
  auto* list = new QLineEdit(&window);
  auto* button = new QPushButton(QStringLiteral("Add record"), &window);
  button->setFocusPolicy(Qt::StrongFocus);
  button->move(0, 40);
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
  list->setFocus();
  ASSERT_TRUE(list->hasFocus());
  BusyFocus focus;
  int buttonFocused = 0;
  struct Watch : QObject {
    int* count;
    explicit Watch(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::FocusIn) ++*count;
      // Only counts; false lets the event go on to the button as usual.
      return false;
    }
  } watch(&buttonFocused);
  button->installEventFilter(&watch);
  // Qt by itself would pass the focus of a widget being disabled to the next one, here the button.
  // The counter also catches focus that merely passes through the button, which the checks on the
  // present state would miss.
  focus.SetEnabled(list, false);
  EXPECT_FALSE(button->hasFocus());
  EXPECT_EQ(window.focusWidget(), nullptr);
  focus.SetEnabled(list, true);
  EXPECT_TRUE(list->hasFocus());
  EXPECT_EQ(buttonFocused, 0);
}

// Work that switches the list off while another window is in front (a question box that has just
// closed): when the window comes to the front meanwhile, no other control takes the focus, and the
// list has it once the work is done. Done before the window is active, the list has it on arrival.
TEST(BusyFocusTest, AWindowActivatedWhileTheAreaIsOffFocusesNoOtherControl) {
  for (const bool activateFirst : {true, false}) {
    QWidget window;
    auto* list = new QLineEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Add record"), &window);
    button->setFocusPolicy(Qt::StrongFocus);
    button->move(0, 40);
    QWidget front;
    window.show();
    front.show();
    list->setFocus();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front)) << activateFirst;
    // A window remembers its own focus widget while another window is active, and that is what the
    // switching off has to deal with here.
    ASSERT_EQ(window.focusWidget(), list);
    QList<QWidget*> focused;
    // Records each widget that gains the focus anywhere in the application. Changes to no widget
    // are left out, since having no focus is right while the list is off.
    const auto watch = QObject::connect(qApp, &QApplication::focusChanged,
                                        [&](QWidget*, QWidget* now) { if (now) focused << now; });
    BusyFocus focus;
    focus.SetEnabled(list, false);
    if (activateFirst) {
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      EXPECT_EQ(QApplication::focusWidget(), nullptr);
      focus.SetEnabled(list, true);
    } else {
      focus.SetEnabled(list, true);
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    EXPECT_TRUE(list->hasFocus()) << activateFirst;
    // The list must appear exactly once, whether it was switched on before or after the window
    // became active.
    EXPECT_EQ(focused, QList<QWidget*>{list}) << activateFirst;
    // The slot holds a reference to this round's list of widgets, so it must be cut off before
    // that list goes out of scope.
    QObject::disconnect(watch);
  }
}

// A new window stays inside the screen's available area whether the program placed it or the
// desktop did, and when it grows just after it shows; once it has settled, a move the user makes
// is the user's.
TEST(WindowPlacement, ANewWindowStaysInsideTheAvailableArea) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* what;
    bool placedByProgram;
    QSize opened;
    QPoint after;  // where the desktop puts it once shown; (-1,-1): where it is
    QSize grown;   // its size just after the show; empty: unchanged
  } cases[] = {
      {"placed by the program partly below", true, QSize(400, 300), QPoint(-1, -1), QSize()},
      {"placed by the desktop partly below", false, QSize(400, 300), QPoint(area.right() - 300, area.bottom() - 100),
       QSize()},
      {"grown after the show", false, QSize(400, 300), QPoint(100, area.bottom() - 320), QSize(400, 500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QPointer<RecordingWindow> window = new RecordingWindow;
    window->resize(c.opened);
    // A window 400 wide and 300 high placed here would run about 200 pixels past the right edge
    // and 150 past the bottom.
    if (c.placedByProgram) window->move(area.right() - 200, area.bottom() - 150);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    if (c.after != QPoint(-1, -1)) {
      window->move(c.after);
      // As the desktop's own placement, which the program did not ask for.
      window->setAttribute(Qt::WA_Moved, false);
    }
    // In the last case the window fits at 300 high with its top 320 above the bottom edge, but at
    // 500 high it would run about 180 below.
    if (!c.grown.isEmpty()) window->resize(c.grown);
    QCoreApplication::processEvents();
    // The frame geometry is compared, so the title bar and borders have to be inside the area too.
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    delete window.data();
  }

  // Settled, the window goes where it is put.
  QPointer<RecordingWindow> window = new RecordingWindow;
  window->resize(400, 300);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // Waits half as long again as the placing period, after which the window must no longer be
  // pulled back.
  QTest::qWait(WindowBRV::kPlacingMilliseconds * 3 / 2);
  const QPoint partlyOff(area.right() - 100, area.bottom() - 100);
  window->move(partlyOff);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->pos(), partlyOff);
  delete window.data();
}

namespace {

// Tells a notice as the preference store does.
struct StoreNotices : PreferenceDomains {
  static void Say(const Notice& notice) { Tell(notice); }
};

// Returns the first visible message box, or null. The visibility test skips boxes that are closed
// but not yet deleted.
wndMsgBox* ShownBox() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<wndMsgBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

}  // namespace

// A preference notice held at launch waits for a document window that is still reading its file,
// and then goes over it, its transient, so that the window never comes up over the notice.
TEST(PreferenceNoticeAtLaunch, WaitsForTheLaunchsDocumentAndStaysInFrontOfIt) {
  PreferenceNotices::ResetForTesting();
  // Notices are held from here until Release().
  PreferenceNotices::Install(true);
  auto* document = new HeldDocumentWindow;  // made at launch, shown once its file is read
  document->resize(400, 300);
  PreferenceDomains::Notice notice;
  notice.kind = PreferenceDomains::Notice::Kind::Unreadable;
  notice.file = QStringLiteral("/home/u/.config/n.plist");
  notice.reason = QStringLiteral("not a property list");
  StoreNotices::Say(notice);
  QCoreApplication::processEvents();  // told as the preferences load, before the documents open
  PreferenceNotices::Release();
  // Gives a box told too early the time to show itself. The document exists by now but has not
  // been shown.
  QTest::qWait(300);
  EXPECT_EQ(ShownBox(), nullptr) << "told before the document showed";
  document->Show(QString(), false);
  ASSERT_TRUE(QTest::qWaitFor([] { return ShownBox() != nullptr; }, 3000));
  wndMsgBox* box = ShownBox();
  // A widget has a window handle only once its native window exists, and the next check goes
  // through it.
  ASSERT_NE(box->windowHandle(), nullptr);
  EXPECT_EQ(box->windowHandle()->transientParent(), document->windowHandle());
  box->close();
  document->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // An empty sink detaches the installed one, so a notice told in a later test does not reach it.
  PreferenceDomains::SetNoticeSink({});
  PreferenceNotices::ResetForTesting();
}
