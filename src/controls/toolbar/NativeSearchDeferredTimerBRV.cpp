/*
 * Runs one action from the event loop: the first timeout stops the repeating timer, drops the weak
 * owner pointer and calls back through the receiver interface, unless Cancel or the field's
 * destruction came first.
 */
#include "controls/toolbar/NativeSearchDeferredTimerBRV.h"

#include "controls/toolbar/NativeSearchCallbackReceiverBRV.h"

NativeSearchDeferredTimerBRV::NativeSearchDeferredTimerBRV(QObject* field, quint64 generation)
    : mGeneration(generation) {
  setSingleShot(false);
  setInterval(1);
  SetOwner(field);
  connect(this, &QTimer::timeout, this, [this] { Event_Action(); });
}

void NativeSearchDeferredTimerBRV::SetOwner(QObject* field) { mOwner = field; }

void NativeSearchDeferredTimerBRV::Cancel() {
  mOwner = nullptr;
  stop();
}

NativeSearchCallbackReceiverBRV* NativeSearchDeferredTimerBRV::CallbackOwner() const {
  return mOwner ? dynamic_cast<NativeSearchCallbackReceiverBRV*>(mOwner.data()) : nullptr;
}

void NativeSearchDeferredTimerBRV::Event_Action() {
  stop();  // each start fires at most once
  NativeSearchCallbackReceiverBRV* receiver = CallbackOwner();
  // Cleared before the callback, which may queue new work; the receiver was looked up above.
  mOwner = nullptr;
  if (receiver) receiver->NativeDeferredAction(this);
}
