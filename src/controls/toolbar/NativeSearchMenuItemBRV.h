#pragma once

#include <QAction>
#include <QPointer>

class NativeSearchCallbackReceiverBRV;

// One option item of the search field's options menu. It holds the field weakly and forwards
// its choice and its validation to it; detached from the field it does nothing.
class NativeSearchMenuItemBRV : public QAction {
  Q_OBJECT

 public:
  explicit NativeSearchMenuItemBRV(const QString& title, QObject* parent = nullptr);

  void SetOwner(QObject* field);

  virtual void Event_Action();
  // Whether the item is enabled now; false without an owner.
  virtual bool Event_validateMenuItem(QAction* item);

 private:
  NativeSearchCallbackReceiverBRV* CallbackOwner() const;

  QPointer<QObject> mOwner;
};
