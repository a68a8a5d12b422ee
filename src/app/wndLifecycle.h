#pragma once

#include <QTimer>

#include "windows/WindowBRV.h"

// An invisible window that owns the lifecycle's three timers: the start-up dispatch (25 ms,
// once), the wait for tasks before quitting (100 ms, repeating) and the text-recovery tick
// (5,000 ms, repeating). It only forwards their ticks to App.
class wndLifecycle : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndLifecycle(QWidget* parent = nullptr);

  void ScheduleStartup();
  void ScheduleQuit();
  void StopQuitTimer();
  void SetRecoveryTimer(bool on);

  QTimer* tmrStartup = nullptr;
  QTimer* tmrQuit = nullptr;
  QTimer* tmrRecovery = nullptr;

 protected:
  void Closing() override;

 private:
  void _Layout();
  void CreateControls();
  void _CreateControls0();
  void tmrStartup_Action();
  void tmrQuit_Action();
  void tmrRecovery_Action();
};
