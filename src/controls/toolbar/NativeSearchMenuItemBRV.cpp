#include "controls/toolbar/NativeSearchMenuItemBRV.h"

#include "controls/toolbar/NativeSearchCallbackReceiverBRV.h"

NativeSearchMenuItemBRV::NativeSearchMenuItemBRV(const QString& title, QObject* parent) : QAction(title, parent) {
  connect(this, &QAction::triggered, this, [this] { Event_Action(); });
}

void NativeSearchMenuItemBRV::SetOwner(QObject* field) { mOwner = field; }

NativeSearchCallbackReceiverBRV* NativeSearchMenuItemBRV::CallbackOwner() const {
  return mOwner ? dynamic_cast<NativeSearchCallbackReceiverBRV*>(mOwner.data()) : nullptr;
}

void NativeSearchMenuItemBRV::Event_Action() {
  if (NativeSearchCallbackReceiverBRV* owner = CallbackOwner()) owner->NativeItemAction(this);
}

bool NativeSearchMenuItemBRV::Event_validateMenuItem(QAction* item) {
  NativeSearchCallbackReceiverBRV* owner = CallbackOwner();
  return owner ? owner->NativeValidateItem(this, item) : false;
}
