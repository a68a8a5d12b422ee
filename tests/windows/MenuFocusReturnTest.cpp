// A menu chosen by keys gives the keys back to the control it took them from before its item
// runs. A reader hears where they stay: the control of the window the item opened (a window or a
// modal box), never the one they passed through; when the item opens nothing, the control they
// came back to, once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/AccessibleEvents.h"
#include "windows/AccessibleItemFocus.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuFocusReturn.h"
#include "windows/WindowBRV.h"

TEST(MenuFocusReturn, TheKeysComingBackFromAMenuAreToldOnlyWhereTheyStay) {
  MenuFocusReturn::Install();
  QMainWindow window;
  auto* list = new QListWidget;
  list->addItems({QStringLiteral("first"), QStringLiteral("second")});
  list->setAccessibleName(QStringLiteral("Lines"));
  new AccessibleItemFocus(list);
  window.setCentralWidget(list);
  QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Box"));
  QPointer<QDialog> opened;
  QStringList toldInModal;
  AccessibleEvents* told = nullptr;
  QObject::connect(menu->addAction(QStringLiteral("Open Window")), &QAction::triggered, [&] {
    opened = new QDialog(&window);
    opened->setAttribute(Qt::WA_DeleteOnClose);
    (new QPushButton(QStringLiteral("Close"), opened))->setDefault(true);
    opened->show();
  });
  QObject::connect(menu->addAction(QStringLiteral("Ask")), &QAction::triggered, [&] {
    QDialog box(&window);
    (new QPushButton(QStringLiteral("Answer"), &box))->setDefault(true);
    QTimer::singleShot(200, &box, [&] {
      toldInModal = told->Of(QAccessible::Focus);
      box.accept();
    });
    box.exec();
  });
  menu->addAction(QStringLiteral("Nothing"));
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  list->setCurrentRow(1);
  const struct {
    int downs;
    const char* heard;
  } cases[] = {{2, "Focus ListItem \"second\""}, {0, "Focus Button \"Close\""}, {1, "Focus Button \"Answer\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 2000));
    QTest::qWait(MenuFocusReturn::kSettleMs * 2);
    QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 2000));
    AccessibleEvents events(AccessibleEvents::Framework);
    told = &events;
    toldInModal.clear();
    for (int i = 0; i < c.downs; ++i) QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    QTest::qWait(MenuFocusReturn::kSettleMs * 4);
    // The menu itself is told as it takes the keys; what counts is where they go after it.
    QStringList heard;
    for (const QString& line : c.downs == 1 ? toldInModal : events.Of(QAccessible::Focus))
      if (!line.startsWith(QLatin1String("Focus PopupMenu "))) heard << line;
    // Offscreen a closed menu may leave no window active, and then the keys are nowhere.
    const bool nowhere = c.downs == 2 && !list->hasFocus();
    EXPECT_EQ(heard.join(QLatin1Char('\n')).toStdString(), nowhere ? "" : c.heard) << events.lines.join('\n').toStdString();
    if (opened) opened->close();
    told = nullptr;
  }
}

