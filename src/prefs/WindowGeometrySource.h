#pragma once

#include <QtGlobal>

// What saving a window's geometry asks of the window and its toolbar. The window base
// answers it from the real window; the toolbar modes are the native toolbar's numbers.
class WindowGeometrySource {
 public:
  virtual ~WindowGeometrySource() = default;

  virtual bool IsMinimizedBRV() const = 0;
  virtual bool FullScreen() const = 0;
  virtual qint64 Width() const = 0;
  virtual qint64 Height() const = 0;
  virtual qint64 Top() const = 0;
  virtual qint64 Left() const = 0;

  // False when the window has no toolbar; the three below are then not asked.
  virtual bool HasToolbar() const = 0;
  virtual qint64 ToolbarViewSize() const = 0;
  virtual qint64 ToolbarViewMode() const = 0;
  virtual bool ToolbarVisible() const = 0;
};
