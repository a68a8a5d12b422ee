#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <functional>

#include "app/App.h"
#include "app/CoreFileTypes.h"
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
#include "windows/WindowBRV.h"

namespace {

void CloseAllWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMenu*>(widget) && widget->isWindow()) widget->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <typename W>
W* Shown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<W*>(widget);
    if (window && window->isVisible() && !window->ClosedForSureBRV) return window;
  }
  return nullptr;
}

void Collect(QWidget* parent, QList<QWidget*>& out) {
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow() || qobject_cast<QMenuBar*>(widget)) continue;
    out << widget;
    // What a scrolling area shows inside its viewport may lie beyond it by design.
    if (!qobject_cast<QAbstractScrollArea*>(widget)) Collect(widget, out);
  }
}

// Visible controls that are not wholly inside the window's content area, below its menu bar.
QStringList ControlsCutOff(QMainWindow* window) {
  QRect content = window->rect();
  if (QWidget* bar = window->menuWidget(); bar && bar->isVisible()) content.setTop(bar->geometry().bottom() + 1);
  QList<QWidget*> controls;
  Collect(window, controls);
  QStringList cut;
  for (QWidget* control : controls) {
    if (!control->isVisibleTo(window) || control->width() <= 0 || control->height() <= 0) continue;
    const QRect placed(control->mapTo(window, QPoint(0, 0)), control->size());
    if (!content.contains(placed)) {
      const QString name = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                           : control->objectName();
      cut << QStringLiteral("%1 at (%2,%3 %4x%5) in %6x%7 below %8")
                 .arg(name)
                 .arg(placed.x())
                 .arg(placed.y())
                 .arg(placed.width())
                 .arg(placed.height())
                 .arg(window->width())
                 .arg(window->height())
                 .arg(content.top());
    }
  }
  return cut;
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
    app->ShowMessage = [](const QString&) {};
    app->ExitEventLoop = [](int) {};
  }
  void TearDown() override {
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
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(window->menuWidget(), nullptr);
    EXPECT_TRUE(window->menuWidget()->isVisible());
    EXPECT_GT(window->MenuBarAllowanceBRV(), 0);
    if (!entry.designed.isEmpty()) {
      EXPECT_EQ(window->size(), entry.designed + QSize(0, window->MenuBarAllowanceBRV()));
    }
    EXPECT_EQ(ControlsCutOff(window).join(QLatin1Char('\n')).toStdString(), "");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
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
  EXPECT_EQ(window->height(), shown);
  EXPECT_EQ(ControlsCutOff(window).join(QLatin1Char('\n')).toStdString(), "");
}
