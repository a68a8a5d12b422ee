#pragma once

#include <QAction>
#include <QPointer>

class WindowBRV;

// The Window-menu entry of one open window. It holds the window weakly, so an entry never keeps a
// window alive.
class MenuItem_Window : public QAction {
  Q_OBJECT
 public:
  explicit MenuItem_Window(QObject* parent = nullptr);

  QPointer<WindowBRV> RepresentedWindowRefBRV;
  quintptr Tag = 0;  // the window's native handle

  // The window the entry stands for while it still counts (open, visible, listed, same handle).
  WindowBRV* RepresentedWindowBRV() const;

  // Choosing the entry brings its window forward; false when the window is gone.
  bool ShowRepresentedWindow();
};
