#include "controls/toolbar/NativeSearchTrackingObserverBRV.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include "controls/toolbar/NativeSearchCallbackReceiverBRV.h"

NativeSearchTrackingObserverBRV::~NativeSearchTrackingObserverBRV() { Unregister(); }

void NativeSearchTrackingObserverBRV::SetOwner(QObject* field) { mOwner = field; }

void NativeSearchTrackingObserverBRV::Register() {
  if (mRegistered || !QCoreApplication::instance()) return;
  QCoreApplication::instance()->installEventFilter(this);
  mRegistered = true;
}

void NativeSearchTrackingObserverBRV::Unregister() {
  if (!mRegistered) return;
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
  mRegistered = false;
}

NativeSearchCallbackReceiverBRV* NativeSearchTrackingObserverBRV::CallbackOwner() const {
  return mOwner ? dynamic_cast<NativeSearchCallbackReceiverBRV*>(mOwner.data()) : nullptr;
}

bool NativeSearchTrackingObserverBRV::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Hide) {
    if (auto* menu = qobject_cast<QMenu*>(watched)) Event_GotNotification(menu);
  }
  return QObject::eventFilter(watched, event);
}

void NativeSearchTrackingObserverBRV::Event_GotNotification(QMenu* menu) {
  if (NativeSearchCallbackReceiverBRV* owner = CallbackOwner()) owner->NativeMenuTrackingEnded(this, menu);
}
