#pragma once

#include <QObject>
#include <QPointer>

class NativeSearchCallbackReceiverBRV;
class QMenu;

// Observes the end of tracking of every menu of the application (a menu that hides) and tells
// the search field that holds it.
class NativeSearchTrackingObserverBRV : public QObject {
  Q_OBJECT

 public:
  NativeSearchTrackingObserverBRV() = default;
  ~NativeSearchTrackingObserverBRV() override;

  void SetOwner(QObject* field);
  // Starts and stops observing.
  void Register();
  void Unregister();
  bool IsRegistered() const { return mRegistered; }

  virtual void Event_GotNotification(QMenu* menu);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  NativeSearchCallbackReceiverBRV* CallbackOwner() const;

  QPointer<QObject> mOwner;
  bool mRegistered = false;
};
