#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

// A key-down monitor for the whole application: its handler sees every key press before the
// widget it goes to and answers whether to pass it on.
class LocalKeyMonitorBRV : public QObject {
  Q_OBJECT

 public:
  // The handler gets the monitor, the event and the object the key goes to.
  using Handler = std::function<bool(LocalKeyMonitorBRV* monitor, QKeyEvent* event, QObject* receiver)>;

  // Null when there is no application to install it on.
  static LocalKeyMonitorBRV* Install(QObject* parent);
  ~LocalKeyMonitorBRV() override;

  void SetHandler(Handler handler) { mHandler = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit LocalKeyMonitorBRV(QObject* parent);
  Handler mHandler;
};
