#include "windows/ApplicationActivation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include "windows/AppWindows.h"

namespace {
ApplicationActivation::Probe (*gOverride)() = nullptr;
int gActivations = 0;
}  // namespace

namespace ApplicationActivation {

Probe CurrentProbe() {
  if (gOverride) return gOverride();
  Probe probe;
  probe.regularPolicy = true;
  probe.frontmost = QGuiApplication::applicationState() == Qt::ApplicationActive;
  // No application bundle here, so the marker step is skipped.
  probe.uiElement = false;
  return probe;
}

void SetProbeOverride(Probe (*probe)()) { gOverride = probe; }

bool ActivationNeeded() {
  const Probe probe = CurrentProbe();
  if (!probe.regularPolicy) return true;
  if (!probe.frontmost) return true;
  return probe.uiElement;
}

int ActivationCount() { return gActivations; }

}  // namespace ApplicationActivation

namespace CoreBasicUI {

void ActivateApplication() {
  ++gActivations;
  // Raising the front window is as far as the desktop lets an application push itself forward.
  const QList<QWidget*> windows = AppWindows::Ordered();
  for (QWidget* window : windows) {
    if (window->isVisible()) {
      window->raise();
      window->activateWindow();
      break;
    }
  }
}

}  // namespace CoreBasicUI
