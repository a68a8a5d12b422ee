// Every window as a keyboard and screen-reader user meets it: the accessibility tree Qt hands to
// the platform bridge, the Tab chain, and the commands reached from the menus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QMenuBar>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/Startup.h"
#include "app/wndWelcome.h"
#include "common/AccessibleWalk.h"
#include "common/TestEnvironment.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "prefs/CorePreferences.h"
#include "support/info/ui/wndAbout.h"
#include "support/settings/ui/wndPreferences.h"
#include "app/JSONViewerShell.h"
#include "json/ui/wndJSONViewer.h"
#include "app/XMLViewerShell.h"
#include "xml/ui/wndXMLViewer.h"
#include "tree/ui/SourceViewerWindow.h"
#include "windows/WindowBRV.h"

namespace {

void CloseAllWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* tree = qobject_cast<SourceViewerWindow*>(widget)) tree->RequestStop();
  }
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMenu*>(widget) && widget->isWindow()) widget->close();
  }
  QTest::qWait(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

template <typename W>
W* Shown() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<W*>(widget);
    if (window && window->isVisible()) return window;
  }
  return nullptr;
}

QString WriteFile(const char* name, const QByteArray& bytes) {
  const QString path = QDir(TestEnvironment::NewScratchFolder()).filePath(QString::fromLatin1(name));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

template <typename W, typename Open>
W* OpenTree(Open open, const char* name, const QByteArray& bytes) {
  if (!open(WriteFile(name, bytes), false, nullptr)) return nullptr;
  W* window = Shown<W>();
  if (!window || !QTest::qWaitFor([&] { return !window->IsBusy(); }, 10000)) return nullptr;
  return window;
}

wndJSONViewer* OpenJSON() {
  return OpenTree<wndJSONViewer>(&CommandOpenJSONFile::OpenJSONFile, "doc.json",
                                 "{\"name\": \"one\", \"list\": [1, 2, {\"deep\": true}]}");
}

wndXMLViewer* OpenXML() {
  return OpenTree<wndXMLViewer>(&CommandOpenXMLFile::OpenXMLFile, "doc.xml",
                                "<root a=\"1\"><item>one</item><item b=\"2\">two</item></root>");
}

struct WindowCase {
  const char* what;
  std::function<WindowBRV*()> open;
};

const WindowCase kWindows[] = {
    {"welcome",
     [] {
       auto* window = new wndWelcome();
       window->Show(QString(), false);
       return window;
     }},
    {"settings",
     [] {
       wndPreferences::ShowPreferencesWindow();
       return Shown<wndPreferences>();
     }},
    {"about",
     [] {
       wndAbout::ShowAboutWindow();
       return Shown<wndAbout>();
     }},
    {"JSON", [] { return OpenJSON(); }},
    {"XML", [] { return OpenXML(); }},
};

class WindowAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.5"));
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    Startup::ResetForTesting();
    JSONViewerShell::Install();
    XMLViewerShell::Install();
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

// What the platform bridge hands a screen reader: every control named, every button pressable.
TEST_F(WindowAccess, EveryControlIsNamedAndEveryButtonPressable) {
  for (const WindowCase& entry : kWindows) {
    SCOPED_TRACE(entry.what);
    WindowBRV* window = entry.open();
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    const QStringList nodes = AccessibleWalk::VisibleNodes(window);
    EXPECT_EQ(AccessibleWalk::UnnamedInteractive(window).join(QLatin1Char('\n')).toStdString(), "")
        << nodes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(AccessibleWalk::ButtonsWithoutAction(window).join(QLatin1Char('\n')).toStdString(), "");
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

namespace {

// The window shown and active, with the focus inside it.
bool Activate(QWidget* window) {
  window->activateWindow();
  QApplication::setActiveWindow(window);
  return QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000);
}

QAction* KindItem(WindowBRV* window, const QString& caption) {
  auto* tree = dynamic_cast<SourceViewerWindow*>(window);
  for (QAction* item : tree->findChild<QMenu*>(QStringLiteral("KindMenu"))->actions())
    if (item->text() == caption) return item;
  return nullptr;
}

}  // namespace

// Tab reaches every control a mouse can use, the document windows' in reading order from the
// tree: the tree, its buttons and the panes beside it, then round to the toolbar's buttons.
TEST_F(WindowAccess, TabReachesEveryControlInReadingOrder) {
  const struct {
    int window;  // in kWindows
    QStringList order;
  } cases[] = {
      {0, {}},
      {1, {}},
      {2, {}},
      {3, {"lstJSON", "segTreeActions", "txtContent", "txtSearch", "popContentMode"}},
      {4, {"lstXML", "segTreeActions", "segPreviewMode", "txtContent", "lstAttributes", "txtSearch"}},
  };
  for (const auto& c : cases) {
    const WindowCase& entry = kWindows[c.window];
    SCOPED_TRACE(entry.what);
    WindowBRV* window = entry.open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Activate(window));
    const QList<QWidget*> focusable = AccessibleWalk::TabFocusable(window);
    QWidget* start = c.order.isEmpty() ? (focusable.isEmpty() ? nullptr : focusable.first())
                                       : window->findChild<QWidget*>(c.order.first());
    const QList<QWidget*> chain = AccessibleWalk::TabChain(start);
    if (!c.order.isEmpty()) {
      // Then round to the toolbar's buttons that are on (a disabled one takes no focus).
      QStringList order = c.order;
      for (const QString& name : AccessibleWalk::Names(focusable))
        if (name == QLatin1String("QToolButton")) order << name;
      EXPECT_EQ(AccessibleWalk::Names(chain).join(QLatin1Char(',')).toStdString(), order.join(QLatin1Char(',')).toStdString());
    }
    QStringList missed;
    for (QWidget* control : focusable)
      if (!chain.contains(control)) missed << AccessibleWalk::Names({control});
    // A toolbar's buttons take no focus by themselves; a keyboard user needs them all the same.
    // (A search field's own buttons answer keys in the field: Escape clears it.)
    for (QToolBar* bar : window->findChildren<QToolBar*>())
      for (QToolButton* button : bar->findChildren<QToolButton*>())
        if (button->isVisible() && button->isEnabled() && !qobject_cast<QLineEdit*>(button->parentWidget()) &&
            !chain.contains(button))
          missed << button->text();
    EXPECT_EQ(missed.join(QLatin1Char(',')).toStdString(), "")
        << "reached: " << AccessibleWalk::Names(chain).join(QLatin1Char(',')).toStdString();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Alt and a letter open each menu of every window's bar; a document window's own menu sits
// after View and before Window.
TEST_F(WindowAccess, AltAndALetterOpenEachMenuOfEveryWindow) {
  const QStringList shared{"&File", "&Edit", "&View", "&Window", "&Help"};
  const QStringList own[] = {{}, {}, {}, {"&JSON"}, {"&XML"}};
  for (int which = 0; which < 5; ++which) {
    WindowBRV* window = kWindows[which].open();
    ASSERT_NE(window, nullptr);
    SCOPED_TRACE(kWindows[which].what);
    ASSERT_TRUE(Activate(window));
    QCoreApplication::processEvents();
    QStringList captions;
    for (QAction* top : window->menuBar()->actions()) captions << top->text();
    QStringList expected = shared;
    for (const QString& caption : own[which]) expected.insert(3, caption);
    EXPECT_EQ(captions.join(QLatin1Char(',')).toStdString(), expected.join(QLatin1Char(',')).toStdString());
    for (QAction* top : window->menuBar()->actions()) {
      const QKeySequence letter = QKeySequence::mnemonic(top->text());
      ASSERT_FALSE(letter.isEmpty()) << top->text().toStdString();
      QTest::keySequence(window, letter);
      EXPECT_EQ(QApplication::activePopupWidget(), top->menu()) << top->text().toStdString();
      while (QWidget* open = QApplication::activePopupWidget()) QTest::keyClick(open, Qt::Key_Escape);
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Each tree-bar command is its window's menu item too, on and off with its segment, and its key
// acts in the tree; the toolbar's exports are items as well.
TEST_F(WindowAccess, TheJSONTreeBarAndToolbarCommandsAreMenuItemsWithKeys) {
  auto* window = static_cast<wndJSONViewer*>(kWindows[3].open());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(Activate(window));
  QStringList asked;
  window->FieldsPrompt = [&](const QString& title, const QString&, const QString&, const QString&, const QString&,
                             const QString&, const QString&) {
    asked << title;
    return std::optional<PromptFields>();
  };
  window->ChildKindChooser = [&](bool) {
    asked << QStringLiteral("kind");
    return std::optional<QString>();
  };
  window->RemovalQuestion = [&] {
    asked << QStringLiteral("remove?");
    return false;
  };
  window->SaveDestinationChooser = [&](const QString& title, const QString&) {
    asked << title;
    return std::optional<QString>();
  };
  const struct {
    const char* caption;
    QKeySequence key;
  } items[] = {{"Add Node\u2026", QKeySequence(Qt::Key_Insert)},
               {"Edit Node\u2026", QKeySequence(Qt::Key_F2)},
               {"Remove Node", QKeySequence(Qt::Key_Delete)}};
  for (const auto& item : items) {
    QAction* action = KindItem(window, QString::fromUtf8(item.caption));
    ASSERT_NE(action, nullptr) << item.caption;
    EXPECT_EQ(action->shortcut(), item.key) << item.caption;
  }
  DesktopTableBRV* tree = window->lstJSON();
  // The root: add only, as the segments say.
  window->Rows().SelectRow(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy(); }, 5000));
  for (int i = 0; i < 3; ++i) {
    const QString tags[] = {SegmentedButtonBRV::kAddTag, SegmentedButtonBRV::kEditTag, SegmentedButtonBRV::kRemoveTag};
    EXPECT_EQ(KindItem(window, QString::fromUtf8(items[i].caption))->isEnabled(),
              window->TreeActions()->IsEnabledByTag(tags[i]))
        << items[i].caption;
  }
  EXPECT_FALSE(KindItem(window, QStringLiteral("Remove Node"))->isEnabled());
  // A member: each command by its item and by its key in the tree.
  for (int r = 0; r < tree->RowCount(); ++r)
    if (tree->CellTextAt(r, 0) == QLatin1String("name")) window->Rows().SelectRow(r);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy(); }, 5000));
  ASSERT_TRUE(KindItem(window, QStringLiteral("Remove Node"))->isEnabled());
  KindItem(window, QStringLiteral("Add Node\u2026"))->trigger();
  KindItem(window, QStringLiteral("Edit Node\u2026"))->trigger();
  KindItem(window, QStringLiteral("Remove Node"))->trigger();
  EXPECT_EQ(asked, (QStringList{"kind", "Edit JSON Node", "remove?"}));
  asked.clear();
  tree->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
  for (const auto& item : items) QTest::keySequence(tree, item.key);
  EXPECT_EQ(asked, (QStringList{"kind", "Edit JSON Node", "remove?"}));
  // Delete in the search field is the field's own.
  asked.clear();
  window->txtSearch()->setText(QStringLiteral("ab"));
  window->txtSearch()->setFocus();
  window->txtSearch()->setCursorPosition(0);
  QTest::keyClick(window->txtSearch(), Qt::Key_Delete);
  EXPECT_EQ(window->txtSearch()->text(), "b");
  EXPECT_TRUE(asked.isEmpty());

  // Export applies to the formatted document and the source, as the toolbar's button does.
  QAction* exportItem = KindItem(window, QStringLiteral("Export\u2026"));
  ASSERT_NE(exportItem, nullptr);
  EXPECT_FALSE(exportItem->isEnabled());
  window->findChild<QComboBox*>(QStringLiteral("popContentMode"))->setCurrentIndex(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return exportItem->isEnabled(); }, 5000));
  exportItem->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 5000));
  window->close();
}

