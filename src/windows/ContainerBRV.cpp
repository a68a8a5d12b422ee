#include "windows/ContainerBRV.h"

#include <QShowEvent>

#include "windows/ControlWalk.h"

ContainerBRV::ContainerBRV(QWidget* parent) : QWidget(parent) {}

void ContainerBRV::ResetUndo() { ControlWalk::ResetUndo(this); }

void ContainerBRV::Event_Opening() {
  ControlWalk::AuditControls(this);
  Opening();
}

void ContainerBRV::Event_Resizing() { Resizing(); }
void ContainerBRV::Event_Resized() { Resized(); }

void ContainerBRV::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (mHasOpened) return;
  mHasOpened = true;
  Event_Opening();
}

void ContainerBRV::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Event_Resizing();
  Event_Resized();
}
