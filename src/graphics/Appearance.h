#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

// Light or dark appearance, and the system colours that follow it. Qt has no colour-scheme
// query, so the appearance is read from the palette's window colour. Every subsystem asks
// here.
namespace Appearance {

// True when the palette's window colour is dark.
bool IsDark(const QPalette& palette);

// The application palette's appearance; false without a GUI application.
bool IsDarkMode();

// The application palette's colours for text, disabled text, control fill and control frame.
QColor TextColor();
QColor DisabledTextColor();
QColor FillColor();
QColor FrameColor();

// A text form that tells every colour apart, alpha included ("#AARRGGBB"); used in cache keys.
QString ColorKey(const QColor& color);

}  // namespace Appearance