TEST_F(WindowAccess, TheXMLTreeBarSwitchAndExportsAreMenuItems) {
  auto* window = static_cast<wndXMLViewer*>(kWindows[4].open());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(Activate(window));
  QStringList asked;
  window->FieldsPrompt = [&](const QString& title, const QString&, const QString&, const QString&, const QString&,
                             const QString&) {
    asked << title;
    return std::optional<XMLFieldAnswer>();
  };
  window->RemovalQuestion = [&] {
    asked << QStringLiteral("remove?");
    return false;
  };
  window->SaveDestinationChooser = [&](const QString& title, const QString&) {
    asked << title;
    return std::optional<QString>();
  };
  window->Rows().SelectRow(1);  // the first item element
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy(); }, 5000));
  int expected = 0;
  for (const char* caption : {"Add Element\u2026", "Edit Selection\u2026", "Remove Element"}) {
    QAction* item = KindItem(window, QString::fromUtf8(caption));
    ASSERT_NE(item, nullptr) << caption;
    ASSERT_TRUE(item->isEnabled()) << caption;
    item->trigger();
    ++expected;
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == expected && !window->IsBusy(); }, 5000))
        << caption << ": " << asked.join(',').toStdString();
  }
  EXPECT_EQ(asked.last(), "remove?");

  // The Text/XML switch: the items follow the segments both ways.
  QAction* asText = KindItem(window, QStringLiteral("Preview as Text"));
  QAction* asXML = KindItem(window, QStringLiteral("Preview as XML"));
  ASSERT_TRUE(asText && asXML);
  ASSERT_TRUE(asText->isEnabled());
  EXPECT_TRUE(asXML->isChecked());
  asText->trigger();
  EXPECT_EQ(window->segPreviewMode()->SelectedSegment(), 0);
  EXPECT_TRUE(asText->isChecked());
  window->segPreviewMode()->ClickSegment(1);
  EXPECT_TRUE(asXML->isChecked());

  asked.clear();
  expected = 0;
  for (const char* caption : {"Export Original XML\u2026", "Export Formatted XML\u2026"}) {
    QAction* item = KindItem(window, QString::fromUtf8(caption));
    ASSERT_NE(item, nullptr) << caption;
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->isEnabled(); }, 5000)) << caption;
    item->trigger();
    ++expected;
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == expected; }, 5000)) << caption;
  }
  window->close();
}

