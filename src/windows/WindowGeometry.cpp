/*
 * Fits saved window frames to the attached displays using plain integer geometry. Saved text
 * becomes numbers in ParseFrameField, where -1 stands for no value, and the two Fix functions then
 * edit a WindowDimensionsBRV in place. CenteredTopLeft supplies a position when there is none to
 * keep, and the last two functions map a rectangle or a corner back to a display index. Apart from
 * CurrentDisplays, the functions work on the display list they are given.
 */
#include "windows/WindowGeometry.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace WindowGeometry {

QList<DisplayArea> CurrentDisplays() {
  QList<DisplayArea> displays;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) displays.append({primary->geometry(), primary->availableGeometry()});
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen == primary) continue;
    displays.append({screen->geometry(), screen->availableGeometry()});
  }
  return displays;
}

qint64 MenuBarHeight() { return 0; }

qint64 ParseFrameField(const QString& text) {
  if (text.isEmpty()) return -1;
  static const QRegularExpression number(
      QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
  // The pattern is anchored at the start only, so trailing text is ignored: "12.9px" gives 12 and
  // "1e3" gives 1000.
  const QRegularExpressionMatch match = number.match(text);
  if (!match.hasMatch()) return 0;
  const double value = match.captured(0).trimmed().toDouble();
  // A number too large for a double, such as "1e999", converts to infinity and is read as 0.
  if (!std::isfinite(value)) return 0;
  return static_cast<qint64>(std::trunc(value));
}

namespace {

std::pair<qint64, qint64> DisplaySums(const QList<DisplayArea>& displays) {
  qint64 totalHeight = 0;
  qint64 totalWidth = 0;
  for (const DisplayArea& display : displays) {
    totalHeight += display.geometry.height();
    totalWidth += display.geometry.width();
  }
  return {totalHeight, totalWidth};
}

}  // namespace

bool FixTopLeftBRV(WindowDimensionsBRV& dims, const QList<DisplayArea>& displays,
                   const WindowFacts& window, qint64 menuBarHeight) {
  // Top is the content's edge, so the frame must fit above it: with no menu bar and a frame of 30,
  // a top below 31 is dropped.
  if (dims.top != -1 && dims.top < menuBarHeight + window.frameHeight + 1) dims.top = -1;
  // Keeps at least 20 pixels of the window right of x = 0: at width 600, a left below -580 is
  // dropped.
  if (dims.left != -1 && dims.left < 20 - window.width) dims.left = -1;
  // False is also the answer when just one of the two was dropped; the caller has to look at both
  // fields.
  if (dims.top == -1 || dims.left == -1) return false;

  // The sums of all display sizes accept places where no display is (below a short display
  // beside a tall one, say). Keep a frame only when its title bar strip meets a usable area.
  const qint64 barHeight = std::max<qint64>(window.frameHeight, 1);
  // The strip lies directly above the content and is at least 1 by 1, because an empty rectangle
  // would intersect nothing.
  const QRect titleBar(int(dims.left), int(dims.top - barHeight), int(std::max<qint64>(window.width, 1)),
                       int(barHeight));
  for (const DisplayArea& display : displays) {
    const QRect meet = titleBar.intersected(display.available);
    // Twenty pixels of the strip on one display are enough; a narrower strip must fit by its whole
    // width.
    if (!meet.isEmpty() && meet.width() >= std::min<qint64>(20, titleBar.width())) return false;
  }
  dims.top = -1;
  dims.left = -1;
  return true;
}

void FixWidthHeightBRV(WindowDimensionsBRV& dims, const QList<DisplayArea>& displays,
                       const WindowFacts& window, qint64 menuBarHeight) {
  const auto [totalHeight, totalWidth] = DisplaySums(displays);
  // Two displays of 1080 sum to 2160, so with a frame of 30 and no menu bar a height of 3000
  // becomes 2129.
  if (dims.height > totalHeight) dims.height = totalHeight - window.frameHeight - menuBarHeight - 1;
  if (dims.width > totalWidth) dims.width = totalWidth;
  if (dims.width != -1) {
    // The maximum is applied last and wins if the limits conflict. A width of -1 is skipped so
    // that it still means no value.
    dims.width = std::min(std::max(dims.width, window.minimumWidth), window.maximumWidth);
  }
  if (dims.height != -1) {
    dims.height = std::min(std::max(dims.height, window.minimumHeight), window.maximumHeight);
  }
}

QPoint CenteredTopLeft(const DisplayArea& main, qint64 width, qint64 height, qint64 frameHeight,
                       qint64 menuBarHeight) {
  const double availableHeight = main.available.height();
  // With 1040 available, a height of 600, a frame of 30 and no menu bar, this is 410 / 3 + 30,
  // truncated to 166.
  qint64 top = static_cast<qint64>(
      std::trunc((availableHeight - double(height) - double(frameHeight)) / 3.0 +
                 double(menuBarHeight) + double(frameHeight)));
  const qint64 lowest = main.available.top() + frameHeight;
  // A window taller than the available area would otherwise get its title bar pushed above that
  // area.
  if (top < lowest) top = lowest;
  const qint64 left = static_cast<qint64>(
      std::trunc(double(main.geometry.width()) / 2.0 - double(width) / 2.0) + main.geometry.left());
  return QPoint(int(left), int(top));
}

int ScreenIndex(const QRect& window, const QList<DisplayArea>& displays) {
  const qint64 area = qint64(window.height()) * window.width();
  std::vector<std::pair<double, int>> shares;
  for (int i = 0; i < displays.size(); ++i) {
    const QRect& display = displays.at(i).geometry;
    const qint64 relLeft = qint64(window.left()) - display.left();
    const qint64 relTop = qint64(window.top()) - display.top();
    // The window is clipped in coordinates relative to this display, so the display spans 0 to its
    // width and height.
    const qint64 l0 = std::max<qint64>(relLeft, 0);
    const qint64 r = std::min<qint64>(relLeft + window.width(), display.width());
    const qint64 t0 = std::max<qint64>(relTop, 0);
    const qint64 b = std::min<qint64>(relTop + window.height(), display.height());
    const qint64 overlap = (r < l0 || b < t0) ? 0 : (r - l0) * (b - t0);
    // A window of zero area matches here as well, which keeps the division below from dividing by
    // zero.
    if (overlap == area) return i;
    shares.emplace_back(double(overlap) / double(area), i);
  }
  if (shares.empty()) return -1;
  // Ascending and stable, so among equal shares the later display ends up last and is chosen: half
  // on 0 and half on 1 gives 1.
  std::stable_sort(shares.begin(), shares.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (shares.back().first == 0.0) return -1;
  return shares.back().second;
}

int ScreenOfTopLeft(const QPoint& topLeft, const QList<DisplayArea>& displays) {
  for (int i = 0; i < displays.size(); ++i) {
    const QRect& d = displays.at(i).geometry;
    // The right and bottom edges are exclusive, so a corner on the border of two adjoining
    // displays belongs to just one.
    if (d.left() <= topLeft.x() && topLeft.x() < d.left() + d.width() && d.top() <= topLeft.y() &&
        topLeft.y() < d.top() + d.height()) {
      return i;
    }
  }
  return -1;
}

}  // namespace WindowGeometry
