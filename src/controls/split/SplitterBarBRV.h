#pragma once

#include <QWidget>

// The thin divider between two panes. A managed bar sends its drag steps to its host's split
// layout manager, which moves it and resizes its neighbours; the part of a step the limits did
// not allow comes back as a debt that the bar pays back first when the drag reverses.
class SplitterBarBRV : public QWidget {
  Q_OBJECT

 public:
  enum class SplitterAxis { Vertical = 0, Horizontal = 1 };

  explicit SplitterBarBRV(QWidget* parent = nullptr);

  // The axis follows the shape: a bar at least as tall as it is wide is vertical.
  SplitterAxis Axis() const { return InferredAxis(); }
  void SetAxis(SplitterAxis ignored);

  bool AutoManaged = true;
  int MinBefore = 0;
  int MinAfter = 0;
  bool ScopeFullWindow = true;
  int MaxBefore = 0;
  int MaxAfter = 0;

  virtual void CompensateUnusedDelta(int amount);
  virtual void AbsorbUnusedDelta(int amount);

  // The container or window whose split manager this bar belongs to.
  QWidget* AutoHost() const;

  // Drag steps in screen points, as the mouse handlers feed them; public so hosts and tests can
  // drive a drag without a pointing device.
  void BeginDrag(const QPoint& screen);
  void DragTo(const QPoint& screen);
  void EndDrag();
  int Debt() const { return mDebt; }

 Q_SIGNALS:
  void DragDelta(int delta);
  void DragEnded();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SplitterAxis InferredAxis() const;
  void UpdateCursor();
  void Register();

  bool mDragging = false;
  int mLastScreenX = 0;
  int mLastScreenY = 0;
  int mDebt = 0;
  bool mRegistered = false;
};