namespace {

// What a real prompt does to its window: it takes the activation while it shows and hands it
// back when it closes.
void ShowModalAWhile() {
  QDialog prompt;
  auto* field = new QLineEdit(&prompt);
  QTimer::singleShot(50, &prompt, [&] { prompt.accept(); });
  prompt.open();
  field->setFocus();
  prompt.exec();
}

}  // namespace

// A keyboard user starts in the tree: the window opens while the tree is still off for its load.
TEST_F(WindowAccess, TheTreeHasTheFirstFocusOfItsWindow) {
  for (int which : {3, 4}) {
    SCOPED_TRACE(kWindows[which].what);
    auto* window = dynamic_cast<SourceViewerWindow*>(kWindows[which].open());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Activate(window));
    EXPECT_EQ(window->focusWidget(), window->findChild<DesktopTableBRV*>());
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The tree has the keys again once a prompt of its bar has closed and the edit has run.
TEST_F(WindowAccess, TheTreeHasTheKeysAgainAfterThePromptOfItsBar) {
  for (int which : {3, 4}) {
    SCOPED_TRACE(kWindows[which].what);
    auto* window = dynamic_cast<SourceViewerWindow*>(kWindows[which].open());
    ASSERT_NE(window, nullptr);
    DesktopTableBRV* tree = window->findChild<DesktopTableBRV*>();
    ASSERT_TRUE(Activate(window));
    SegmentedButtonBRV* bar = nullptr;
    if (auto* json = qobject_cast<wndJSONViewer*>(window)) {
      json->FieldsPrompt = [&](const QString&, const QString&, const QString& name, const QString&, const QString&,
                               const QString&, const QString&) {
        ShowModalAWhile();
        return std::optional<PromptFields>(PromptFields{name, QStringLiteral("two")});
      };
      bar = json->TreeActions();
      for (int r = 0; r < tree->RowCount(); ++r)
        if (tree->CellTextAt(r, 0) == QLatin1String("name")) json->Rows().SelectRow(r);
    } else {
      auto* xml = qobject_cast<wndXMLViewer*>(window);
      xml->FieldsPrompt = [&](const QString&, const QString&, const QString& name, const QString&, const QString&,
                              const QString&) {
        ShowModalAWhile();
        return std::optional<XMLFieldAnswer>(XMLFieldAnswer{name, QStringLiteral("changed")});
      };
      bar = xml->segTreeActions();
      xml->Rows().SelectRow(1);
    }
    window->CloseSaveQuestion = [](const QString&) { return -1; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy(); }, 5000));
    tree->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == tree; }, 1000));
    ASSERT_TRUE(bar->IsEnabledByTag(SegmentedButtonBRV::kEditTag));
    bar->PressButtonWithTag(SegmentedButtonBRV::kEditTag);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->IsBusy() && window->isWindowModified(); }, 5000));
    ASSERT_TRUE(Activate(window));
    EXPECT_EQ(QApplication::focusWidget(), tree) << "after the prompt closed";
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// About has no control to focus: it holds the keys itself, so Escape closes it after its menu
// bar was used by the keys and after another window was in front. Each Escape goes where Qt
// sends a key: the focused control, else the active window.
TEST_F(WindowAccess, EscapeClosesAboutAfterItsMenuBarAndAfterAnotherWindow) {
  const auto pressEscape = [] {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!target) return;
    QTest::keyClick(target, Qt::Key_Escape);
    QCoreApplication::processEvents();
  };
  QPointer<WindowBRV> welcome;
  for (const bool menu : {true, false}) {
    SCOPED_TRACE(menu ? "after the Help menu" : "after the welcome window");
    QPointer<WindowBRV> about = kWindows[2].open();
    ASSERT_TRUE(about);
    ASSERT_TRUE(Activate(about));
    QCoreApplication::processEvents();
    if (menu) {
      QAction* help = nullptr;
      for (QAction* top : about->menuBar()->actions())
        if (top->text() == QLatin1String("&Help")) help = top;
      ASSERT_TRUE(help);
      QTest::keySequence(about, QKeySequence::mnemonic(help->text()));
      ASSERT_EQ(QApplication::activePopupWidget(), help->menu());
      // The first Escape closes the menu. Offscreen no window manager hands the activation back
      // once the menu has gone; the window's focus is what it gets back.
      pressEscape();
      ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
      if (QApplication::activeWindow() != about) {
        ASSERT_TRUE(Activate(about));
      }
    } else {
      welcome = kWindows[0].open();
      ASSERT_TRUE(welcome && Activate(welcome));
      ASSERT_TRUE(Activate(about));
    }
    ASSERT_TRUE(about && about->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), about.data()) << "the keys are the window's own";
    pressEscape();
    EXPECT_TRUE(!about || !about->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}
