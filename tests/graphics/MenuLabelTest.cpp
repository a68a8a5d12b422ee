/*
 * Tests menu items and label measurements on live Qt widgets, without showing a window. The menu
 * tests append items and read back the resulting QAction, its icon pixels included; the control
 * tests compare measured heights with Qt's own font metrics and build small widget trees to check
 * the names in a path. Null widgets are expected to raise NilObjectException throughout.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>

#include "TestPictures.h"
#include "core/NilObjectException.h"
#include "graphics/ExtensionMenu.h"
#include "graphics/ExtensionRectControl.h"

TEST(ExtensionMenu, SeparatorIsDisabledAndLeftOutOfTheRefresh) {
  QMenu menu;
  ExtensionMenu::AddSeparatorBRV(&menu);
  ASSERT_EQ(menu.actions().size(), 1);
  QAction* separator = menu.actions().first();
  EXPECT_TRUE(separator->isSeparator());
  EXPECT_FALSE(separator->isEnabled());
  EXPECT_FALSE(ExtensionMenu::AutoEnable(separator));
  EXPECT_TRUE(separator->text().isEmpty()) << "the menu style draws a separator's text across its line";
  EXPECT_THROW(ExtensionMenu::AddSeparatorBRV(nullptr), NilObjectException);
}

TEST(ExtensionMenu, AppendSetsEveryPartInOneCall) {
  QMenu menu;
  ExtensionMenu::AppendBRV(&menu, QStringLiteral("Copy Name"));
  QAction* plain = menu.actions().last();
  EXPECT_EQ(plain->text(), QStringLiteral("Copy Name"));
  EXPECT_TRUE(plain->isEnabled());
  EXPECT_FALSE(plain->isCheckable());
  EXPECT_TRUE(ExtensionMenu::AutoEnable(plain));
  // An item appended without an index reports -1.
  EXPECT_EQ(ExtensionMenu::Index(plain), -1);
  EXPECT_TRUE(plain->icon().isNull());

  // Different colours for the two bitmaps make it visible which one the icon holds.
  auto icon = std::make_shared<PictureBRV>(TestPictures::Solid(16, 16, Qt::red), TestPictures::Solid(32, 32, Qt::blue));
  // Every optional argument is given a value unlike its default, so one that gets lost shows up in
  // the checks below.
  QAction* full = ExtensionMenu::AppendBRV(&menu, QStringLiteral("Copy Path"), QVariant(42), false, icon, true,
                                           QStringLiteral("mnuCopyPath"), false, 3);
  EXPECT_EQ(menu.actions().last(), full);
  EXPECT_EQ(full->data().toInt(), 42);
  EXPECT_FALSE(full->isEnabled());
  EXPECT_TRUE(full->isChecked());
  EXPECT_EQ(full->objectName(), QStringLiteral("mnuCopyPath"));
  EXPECT_FALSE(ExtensionMenu::AutoEnable(full));
  EXPECT_EQ(ExtensionMenu::Index(full), 3);
  // The item shows the 2x bitmap at the 1x size, and keeps its own copy of it.
  const QPixmap shown = full->icon().pixmap(QSize(16, 16), 2.0);
  EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(16, 16));
  // Pixel (20,20) lies outside a 16x16 bitmap, so blue there means the 32x32 one was used.
  EXPECT_EQ(QColor(shown.toImage().pixel(20, 20)), QColor(Qt::blue));
  icon->Pic2x->Pixels().fill(Qt::green);
  EXPECT_EQ(QColor(full->icon().pixmap(QSize(16, 16), 2.0).toImage().pixel(20, 20)), QColor(Qt::blue));

  // The default constructor leaves both bitmaps empty; with just the 1x set, making the icon must
  // raise.
  auto broken = std::make_shared<PictureBRV>();
  broken->Pic = TestPictures::Solid(4, 4, Qt::red);
  EXPECT_THROW(ExtensionMenu::AppendBRV(&menu, QStringLiteral("x"), {}, true, broken), NilObjectException);
  EXPECT_THROW(ExtensionMenu::AppendBRV(nullptr, QStringLiteral("x")), NilObjectException);
}

TEST(ExtensionRectControl, BestHeightIsOneLineOrWrappedAtTheLabelsWidth) {
  QLabel label;
  QFont font = label.font();
  font.setPixelSize(13);
  label.setFont(font);
  const QFontMetricsF metrics(font);
  label.setText(QStringLiteral("Short"));
  label.resize(400, 10);
  EXPECT_EQ(ExtensionRectControl::GetBestHeightBRV(&label), static_cast<int>(std::ceil(metrics.height())));

  label.setText(QString());
  // Empty text still takes up one line.
  EXPECT_EQ(ExtensionRectControl::GetBestHeightBRV(&label), static_cast<int>(std::ceil(metrics.height())));

  const QString words = QStringLiteral("The file could not be saved because the disk is full and nothing was written.");
  label.setText(words);
  label.resize(120, 10);
  const int wrapped = ExtensionRectControl::GetBestHeightBRV(&label);
  // The box height of 999999 puts no limit on the text, so the width of 120 alone decides the
  // wrapping.
  EXPECT_EQ(wrapped,
            static_cast<int>(std::ceil(metrics.boundingRect(QRectF(0, 0, 120, 999999), Qt::TextWordWrap, words).height())));
  EXPECT_GT(wrapped, 2 * static_cast<int>(metrics.height()));

  // The first character's font decides, even when later characters are larger.
  label.setText(QStringLiteral("<span style=\"font-size:10px\">a</span><span style=\"font-size:40px\">b</span>"));
  label.resize(400, 10);
  // One line of 10-pixel text is expected although the second character is 40 pixels high.
  QFont small = font;
  small.setPixelSize(10);
  EXPECT_EQ(ExtensionRectControl::GetBestHeightBRV(&label), static_cast<int>(std::ceil(QFontMetricsF(small).height())));
  EXPECT_THROW(ExtensionRectControl::GetBestHeightBRV(nullptr), NilObjectException);
}

TEST(ExtensionRectControl, PathNamesContainersOutermostFirst) {
  QWidget window;
  window.setObjectName(QStringLiteral("wndMain"));
  // The window deletes its child widgets, so the tree needs no cleanup here.
  auto* pane = new QWidget(&window);
  pane->setObjectName(QStringLiteral("B"));
  auto* field = new QLabel(pane);
  field->setObjectName(QStringLiteral("A"));
  // The top-level window's name is left out: the path is B.A, not wndMain.B.A.
  EXPECT_EQ(ExtensionRectControl::PathToControlBRV(field), QStringLiteral("B.A"));
  EXPECT_EQ(ExtensionRectControl::PathToControlBRV(pane), QStringLiteral("B"));

  QLabel loose;
  loose.setObjectName(QStringLiteral("lblLoose"));
  // A control with no parent gets its class name in front instead.
  EXPECT_EQ(ExtensionRectControl::PathToControlBRV(&loose), QStringLiteral("QLabel.lblLoose"));
  EXPECT_THROW(ExtensionRectControl::PathToControlBRV(nullptr), NilObjectException);
}
