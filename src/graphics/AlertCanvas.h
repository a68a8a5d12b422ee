#pragma once

#include "graphics/CanvasBRV.h"

// A 16 × 16 control with the system's caution image, or the shared "warning" glyph where the
// system has none. Its paint and opening events stay with it; mouse events reach the holder.
class AlertCanvas : public CanvasBRV {
  Q_OBJECT

 public:
  explicit AlertCanvas(QWidget* parent = nullptr);

  virtual void Event_Opening();

 protected:
  virtual void Event_PaintAlert(Graphics& g);
  void Paint(Graphics& g) final;
  void Opening() final;
};
