/*
 * Checks that palettes are judged dark or light from their window colour, on bright, dark, grey
 * and strongly coloured samples, and that colour keys differ when a single channel, blue or alpha,
 * differs by one.
 */
#include <QApplication>
#include <gtest/gtest.h>

#include "graphics/Appearance.h"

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
