/*
 * Opens the program's windows for real and measures them once the event queue has run. The fixture
 * rebuilds the program's static state and an App before each test, and closes what is still open
 * afterwards while that App is alive. One test runs a table of openers through the same size and
 * fit checks, the others press Escape or switch a pane. Windows whose opener hands back no pointer
 * are found again among the visible top-level widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "app/wndWelcome.h"
#include "prefs/CorePreferences.h"
#include "support/crash/ui/ccBugReporter.h"
#include "support/crash/ui/wndBugReporterInteractive.h"
#include "support/info/ui/wndAbout.h"
#include "support/info/ui/wndRate.h"
#include "support/settings/ui/wndPreferences.h"
#include "support/web/ui/wndWebNotice.h"
#include "common/WindowFitCheck.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowBRV.h"
#include "windows/ccMsgBox.h"
#include "windows/wndMsgBox.h"

namespace {

// Menus are skipped, the rest get a close request. A window that deletes itself on closing only
// queues its deletion, so the queue is flushed here, before the caller goes on to destroy the App.
void CloseAllWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMenu*>(widget) && widget->isWindow()) widget->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives the first visible window of type W not yet marked closed, or null if there is none. The
// caller does not own it.
template <typename W>
W* Shown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<W*>(widget);
    if (window && window->isVisible() && !window->ClosedForSureBRV) return window;
  }
  return nullptr;
}

class WindowFit : public ::testing::Test {
 protected:
  void SetUp() override {
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.5"));
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    Startup::ResetForTesting();
    app = std::make_unique<App>();
    app->InstallMenus();
    // These hooks are replaced only after the App is built and its menus installed, so calls made
    // during those two steps are not silenced.
    app->ShowMessage = [](const QString&) {};
    app->ExitEventLoop = [](int) {};
  }
  void TearDown() override {
    // Windows go first, so their close handlers still run with a living App.
    CloseAllWindows();
    app.reset();
  }
  std::unique_ptr<App> app;
};

}  // namespace

// Each window laid out to a designed size shows the shared menu bar of its own and still has
// every control inside, at its default size.
TEST_F(WindowFit, DesignedWindowsKeepEveryControlInsideBelowTheMenuBar) {
  const struct {
    const char* what;
    std::function<WindowBRV*()> open;
    QSize designed;  // of the content below the bar; empty: it follows the shown pane
  } cases[] = {
      {"settings",
       [] {
         wndPreferences::ShowPreferencesWindow();
         return Shown<wndPreferences>();
       },
       QSize()},
      {"rate prompt",
       [] {
         auto* window = new wndRate();
         window->Show(QString(), false);
         return window;
       },
       QSize(500, 205)},
      {"about",
       [] {
         wndAbout::ShowAboutWindow();
         return Shown<wndAbout>();
       },
       QSize(284, 226)},
      {"web notice",
       [] {
         auto* window = new wndWebNotice();
         window->Show(QString(), false);
         return window;
       },
       QSize(700, 550)},
      {"crash report", [] { return wndBugReporterInteractive::OpenSupportTicket(false); },
       QSize(ccBugReporter::kDesignedWidth, ccBugReporter::kDesignedHeight)},
      {"message box",
       [] {
         // The call has to return with the box still open, since the next line looks for it among
         // the visible windows.
         CoreBasicUI::MsgBoxBRV(QStringLiteral("zz_vt\n\nA description of the message."), false, false, false,
                                nullptr);
         return static_cast<WindowBRV*>(Shown<wndMsgBox>());
       },
       QSize()},
      {"welcome",
       [] {
         auto* window = new wndWelcome();
         window->Show(QString(), false);
         return window;
       },
       QSize(560, 481)},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.what);
    WindowBRV* window = entry.open();
    // A failed ASSERT leaves the whole test, so later cases are not run; a failed EXPECT lets them
    // go on.
    ASSERT_NE(window, nullptr);
    // Lets pending show and layout events run, so the sizes below are the settled ones.
    QCoreApplication::processEvents();
    ASSERT_NE(window->menuWidget(), nullptr);
    EXPECT_TRUE(window->menuWidget()->isVisible());
    EXPECT_GT(window->MenuBarAllowanceBRV(), 0);
    if (!entry.designed.isEmpty()) {
      // The bar adds height only: with an allowance of 22, a designed 284 x 226 must measure 284 x
      // 248.
      EXPECT_EQ(window->size(), entry.designed + QSize(0, window->MenuBarAllowanceBRV()));
    }
    if (auto* box = qobject_cast<wndMsgBox*>(window)) {
      // The box keeps its designed margin below the button.
      const QWidget* button = box->ctnMsgBox->btnDismiss;
      // The button's top is mapped into the box because it sits in a nested container. With a box
      // 200 high, a top of 150 and a button 25 high, 25 remain, which passes.
      EXPECT_GE(box->height() - (button->mapTo(box, QPoint(0, 0)).y() + button->height()), 20);
    }
    EXPECT_EQ(WindowFitCheck::ControlsCutOff(window), "");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The bug reporter's only close answer (Ignore) deletes the report: Escape leaves it alone.
TEST_F(WindowFit, EscapeLeavesTheCrashReportOpen) {
  // The guarded pointer turns null if the window is destroyed, so the second ASSERT_TRUE notices a
  // deletion instead of reading a dead object.
  QPointer<WindowBRV> window = wndBugReporterInteractive::OpenSupportTicket(false);
  ASSERT_TRUE(window);
  window->activateWindow();
  QCoreApplication::processEvents();
  // The key goes to the focused control, as a user's would; without focus in this window it goes
  // to the window itself.
  QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == window.data()
                        ? QApplication::focusWidget()
                        : static_cast<QWidget*>(window.data());
  QTest::keyClick(target, Qt::Key_Escape);
  QCoreApplication::processEvents();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->ClosedForSureBRV);
}

// Switching the settings pane refits the window; the menu bar keeps its share.
TEST_F(WindowFit, SettingsPaneSwitchKeepsRoomForTheMenuBar) {
  wndPreferences::ShowPreferencesWindow();
  wndPreferences* window = Shown<wndPreferences>();
  ASSERT_NE(window, nullptr);
  QCoreApplication::processEvents();
  const int shown = window->height();
  window->ChangeTitle(0, false, false);
  QCoreApplication::processEvents();
  // A refit that forgot the bar would come out shorter by its allowance, say 378 instead of 400
  // with a bar of 22.
  EXPECT_EQ(window->height(), shown);
  EXPECT_EQ(WindowFitCheck::ControlsCutOff(window), "");
}
