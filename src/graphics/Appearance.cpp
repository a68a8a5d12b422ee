/*
 * Derives light or dark and the system colours from the application palette at the time of the
 * call; nothing is cached, so the next query after a palette change gives the new colours.
 */
#include "graphics/Appearance.h"

#include <QGuiApplication>

namespace {

QPalette ApplicationPalette() {
  if (!qGuiApp) return QPalette(Qt::black, Qt::white);
  return QGuiApplication::palette();
}

}  // namespace

namespace Appearance {

bool IsDark(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Active, QPalette::Window);
  // Perceived brightness, so a saturated blue window counts as dark and a yellow one as light.
  const double luma = 0.299 * window.redF() + 0.587 * window.greenF() + 0.114 * window.blueF();
  // Pure blue gives 0.114 and is dark; pure yellow gives 0.299 + 0.587 = 0.886 and is light.
  // Exactly 0.5 counts as light.
  return luma < 0.5;
}

bool IsDarkMode() {
  if (!qGuiApp) return false;
  return IsDark(QGuiApplication::palette());
}

QColor TextColor() { return ApplicationPalette().color(QPalette::Active, QPalette::WindowText); }

QColor DisabledTextColor() {
  return ApplicationPalette().color(QPalette::Disabled, QPalette::WindowText);
}

QColor FillColor() { return ApplicationPalette().color(QPalette::Active, QPalette::Button); }

QColor FrameColor() { return ApplicationPalette().color(QPalette::Active, QPalette::Mid); }

// Opaque red gives "#ffff0000"; the same red with another alpha gives a different key.
QString ColorKey(const QColor& color) { return color.name(QColor::HexArgb); }

}  // namespace Appearance
