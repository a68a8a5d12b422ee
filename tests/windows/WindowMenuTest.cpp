/*
 * Drives the Window menu against real widgets and a menu bar built for each test. The fixture
 * registers its bar with MenuBarAccess, Open shows windows and keeps them for deletion, and
 * Entries and Captions read back what the menu holds. Most tests go through the same steps: open
 * windows, name the front one with AppWindows::NoteFront, call WindowMenuCreate to list them, then
 * WindowMenuEnable to refresh captions, ticks and enabled states. One test apart from the fixture
 * covers file icons and their fallback.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include "windows/AppWindows.h"
#include "windows/DesktopHelpers.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuItem_Window.h"
#include "windows/WindowBRV.h"
#include "windows/WindowMenu.h"

namespace {

// Counts the appearance notices it receives, so a test can tell one call from none or two. It has
// no parent, so the fixture has to delete it.
class TitledWindow : public WindowBRV {
 public:
  explicit TitledWindow(const QString& title, Qt::WindowFlags flags = {}) : WindowBRV(nullptr, flags) {
    setWindowTitle(title);
    resize(300, 200);
  }
  int appearanceChanges = 0;

 protected:
  void OnAppearanceChanged() override { ++appearanceChanges; }
};

struct WindowMenuFixture : ::testing::Test {
  QMenuBar bar;
  QMenu* windowMenu = nullptr;
  QAction* bringAll = nullptr;
  QAction* debugLog = nullptr;
  QList<QWidget*> windows;

  void SetUp() override {
    // The bar holds fixed items as well as window entries, since the tests check that listing
    // windows leaves the fixed ones in place. The object names tell the items apart independently
    // of their texts.
    windowMenu = bar.addMenu("Window");
    windowMenu->menuAction()->setObjectName("WindowMenu");
    windowMenu->addAction("Minimize")->setObjectName("WindowMinimize");
    windowMenu->addSeparator();
    bringAll = windowMenu->addAction("Bring All to Front");
    bringAll->setObjectName("WindowBringAlltoFront");
    QMenu* help = bar.addMenu("Help");
    debugLog = help->addAction("Debug Log…");
    debugLog->setObjectName("HelpDebugLog");
    // WindowMenuCreate and WindowMenuEnable take no menu argument; the bar registered here is the
    // one they work on.
    MenuBarAccess::SetMenuBar(&bar);
  }
  void TearDown() override {
    // The windows go first, while the bar is still registered. Clearing the registration
    // afterwards keeps MenuBarAccess from holding a pointer to a bar that dies with the fixture.
    for (QWidget* w : windows) delete w;
    MenuBarAccess::SetMenuBar(nullptr);
  }

  template <typename W>
  W* Open(W* window) {
    windows.append(window);
    // TearDown deletes every window in the list, so closing one must not delete it as well; a test
    // that calls close() would otherwise end in a double delete.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    // An ASSERT returns without a value and so cannot be used in a function that returns one.
    // EXPECT records the failure and lets the test go on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return window;
  }

  QList<MenuItem_Window*> Entries() const {
    QList<MenuItem_Window*> entries;
    for (QAction* action : windowMenu->actions()) {
      // The cast gives null for separators and fixed actions, which leaves the window entries in
      // menu order.
      if (auto* entry = qobject_cast<MenuItem_Window*>(action)) entries.append(entry);
    }
    return entries;
  }

  QStringList Captions() const {
    QStringList captions;
    for (MenuItem_Window* entry : Entries()) captions << entry->text();
    return captions;
  }
};

}  // namespace

TEST_F(WindowMenuFixture, ListsDocumentWindowsFrontToBackAndTicksTheFront) {
  auto* first = Open(new TitledWindow("First.json"));
  auto* second = Open(new TitledWindow("Second.xml"));
  AppWindows::NoteFront(first);
  CoreBasicUI::WindowMenuCreate();
  EXPECT_EQ(Captions(), (QStringList{"First.json", "Second.xml"}));
  EXPECT_EQ(windowMenu->actions().first()->objectName(), "WindowMinimize");  // fixed items stay first

  // Both items start disabled, so finding them enabled shows that the refresh did it, for an item
  // of the Help menu too.
  bringAll->setEnabled(false);
  debugLog->setEnabled(false);
  CoreBasicUI::WindowMenuEnable();
  EXPECT_TRUE(bringAll->isEnabled());
  EXPECT_TRUE(debugLog->isEnabled());
  ASSERT_EQ(Entries().size(), 2);
  EXPECT_TRUE(Entries().at(0)->isChecked());
  EXPECT_FALSE(Entries().at(1)->isChecked());
  EXPECT_TRUE(Entries().at(1)->isEnabled());

  // The other window comes to the front.
  QEvent activate(QEvent::WindowActivate);
  // sendEvent delivers at once, so the new order does not depend on the window system.
  // WindowMenuCreate is not called again before the check: the event and the refresh have to be
  // enough.
  QApplication::sendEvent(second, &activate);
  CoreBasicUI::WindowMenuEnable();
  EXPECT_EQ(Captions(), (QStringList{"Second.xml", "First.json"}));
  EXPECT_TRUE(Entries().at(0)->isChecked());
  EXPECT_FALSE(Entries().at(1)->isChecked());

  // Choosing an entry brings its window forward.
  Entries().at(1)->trigger();
  CoreBasicUI::WindowMenuCreate();
  EXPECT_EQ(Captions().first(), "First.json");

  // Rebuilding twice leaves one entry per window.
  CoreBasicUI::WindowMenuCreate();
  CoreBasicUI::WindowMenuCreate();
  EXPECT_EQ(Entries().size(), 2);

  // A closed window drops out.
  second->close();
  // There is no rebuild in between; closing the window is enough to take its entry out.
  EXPECT_EQ(Captions(), (QStringList{"First.json"}));
}

// Qt reads [*] in a title as the place of the modified mark and a doubled one as a literal [*], so
// "a[*][*]b.json" is listed as "a[*]b.json". The mark itself stays out of the caption even though
// each window is modified. An ampersand is doubled because a menu would otherwise take it as a
// shortcut marker.
TEST_F(WindowMenuFixture, EntriesShowTheTitleAsTheWindowShowsIt) {
  const struct {
    const char* title;
    const char* caption;
    const char* refreshed;  // the refresh shows the whole title
  } cases[] = {{"second.json[*]", "second.json", "second.json"},
               {"Norvalk - notes.txt[*]", "notes.txt", "Norvalk - notes.txt"},
               {"a[*][*]b.json", "a[*]b.json", "a[*]b.json"},
               {"R&D.json[*]", "R&&D.json", "R&&D.json"}};
  for (const auto& c : cases) {
    auto* window = Open(new TitledWindow(QString::fromUtf8(c.title)));
    window->setWindowModified(true);
    // Windows from earlier rounds are still open; making this one the front puts its caption
    // first.
    AppWindows::NoteFront(window);
    CoreBasicUI::WindowMenuCreate();
    EXPECT_EQ(Captions().first(), QString::fromUtf8(c.caption)) << c.title;
    CoreBasicUI::WindowMenuEnable();
    EXPECT_EQ(Captions().first(), QString::fromUtf8(c.refreshed)) << c.title;
  }
}

TEST_F(WindowMenuFixture, AMinimisedFrontWindowTicksNothing) {
  auto* back = Open(new TitledWindow("Back"));
  auto* front = Open(new TitledWindow("Front"));
  AppWindows::NoteFront(front);
  front->showMinimized();
  // Minimising may finish later than the call returns, so the state is waited for.
  QTRY_VERIFY_WITH_TIMEOUT(front->IsMinimizedBRV(), 2000);
  CoreBasicUI::WindowMenuCreate();
  CoreBasicUI::WindowMenuEnable();
  // The minimised window keeps its entry, and the tick does not pass to the window behind it.
  ASSERT_EQ(Entries().size(), 2);
  for (MenuItem_Window* entry : Entries()) EXPECT_FALSE(entry->isChecked()) << entry->text().toStdString();
  Q_UNUSED(back);
}

TEST_F(WindowMenuFixture, LeavesOutWindowsThatAreNotListed) {
  Open(new TitledWindow("norvalk - Settings"));
  auto* unlisted = new TitledWindow("Hidden From Menu");
  unlisted->IncludeInWindowMenu = false;
  Open(unlisted);
  Open(new TitledWindow("Floating", Qt::Tool));
  Open(new TitledWindow("Dialog", Qt::Dialog));
  auto* hidden = new TitledWindow("Not shown");
  // Added to the list by hand because Open would show it; TearDown still has to delete it.
  windows.append(hidden);
  auto* plain = new QWidget;
  plain->setWindowTitle("Plain");
  Open(plain);
  Open(new TitledWindow("Norvalk - "));
  Open(new TitledWindow("Tom & Jerry.json"));
  CoreBasicUI::WindowMenuCreate();
  QStringList captions = Captions();
  // Sorting keeps the check independent of the front-to-back order. The empty caption comes from a
  // title that is nothing but the prefix, and "Settings" shows that the prefix is matched without
  // regard to case.
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"", "Settings", "Tom && Jerry.json"}));  // the ampersand shows as itself
  CoreBasicUI::WindowMenuEnable();
  EXPECT_TRUE(Captions().contains("norvalk - Settings"));  // the refresh shows the whole title
}

TEST_F(WindowMenuFixture, WithNoWindowsOnlyTheFixedItemsRemain) {
  bringAll->setEnabled(false);
  CoreBasicUI::WindowMenuCreate();
  CoreBasicUI::WindowMenuEnable();
  EXPECT_TRUE(Entries().isEmpty());
  // With no window to bring forward, the refresh leaves the item disabled.
  EXPECT_FALSE(bringAll->isEnabled());
}

TEST_F(WindowMenuFixture, RemovesAnItemByIdentity) {
  // A second action with the same text: a removal that went by caption could take the wrong one.
  QAction* other = windowMenu->addAction("Bring All to Front");
  CoreBasicUI::RemoveMenuItemBRV(windowMenu, bringAll);
  // contains compares pointers and does not look into the action, so this holds whatever became of
  // it after removal.
  EXPECT_FALSE(windowMenu->actions().contains(bringAll));
  EXPECT_TRUE(windowMenu->actions().contains(other));
  EXPECT_THROW(CoreBasicUI::RemoveMenuItemBRV(nullptr, other), std::exception);
}

TEST_F(WindowMenuFixture, AppearanceChangesReachEveryWindowOfTheBase) {
  auto* shown = Open(new TitledWindow("Shown"));
  auto* hidden = new TitledWindow("Hidden");
  windows.append(hidden);
  hidden->show();
  // Shown once and then hidden, so the notice must also reach windows that are not visible.
  hidden->hide();
  CoreBasicUI::AppearanceChanged();
  EXPECT_EQ(shown->appearanceChanges, 1);
  EXPECT_EQ(hidden->appearanceChanges, 1);
  EXPECT_NE(CoreBasicUI::ScreenBRV(shown), nullptr);
  // At 300 by 200 the window ends at -4700, -4800, off every screen, and there is no screen to
  // return.
  shown->move(-5000, -5000);
  EXPECT_EQ(CoreBasicUI::ScreenBRV(shown), nullptr);
}

#include <QFile>

#include "common/TestEnvironment.h"

TEST(DesktopHelpers, FileIconsFallBackForWhatTheSystemLacks) {
  auto fallback = std::make_shared<PictureBRV>(Picture::Create(16, 16), Picture::Create(32, 32));
  fallback->Pic->Pixels().fill(Qt::red);
  fallback->Pic2x->Pixels().fill(Qt::blue);
  const QString folder = TestEnvironment::NewScratchFolder("icons");
  const PictureBRVPtr missing = CoreBasicUI::IconRetinaBRV(folder + "/missing.json", 16, fallback);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing, fallback);  // the fallback itself
  // Without a fallback the answer for a missing file is null, not an error; the empty path below
  // throws even with a fallback at hand.
  EXPECT_EQ(CoreBasicUI::IconRetinaBRV(folder + "/missing.json", 16, nullptr), nullptr);

  QFile file(folder + "/present.json");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{}");
  file.close();
  const PictureBRVPtr present = CoreBasicUI::IconRetinaBRV(file.fileName(), 16, fallback);
  ASSERT_NE(present, nullptr);
  ASSERT_NE(present->Pic, nullptr);
  ASSERT_NE(present->Pic2x, nullptr);
  // The system decides the icon itself, so the check is on the ratio between the two pictures, not
  // on their pixels.
  EXPECT_EQ(present->Pic2x->Width(), present->Pic->Width() * 2);
  EXPECT_EQ(present->Pic2x->Height(), present->Pic->Height() * 2);
  EXPECT_THROW(CoreBasicUI::IconRetinaBRV(QString(), 16, fallback), std::exception);
}

// The tick says whose keys are in use: none while a window the menu does not list (an About box)
// is active, the document's while a sheet over it is. A window without a title is listed by the
// name a reader hears for it, and one with neither is not listed as a blank item.
TEST_F(WindowMenuFixture, TheTickFollowsTheActiveWindowAndUntitledWindowsGoByTheirName) {
  auto* document = Open(new TitledWindow("Account"));
  auto* prompt = Open(new TitledWindow(QString()));
  prompt->setAccessibleName(QStringLiteral("Rate Norvalk"));
  auto* blank = Open(new TitledWindow(QString()));
  auto* about = Open(new TitledWindow("About"));
  // Set after the window was shown but before the menu is built, which is when it has to count.
  about->IncludeInWindowMenu = false;
  AppWindows::NoteFront(document);
  CoreBasicUI::WindowMenuCreate();
  EXPECT_EQ(Captions(), (QStringList{"Account", "Rate Norvalk"})) << "a window with neither title nor name is left out";
  Q_UNUSED(blank);
  const struct {
    QWidget* active;
    bool ticked;
  } cases[] = {{about, false}, {document, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.active->windowTitle().toStdString());
    c.active->activateWindow();
    QApplication::setActiveWindow(c.active);
    // Activation can arrive late, and the tick depends on it, so the test waits for the active
    // window before refreshing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == c.active; }, 5000));
    // Activating the About window may change the front-to-back order. Naming the document again
    // keeps it first, so the two cases differ in the active window alone.
    AppWindows::NoteFront(document);
    CoreBasicUI::WindowMenuEnable();
    ASSERT_EQ(Captions().first(), QStringLiteral("Account"));
    EXPECT_EQ(Entries().first()->isChecked(), c.ticked);
  }
  // A sheet over the document keeps its tick.
  auto* sheet = new QWidget(document, Qt::Dialog);
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  sheet->activateWindow();
  QApplication::setActiveWindow(sheet);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }, 5000));
  CoreBasicUI::WindowMenuEnable();
  EXPECT_TRUE(Entries().first()->isChecked());
}
