// Where the window is and how large: its frame, saved places made to fit the displays, centring.
#include "windows/TimerWindowResizeWait.h"
#include "windows/WindowBRV.h"
#include "windows/WindowGeometry.h"

// Reads and changes the content area's rectangle through Qt's geometry(), which leaves out the
// title bar and borders. Each setter copies that rectangle, changes one field and sets the whole
// back. Saved places take a longer path: text is parsed into a wanted frame, fitted to the
// displays and the window's size limits, then handed to the resize-wait timer instead of being set
// here.
qint64 WindowBRV::Top() const { return geometry().top(); }
qint64 WindowBRV::Left() const { return geometry().left(); }
qint64 WindowBRV::Width() const { return geometry().width(); }
qint64 WindowBRV::Height() const { return geometry().height(); }

// moveTop shifts the whole rectangle: with top 100 and height 300, a new top of 50 leaves the
// height at 300, where QRect::setTop would stretch it to 350.
void WindowBRV::SetTop(qint64 top) {
  QRect frame = geometry();
  frame.moveTop(int(top));
  setGeometry(frame);
}

void WindowBRV::SetLeft(qint64 left) {
  QRect frame = geometry();
  frame.moveLeft(int(left));
  setGeometry(frame);
}

void WindowBRV::SetWidth(qint64 width) {
  QRect frame = geometry();
  frame.setWidth(int(width));
  setGeometry(frame);
}

void WindowBRV::SetHeight(qint64 height) {
  QRect frame = geometry();
  frame.setHeight(int(height));
  setGeometry(frame);
}

// Title bar and borders together: a frame 628 high around content 600 high gives 28. Without a
// frame, or if the difference comes out negative, the answer is 0.
qint64 WindowBRV::GetWindowFrameHeight() const {
  const qint64 frame = frameGeometry().height() - geometry().height();
  return frame > 0 ? frame : 0;
}

void WindowBRV::GetWindowRect(qint64& top, qint64& left, qint64& width, qint64& height) const {
  top = Top();
  left = Left();
  width = Width();
  height = Height();
}

void WindowBRV::PositionWindowStrBRV(const QString& top, const QString& left, const QString& width,
                                     const QString& height) {
  UniversalExtension::WindowDimensionsBRV wanted{-1, -1, -1, -1};
  wanted.Top = WindowGeometry::ParseFrameField(top);
  wanted.Left = WindowGeometry::ParseFrameField(left);
  wanted.Width = WindowGeometry::ParseFrameField(width);
  wanted.Height = WindowGeometry::ParseFrameField(height);
  const QList<WindowGeometry::DisplayArea> displays = WindowGeometry::CurrentDisplays();
  WindowGeometry::WindowFacts facts;
  facts.width = Width();
  facts.frameHeight = GetWindowFrameHeight();
  facts.minimumWidth = minimumWidth();
  facts.maximumWidth = maximumWidth();
  facts.minimumHeight = minimumHeight();
  facts.maximumHeight = maximumHeight();
  const qint64 menuBar = WindowGeometry::MenuBarHeight();
  const bool offScreen = WindowGeometry::FixTopLeftBRV(wanted, displays, facts, menuBar);
  WindowGeometry::FixWidthHeightBRV(wanted, displays, facts, menuBar);
  SetupWindowBasics();
  // Without a display there is nothing to centre on, so the wanted frame goes on as it stands. A
  // size field still at -1 was not given, and the window's present size is used for the centring.
  if (offScreen && !displays.isEmpty()) {
    // A saved place where no display is: centre the window at its new size instead.
    const QPoint centre = WindowGeometry::CenteredTopLeft(
        displays.first(), wanted.Width != -1 ? wanted.Width : Width(),
        wanted.Height != -1 ? wanted.Height : Height(), facts.frameHeight, menuBar);
    wanted.Top = centre.y();
    wanted.Left = centre.x();
  }
  tmrWindowResizeWait->BeginWaitForSize(this, wanted);
}

// Centres on the first display in the list, not on the one the window is on, and stays put when
// there is none. The moves go through the virtual setters, so a subclass's overrides take part.
void WindowBRV::SetWindowCenterBRV() {
  const QList<WindowGeometry::DisplayArea> displays = WindowGeometry::CurrentDisplays();
  if (displays.isEmpty()) return;
  const QPoint place = WindowGeometry::CenteredTopLeft(displays.first(), Width(), Height(),
                                                       GetWindowFrameHeight(), WindowGeometry::MenuBarHeight());
  SetTop(place.y());
  SetLeft(place.x());
}

int WindowBRV::ScreenIndexBRV() const {
  return WindowGeometry::ScreenIndex(geometry(), WindowGeometry::CurrentDisplays());
}

void WindowBRV::MinimizeBRV() { showMinimized(); }
void WindowBRV::MaximizeBRV() { showMaximized(); }
bool WindowBRV::IsMinimizedBRV() const { return isMinimized(); }
