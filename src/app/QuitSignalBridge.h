#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread, so they take the normal quit path.
class QuitSignalBridge : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignalBridge(QObject* parent = nullptr);
  ~QuitSignalBridge() override;

 Q_SIGNALS:
  void QuitRequested(int signalNumber);

 private:
  void Drain();
  QSocketNotifier* mNotifier = nullptr;
};
