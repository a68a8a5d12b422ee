/*
 * Hooks an event filter into the application object, offers key presses bound for widgets to one
 * handler and swallows those it refuses.
 */
#include "controls/toolbar/LocalKeyMonitorBRV.h"

#include <QCoreApplication>
#include <QKeyEvent>

LocalKeyMonitorBRV::LocalKeyMonitorBRV(QObject* parent) : QObject(parent) {}

LocalKeyMonitorBRV* LocalKeyMonitorBRV::Install(QObject* parent) {
  if (!QCoreApplication::instance()) return nullptr;
  auto* monitor = new LocalKeyMonitorBRV(parent);
  QCoreApplication::instance()->installEventFilter(monitor);
  return monitor;
}

LocalKeyMonitorBRV::~LocalKeyMonitorBRV() {
  // The application object may already be gone when the monitor is destroyed.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool LocalKeyMonitorBRV::eventFilter(QObject* watched, QEvent* event) {
  // A key press reaches the filter once per widget it propagates to; only the first counts.
  if (event->type() == QEvent::KeyPress && mHandler && watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A handler answer of false means the key is used up: returning true from the filter stops its
    // delivery.
    if (!mHandler(this, key, watched)) return true;
  }
  return QObject::eventFilter(watched, event);
}
