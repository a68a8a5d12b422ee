#pragma once

#include <QWidget>

// Base of the embedded panes and cells that want the opening audit, re-raised Opening, Resizing
// and Resized events, and an undo reset over their own controls.
class ContainerBRV : public QWidget {
  Q_OBJECT
 public:
  explicit ContainerBRV(QWidget* parent = nullptr);

  virtual void ResetUndo();

 protected:
  virtual void Opening() {}
  virtual void Resizing() {}
  virtual void Resized() {}

  void Event_Opening();
  void Event_Resizing();
  void Event_Resized();

  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool mHasOpened = false;
};
