/*
 * Draws a divider bar and turns mouse movement on it into steps along its axis. A managed bar
 * registers with its host's manager when first shown and sends its steps there; other bars emit
 * signals instead. Movement the layout could not use returns as mDebt, which a later movement in
 * the opposite direction pays off before the bar moves again. This keeps the bar under the mouse
 * after it was pushed past a limit.
 */
#include "controls/split/SplitterBarBRV.h"

#include "controls/split/BRVAutoSplitManager.h"
#include "prefs/CoreBasicUI.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Dark appearance: the window colour of the widget's palette is dark.
bool IsDarkMode(const QWidget* w) { return w->palette().color(QPalette::Window).lightness() < 128; }

// Transparency is the inverse of alpha: 0 is opaque, and 215 gives an alpha of 40.
QColor Tint(bool white, int transparency) { return white ? QColor(255, 255, 255, 255 - transparency) : QColor(0, 0, 0, 255 - transparency); }

struct Palette {
  QColor single, lineMinus, lineZero, linePlus, gripFill, gripOutline, dotHighlight, dot;
};

Palette Colours(bool dark) {
  if (dark)
    return {Tint(true, 215), Tint(true, 230), Tint(true, 215), Tint(false, 235),
            Tint(true, 240), Tint(true, 220), Tint(true, 210), Tint(true, 185)};
  return {Tint(false, 225), Tint(false, 235), Tint(false, 225), Tint(true, 170),
          Tint(false, 245), Tint(false, 232), Tint(true, 170), Tint(false, 200)};
}

int Sign(int v) { return v < 0 ? -1 : 1; }

// Mouse and show events are event-loop entries: a failure is logged, never passed to Qt.
template <typename F>
void Guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Splitter bar %1: ").arg(QLatin1String(what)) + QString::fromUtf8(e.what()));
  }
}

}  // namespace

SplitterBarBRV::SplitterBarBRV(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

// A square bar counts as vertical.
SplitterBarBRV::SplitterAxis SplitterBarBRV::InferredAxis() const {
  return height() < width() ? SplitterAxis::Horizontal : SplitterAxis::Vertical;
}

void SplitterBarBRV::SetAxis(SplitterAxis) {
  UpdateCursor();
  update();
}

void SplitterBarBRV::UpdateCursor() {
  setCursor(Axis() == SplitterAxis::Vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
}

// The search starts at the parent and stops at the nearest container or window, so a bar inside an
// embedded container belongs to that container's manager and not to the window's.
QWidget* SplitterBarBRV::AutoHost() const {
  QWidget* p = parentWidget();
  while (p && !p->isWindow() && !BRVAutoSplitManager::IsContainer(p)) p = p->parentWidget();
  return p ? p : window();
}

void SplitterBarBRV::AbsorbUnusedDelta(int amount) {
  if (amount != 0) mDebt += amount;
}

// Moves the remembered mouse position back, so the next DragTo measures the amount again: after 10
// here, a mouse that has not moved yields a delta of 10.
void SplitterBarBRV::CompensateUnusedDelta(int amount) {
  if (amount == 0) return;
  if (Axis() == SplitterAxis::Vertical)
    mLastScreenX -= amount;
  else
    mLastScreenY -= amount;
}

// Runs its work once, however often the bar is shown again. AutoManaged must therefore be set
// before the first showing for the bar to reach a manager.
void SplitterBarBRV::Register() {
  if (mRegistered) return;
  mRegistered = true;
  UpdateCursor();
  if (!AutoManaged) return;
  if (auto manager = BRVAutoSplitManager::ForHost(AutoHost())) manager->RegisterSplitter(this);
}

void SplitterBarBRV::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Guarded("opening", [this] { Register(); });  // the first showing is the bar's opening
}

void SplitterBarBRV::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateCursor();
}

void SplitterBarBRV::BeginDrag(const QPoint& screen) {
  mDragging = true;
  mDebt = 0;
  mLastScreenX = screen.x();
  mLastScreenY = screen.y();
}

void SplitterBarBRV::DragTo(const QPoint& screen) {
  if (!mDragging) return;
  int delta;
  if (Axis() == SplitterAxis::Vertical) {
    delta = screen.x() - mLastScreenX;
    mLastScreenX = screen.x();
  } else {
    delta = screen.y() - mLastScreenY;
    mLastScreenY = screen.y();
  }
  // Pays off debt first. With a debt of 46, a delta of -60 clears it and passes on -14. Movement
  // in the direction of the debt is passed on in full, and Layout returns what it cannot use.
  if (delta != 0 && mDebt != 0 && Sign(delta) != Sign(mDebt)) {
    const int t = std::min(std::abs(delta), std::abs(mDebt));
    const int s = Sign(delta);
    mDebt += t * s;
    delta -= t * s;
  }
  if (delta == 0) return;
  if (AutoManaged) {
    if (auto manager = BRVAutoSplitManager::ForHost(AutoHost())) manager->SplitterDelta(this, delta);
  } else {
    Q_EMIT DragDelta(delta);
  }
}