// A box that closes gives the keys back to the window below it, and what asked may open the next
// box at once (an answer refused): the desktop hands the keys to the window below in between, and a
// reader would hear a control that no longer holds them. Only the boxes are told, and once the last
// closes with nothing after it, the control the keys came back to, once.
TEST(MenuFocusReturn, TheKeysPassingBetweenTwoBoxesAreNotToldOnTheWindowBelow) {
  MenuFocusReturn::Install();
  QMainWindow window;
  auto* list = new QListWidget;
  list->addItems({QStringLiteral("first"), QStringLiteral("second")});
  new AccessibleItemFocus(list);
  window.setCentralWidget(list);
  QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Box"));
  const auto ask = [&](const char* button) {
    QDialog box(&window);
    (new QPushButton(QString::fromLatin1(button), &box))->setDefault(true);
    QTimer::singleShot(MenuFocusReturn::kSettleMs * 3, &box, [&] { box.accept(); });
    box.exec();
    // As the desktop does once a box has gone, before what asked shows the next.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, MenuFocusReturn::kBoxSettleMs / 2));
  };
  QObject::connect(menu->addAction(QStringLiteral("Ask")), &QAction::triggered, [&] {
    ask("Answer");
    ask("Refused");
  });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  list->setCurrentRow(1);
  list->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 2000));
  QTest::qWait(MenuFocusReturn::kSettleMs * 2);
  QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 2000));
  AccessibleEvents events(AccessibleEvents::Framework);
  QTest::keyClick(menu, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }, 2000));
  QTest::qWait(MenuFocusReturn::kBoxSettleMs * 2);
  QStringList heard;
  for (const QString& line : events.Of(QAccessible::Focus))
    if (!line.startsWith(QLatin1String("Focus PopupMenu "))) heard << line;
  EXPECT_EQ(heard.join(QLatin1Char('\n')).toStdString(),
            "Focus Button \"Answer\"\nFocus Button \"Refused\"\nFocus ListItem \"second\"")
      << events.lines.join('\n').toStdString();
}

namespace {

// Each focus event told for a bar, by the bar's name and the menu's title.
QStringList& BarFocusTold() {
  static QStringList told;
  return told;
}

void TakeBarFocus(QAccessibleEvent& event) {
  auto* bar = qobject_cast<QMenuBar*>(event.object());
  if (event.type() == QAccessible::Focus && bar && event.child() >= 0)
    BarFocusTold() << bar->objectName() + QLatin1Char(' ') + bar->actions().value(event.child())->text();
}

}  // namespace

// The menus are shared by every window's bar and by the application's own, which is never shown:
// a menu reached by its letter, and reached again as its menu closes by Escape, is told once, for
// the bar of the window it was opened in.
TEST(MenuFocusReturn, AMenuReachedInOneBarIsToldOnceForThatBar) {
  QMenuBar shared;
  shared.setObjectName(QStringLiteral("shared"));
  for (const char* title : {"&File", "&Edit", "&Help"})
    shared.addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
  MenuBarAccess::TellOwnMenusOnly(&shared);
  WindowBRV first;
  WindowBRV second;
  for (WindowBRV* window : {&first, &second}) {
    window->InstallMenusBRV(shared.actions());
    window->menuBar()->setObjectName(window == &first ? QStringLiteral("first") : QStringLiteral("second"));
    window->setCentralWidget(new QListWidget);
    window->show();
  }
  // Asked again, as a bar that gains menus would be: still one event per menu reached.
  MenuBarAccess::TellOwnMenusOnly(first.menuBar());
  BarFocusTold().clear();
  AccessibleNotify::SetObserver(&TakeBarFocus);
  const struct {
    WindowBRV* window;
    Qt::Key letter;
    const char* heard;
  } cases[] = {{&first, Qt::Key_H, "first &Help"}, {&second, Qt::Key_F, "second &File"}, {&first, Qt::Key_E, "first &Edit"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard);
    c.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
    c.window->centralWidget()->setFocus();
    QTest::qWait(MenuFocusReturn::kSettleMs * 2);
    BarFocusTold().clear();
    QTest::keyClick(c.window, c.letter, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 2000));
    EXPECT_EQ(BarFocusTold().join(QLatin1Char('\n')).toStdString(), c.heard);
    BarFocusTold().clear();
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTest::qWait(MenuFocusReturn::kSettleMs * 4);
    // Offscreen a closed menu may leave no window active, and then the keys are nowhere.
    const bool nowhere = !c.window->isActiveWindow();
    EXPECT_EQ(BarFocusTold().join(QLatin1Char('\n')).toStdString(), nowhere ? "" : c.heard);
    QTest::keyClick(c.window->menuBar(), Qt::Key_Escape);
  }
  AccessibleNotify::SetObserver({});
}
