/*
 * Turns Qt's widget events into the canvas's own events in three steps. A Qt handler calls the
 * matching Event_ method inside Guarded; that method updates the public pointer state, then calls
 * a protected virtual, whose base version calls the holder's On... handler if one is set. State is
 * updated before the virtual runs, so handlers can rely on it. Painting follows the same path,
 * with the backdrop drawn first and the Paint event on top of it.
 */
#include "graphics/CanvasBRV.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/RuntimeException.h"
#include "graphics/ExtensionGraphics.h"
#include "graphics/Graphics.h"
#include "prefs/CoreBasicUI.h"

// Without tracking, Qt reports moves only while a button is held, and MouseMove would not be
// raised for a hovering pointer.
CanvasBRV::CanvasBRV(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void CanvasBRV::SetBackdropBRV(PictureBRVPtr backdrop) {
  mBackdropBRV = std::move(backdrop);
  repaint();
}

bool CanvasBRV::CheckMouseWithin(qint64 x, qint64 y) const {
  // On a control 16 wide, x = 15 is inside and x = 16 is outside; a control of zero width or
  // height contains no point.
  return x >= 0 && x <= qint64(width()) - 1 && y >= 0 && y <= qint64(height()) - 1;
}

int CanvasBRV::WindowScaleFactor() const { return static_cast<int>(WindowScaleFactorF()); }

double CanvasBRV::WindowScaleFactorF() const {
  // window() returns the widget itself when it has no parent, so the parent is checked first to
  // tell a canvas without a holder.
  const QWidget* holder = parentWidget() ? window() : nullptr;
  return holder ? holder->devicePixelRatioF() : 1.0;
}

void CanvasBRV::Event_Paint(Graphics& g) {
  if (PictureBRVPtr backdrop = mBackdropBRV; backdrop && backdrop->Pic) {
    // Truncated toward zero: a difference of -1 gives 0, a larger backdrop a negative offset.
    const int x = static_cast<int>((width() - backdrop->Pic->Width()) / 2.0);
    // A 101-pixel backdrop on a 64-pixel canvas gives -37 / 2.0 = -18.5, so it starts at -18 and
    // is cut off at both ends.
    const int y = static_cast<int>((height() - backdrop->Pic->Height()) / 2.0);
    ExtensionGraphics::DrawPictureBRV(g, backdrop, x, y, WindowScaleFactor());
  }
  Paint(g);
}

bool CanvasBRV::Event_MouseDown(qint64 x, qint64 y) {
  // The press position seeds the drag position, so a first drag event at the same point is dropped
  // by Event_MouseDrag.
  MouseLastDragX = x;
  MouseLastDragY = y;
  MouseIsWithin = CheckMouseWithin(x, y);
  MouseIsDown = true;
  // The answer decides whether the release is passed on as MouseUp. With no OnMouseDown handler
  // and no override it is false, so OnMouseUp alone is not enough to get releases.
  WantsMouseUpEvent = MouseDown(x, y);
  return true;
}

void CanvasBRV::Event_MouseUp(qint64 x, qint64 y) {
  // Qt keeps sending events to the pressed widget until the release, so the point can lie outside;
  // MouseUp can read MouseIsWithin to tell a click from a press that was dragged away.
  MouseIsWithin = CheckMouseWithin(x, y);
  MouseIsDown = false;
  if (WantsMouseUpEvent) MouseUp(x, y);
}

void CanvasBRV::Event_MouseDrag(qint64 x, qint64 y) {
  if (x == MouseLastDragX && y == MouseLastDragY) return;
  MouseLastDragX = x;
  MouseLastDragY = y;
  MouseIsWithin = CheckMouseWithin(x, y);
  MouseDrag(x, y);
}

void CanvasBRV::Event_MouseEnter() {
  MouseIsWithin = true;
  MouseEnter();
}

void CanvasBRV::Event_MouseExit() {
  MouseIsWithin = false;
  // -1 lies outside the control's coordinates and so marks that no hover position is known.
  MouseLastX = -1;
  MouseLastY = -1;
  MouseExit();
}

void CanvasBRV::Event_MouseMove(qint64 x, qint64 y) {
  MouseIsWithin = CheckMouseWithin(x, y);
  MouseLastX = x;
  MouseLastY = y;
  MouseMove(x, y);
}

void CanvasBRV::Paint(Graphics& g) {
  if (OnPaint) OnPaint(g);
}
bool CanvasBRV::MouseDown(qint64 x, qint64 y) { return OnMouseDown ? OnMouseDown(x, y) : false; }
void CanvasBRV::MouseUp(qint64 x, qint64 y) {
  if (OnMouseUp) OnMouseUp(x, y);
}
void CanvasBRV::MouseDrag(qint64 x, qint64 y) {
  if (OnMouseDrag) OnMouseDrag(x, y);
}
void CanvasBRV::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter();
}
void CanvasBRV::MouseExit() {
  if (OnMouseExit) OnMouseExit();
}
void CanvasBRV::MouseMove(qint64 x, qint64 y) {
  if (OnMouseMove) OnMouseMove(x, y);
}
void CanvasBRV::Opening() {
  if (OnOpening) OnOpening();
}

// An exception never crosses the event loop: it ends here, in the debug log.
template <typename Fn>
void CanvasBRV::Guarded(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const RuntimeException& error) {
    // metaObject() is virtual, so the log names the subclass, as in "AlertCanvas Paint: ...",
    // along with the event that failed.
    CoreBasicUI::DebugLogBRV(QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(metaObject()->className()),
                                                             QString::fromLatin1(what), error.Message()));
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(metaObject()->className()),
                                                             QString::fromLatin1(what), QString::fromLocal8Bit(error.what())));
  }
}

void CanvasBRV::paintEvent(QPaintEvent*) {
  // The painter lives outside the guarded call, so it is still ended in order when painting
  // throws.
  QPainter painter(this);
  Graphics g(&painter, width(), height());
  Guarded("Paint", [&] { Event_Paint(g); });
}

void CanvasBRV::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  Guarded("MouseDown", [&] { Event_MouseDown(at.x(), at.y()); });
  event->accept();
}

void CanvasBRV::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  Guarded("MouseUp", [&] { Event_MouseUp(at.x(), at.y()); });
  event->accept();
}

void CanvasBRV::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A move with any button held is a drag: it updates MouseLastDragX and MouseLastDragY but leaves
  // MouseLastX and MouseLastY as they were.
  if (event->buttons() != Qt::NoButton)
    Guarded("MouseDrag", [&] { Event_MouseDrag(at.x(), at.y()); });
  else
    Guarded("MouseMove", [&] { Event_MouseMove(at.x(), at.y()); });
  event->accept();
}

void CanvasBRV::enterEvent(QEnterEvent*) {
  Guarded("MouseEnter", [&] { Event_MouseEnter(); });
}

void CanvasBRV::leaveEvent(QEvent*) {
  Guarded("MouseExit", [&] { Event_MouseExit(); });
}

void CanvasBRV::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (mOpened) return;
  // Set before the event is raised, so neither a nested show nor an exception in Opening makes it
  // run twice.
  mOpened = true;
  Guarded("Opening", [&] { Opening(); });
}
