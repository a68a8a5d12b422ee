#include "windows/ContainerBRV.h"

#include <QShowEvent>

#include "windows/ControlWalk.h"
#include "windows/WindowBRV.h"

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
  // An exception must not cross Qt's event loop: it goes to the application's handler.
  try {
    Event_Opening();
  } catch (const std::exception& error) {
    WindowBRV::ReportUnhandledException(error);
  }
}

void ContainerBRV::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  try {
    Event_Resizing();
    Event_Resized();
  } catch (const std::exception& error) {
    WindowBRV::ReportUnhandledException(error);
  }
}
