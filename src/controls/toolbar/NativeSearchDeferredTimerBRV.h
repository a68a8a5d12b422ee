#pragma once

#include <QPointer>
#include <QTimer>

class NativeSearchCallbackReceiverBRV;

// A one-shot deferred action of the search field, stamped with the option generation it was
// queued for. It holds the field weakly; a cancelled or spent timer reaches no one.
class NativeSearchDeferredTimerBRV : public QTimer {
  Q_OBJECT

 public:
  NativeSearchDeferredTimerBRV(QObject* field, quint64 generation);

  void SetOwner(QObject* field);
  void Cancel();
  quint64 CapturedGeneration() const { return mGeneration; }

  // The timer fired.
  virtual void Event_Action();

 private:
  NativeSearchCallbackReceiverBRV* CallbackOwner() const;

  quint64 mGeneration = 0;
  QPointer<QObject> mOwner;
};