// A release without a drag in progress is ignored, so DragEnded follows only a begun drag.
void SplitterBarBRV::EndDrag() {
  if (!mDragging) return;
  mDragging = false;
  if (!AutoManaged) Q_EMIT DragEnded();
}

void SplitterBarBRV::mousePressEvent(QMouseEvent* event) {
  BeginDrag(event->globalPosition().toPoint());
  event->accept();
}

void SplitterBarBRV::mouseMoveEvent(QMouseEvent* event) {
  // Measured on the screen, so moving the bar under the mouse does not disturb the drag.
  Guarded("drag", [&] { DragTo(event->globalPosition().toPoint()); });
  event->accept();
}

void SplitterBarBRV::mouseReleaseEvent(QMouseEvent* event) {
  EndDrag();
  event->accept();
}

void SplitterBarBRV::paintEvent(QPaintEvent*) {
  QPainter g(this);
  const Palette c = Colours(IsDarkMode(this));
  const int W = width();
  const int H = height();
  const bool vertical = Axis() == SplitterAxis::Vertical;
  // Along is the bar's long side; across its thickness. Everything below is drawn for a
  // vertical bar and transposed for a horizontal one.
  const int across = vertical ? W : H;
  const int along = vertical ? H : W;
  auto line = [&](double a0, double b0, double a1, double b1) {
    if (vertical)
      g.drawLine(QPointF(a0, b0), QPointF(a1, b1));
    else
      g.drawLine(QPointF(b0, a0), QPointF(b1, a1));
  };
  const int mid = across / 2;
  if (across < 10 || along < 26) {
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setPen(c.single);
    line(mid, 0, mid, along);
    return;
  }
  // The bar lines stop 3 pixels short of the grip. A bar 12 thick and 200 long gets a grip of 10
  // by 30 starting at 85, with the gap from 82 to 118.
  const double gw = std::min(12, across - 2);
  const double gh = std::min(30, along - 10);
  const double gx = (across - gw) / 2;
  const double gy = (along - gh) / 2;
  const int gapStart = std::max(0, static_cast<int>(std::floor(gy)) - 3);
  const int gapEnd = std::min(along, static_cast<int>(std::ceil(gy + gh)) + 3);
  g.setRenderHint(QPainter::Antialiasing, false);
  const QColor lines[3] = {c.lineMinus, c.lineZero, c.linePlus};
  for (int offset = -1; offset <= 1; ++offset) {
    const int x = mid + offset;
    if (x < 0 || x >= across) continue;
    g.setPen(lines[offset + 1]);
    if (gapStart > 0) line(x, 0, x, gapStart);
    if (gapEnd < along) line(x, gapEnd, x, along);
  }
  g.setRenderHint(QPainter::Antialiasing, true);
  auto rect = [&](double a, double b, double wa, double wb) { return vertical ? QRectF(a, b, wa, wb) : QRectF(b, a, wb, wa); };
  const double arc = gw / 2;
  QPainterPath grip;
  grip.addRoundedRect(rect(gx, gy, gw, gh), arc / 2, arc / 2);
  g.fillPath(grip, c.gripFill);
  QPainterPath outline;
  // Inset by half the pen's width, so the outline stays within the filled grip.
  outline.addRoundedRect(rect(gx + 0.5, gy + 0.5, gw - 1, gh - 1), arc / 2, arc / 2);
  g.setPen(c.gripOutline);
  g.setBrush(Qt::NoBrush);
  g.drawPath(outline);
  g.setPen(Qt::NoPen);
  // The spacing fits the shortest grip: a bar 26 long has one of 16, and the last highlight ends 8
  // from its centre.
  for (double offset : {-6.0, 0.0, 6.0}) {
    const double x = across / 2.0;
    const double y = along / 2.0 + offset;
    // The highlight goes first, shifted 0.6 along the bar, so its rim shows beside the dot drawn
    // over it.
    g.setBrush(c.dotHighlight);
    g.drawEllipse(rect(x - 1.4, y - 1.4 + 0.6, 2.8, 2.8));
    g.setBrush(c.dot);
    g.drawEllipse(rect(x - 1.4, y - 1.4, 2.8, 2.8));
  }
}
