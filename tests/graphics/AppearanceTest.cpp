#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "graphics/Appearance.h"
#include "graphics/AppearanceObserver.h"

TEST(Appearance, ReadsDarknessFromTheWindowColour) {
  struct Case {
    QColor window;
    bool dark;
  };
  for (const Case& c : {Case{Qt::white, false}, Case{QColor(0xec, 0xec, 0xec), false}, Case{QColor(0x1e, 0x1e, 0x1e), true},
                        Case{QColor(0, 0, 160), true}, Case{QColor(255, 255, 0), false}, Case{QColor(0x80, 0x80, 0x80), false}}) {
    QPalette palette;
    palette.setColor(QPalette::Window, c.window);
    EXPECT_EQ(Appearance::IsDark(palette), c.dark) << c.window.name().toStdString();
  }
  EXPECT_NE(Appearance::ColorKey(QColor(1, 2, 3)), Appearance::ColorKey(QColor(1, 2, 4)));
  EXPECT_NE(Appearance::ColorKey(QColor(1, 2, 3, 255)), Appearance::ColorKey(QColor(1, 2, 3, 254)));
}

TEST(AppearanceObserver, SignalsOnlyWhenTheAppearanceFlips) {
  AppearanceObserver* observer = AppearanceObserver::Shared();
  ASSERT_EQ(observer, AppearanceObserver::Shared());
  const QPalette saved = QApplication::palette();
  QSignalSpy flips(observer, &AppearanceObserver::AppearanceChanged);
  QSignalSpy changes(observer, &AppearanceObserver::PaletteChanged);

  QPalette light = saved;
  light.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
  light.setColor(QPalette::WindowText, QColor(0x10, 0x10, 0x10));
  QApplication::setPalette(light);
  const int flipsAfterLight = flips.count();

  QPalette dark = saved;
  dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  QApplication::setPalette(dark);
  EXPECT_TRUE(observer->IsDark());
  ASSERT_EQ(flips.count(), flipsAfterLight + 1);
  EXPECT_TRUE(flips.last().at(0).toBool());

  dark.setColor(QPalette::WindowText, QColor(0xfa, 0xfa, 0xfa));
  QApplication::setPalette(dark);  // still dark: a palette change, no flip
  EXPECT_EQ(flips.count(), flipsAfterLight + 1);
  EXPECT_GE(changes.count(), 3);

  QApplication::setPalette(saved);
  EXPECT_FALSE(observer->IsDark());
  EXPECT_FALSE(flips.last().at(0).toBool());
}
