#pragma once

#include <QWidget>

#include <functional>

#include "graphics/PictureBRV.h"

class Graphics;

// Base of the application's own canvas controls: paints an optional picture-pair backdrop,
// centred and at the screen's density, keeps track of the pointer, and then raises its own
// events. A subclass overrides the protected events; a window holding a plain instance sets
// the matching On... handler. An event nobody implements is skipped; MouseDown then counts as
// false.
class CanvasBRV : public QWidget {
  Q_OBJECT

 public:
  explicit CanvasBRV(QWidget* parent = nullptr);

  PictureBRVPtr BackdropBRV() const { return mBackdropBRV; }
  // Replaces the backdrop (null removes it) and repaints at once.
  void SetBackdropBRV(PictureBRVPtr backdrop);

  // True when (x, y) lies on the control: 0 ≤ x ≤ width − 1 and 0 ≤ y ≤ height − 1.
  bool CheckMouseWithin(qint64 x, qint64 y) const;

  bool MouseIsWithin = false;
  bool MouseIsDown = false;
  qint64 MouseLastDragX = 0;
  qint64 MouseLastDragY = 0;
  qint64 MouseLastX = -1;
  qint64 MouseLastY = -1;

  // The holder's handlers of the canvas's events.
  std::function<void(Graphics&)> OnPaint;
  std::function<bool(qint64, qint64)> OnMouseDown;
  std::function<void(qint64, qint64)> OnMouseUp;
  std::function<void(qint64, qint64)> OnMouseDrag;
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseExit;
  std::function<void(qint64, qint64)> OnMouseMove;
  // The control's opening event, which the canvas leaves to its holder.
  std::function<void()> OnOpening;

  // Handlers of the toolkit's events; the widget calls them, tests may too.
  virtual void Event_Paint(Graphics& g);
  // Always accepts the press, so drags and the release reach this canvas.
  virtual bool Event_MouseDown(qint64 x, qint64 y);
  virtual void Event_MouseUp(qint64 x, qint64 y);
  virtual void Event_MouseDrag(qint64 x, qint64 y);
  virtual void Event_MouseEnter();
  virtual void Event_MouseExit();
  virtual void Event_MouseMove(qint64 x, qint64 y);

  // The holding window's scale factor truncated to an integer; 1 when no window holds the canvas.
  virtual int WindowScaleFactor() const;
  // The holding window's scale factor as it is.
  virtual double WindowScaleFactorF() const;

 protected:
  // Events for subclasses; each raises the holder's handler unless overridden.
  virtual void Paint(Graphics& g);
  virtual bool MouseDown(qint64 x, qint64 y);
  virtual void MouseUp(qint64 x, qint64 y);
  virtual void MouseDrag(qint64 x, qint64 y);
  virtual void MouseEnter();
  virtual void MouseExit();
  virtual void MouseMove(qint64 x, qint64 y);
  // The control's opening event, raised once when it is first shown.
  virtual void Opening();

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  template <typename Fn>
  void Guarded(const char* what, Fn&& fn);

  PictureBRVPtr mBackdropBRV;
  bool WantsMouseUpEvent = false;
  bool mOpened = false;
};
