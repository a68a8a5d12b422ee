#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include "windows/WindowDimensionsBRV.h"

// Frame fitting as pure functions of the displays, so they can be tested without real screens.
namespace WindowGeometry {

// One attached display: its whole area and the part not covered by panels and docks.
struct DisplayArea {
  QRect geometry;
  QRect available;
};

// The window facts the fitting steps need.
struct WindowFacts {
  qint64 width = 0;        // current content width
  qint64 frameHeight = 0;  // title bar and toolbar above the content
  qint64 minimumWidth = 0;
  qint64 maximumWidth = 32000;
  qint64 minimumHeight = 0;
  qint64 maximumHeight = 32000;
};

// The attached displays, the primary one first.
QList<DisplayArea> CurrentDisplays();

// The height of a global menu bar; the desktops this runs on keep menus inside the window.
qint64 MenuBarHeight();

// Reads one saved frame field: empty gives -1; otherwise the leading decimal number, truncated
// toward zero, 0 when the text does not begin with a number.
qint64 ParseFrameField(const QString& text);

// Drops a top or left that would put the window out of reach. Returns true when the frame's
// title bar meets no display's available area, in which case top and left are both dropped and
// the caller centres the window instead.
bool FixTopLeftBRV(WindowDimensionsBRV& dims, const QList<DisplayArea>& displays,
                   const WindowFacts& window, qint64 menuBarHeight);

// Fits width and height to the displays and to the window's size limits.
void FixWidthHeightBRV(WindowDimensionsBRV& dims, const QList<DisplayArea>& displays,
                       const WindowFacts& window, qint64 menuBarHeight);

// The content position that centres a window on display 0, a third of the way down.
QPoint CenteredTopLeft(const DisplayArea& main, qint64 width, qint64 height, qint64 frameHeight,
                       qint64 menuBarHeight);

// Index of the display holding the window: the first holding all of it, else the one with the
// largest share; -1 when it touches none.
int ScreenIndex(const QRect& window, const QList<DisplayArea>& displays);

// Index of the first display whose area holds the window's top-left corner; -1 when none does.
int ScreenOfTopLeft(const QPoint& topLeft, const QList<DisplayArea>& displays);

}  // namespace WindowGeometry
