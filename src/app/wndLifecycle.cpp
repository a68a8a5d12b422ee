/*
 * Turns three timers into calls on App. The constructor creates them stopped, the Schedule and Set
 * methods start them, and closing the window stops them all. Each tick runs through RunGuarded,
 * and App::Instance() is used without a null test, so App has to exist whenever a timer can fire.
 */
#include "app/wndLifecycle.h"

#include "app/App.h"

wndLifecycle::wndLifecycle(QWidget* parent) : WindowBRV(parent, Qt::Window | Qt::FramelessWindowHint) {
  _Layout();
  CreateControls();
}

void wndLifecycle::_Layout() {
  setObjectName(QStringLiteral("wndLifecycle"));
  setWindowTitle(QString());
  resize(80, 80);
  setMinimumSize(80, 80);
  setMaximumSize(32000, 32000);
  IncludeInWindowMenu = false;
}

void wndLifecycle::CreateControls() { _CreateControls0(); }

void wndLifecycle::_CreateControls0() {
  tmrStartup = new QTimer(this);
  tmrStartup->setObjectName(QStringLiteral("tmrStartup"));
  tmrStartup->setInterval(25);
  tmrStartup->setSingleShot(true);
  connect(tmrStartup, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([this] { tmrStartup_Action(); }); });

  tmrQuit = new QTimer(this);
  tmrQuit->setObjectName(QStringLiteral("tmrQuit"));
  tmrQuit->setInterval(100);
  connect(tmrQuit, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([this] { tmrQuit_Action(); }); });

  tmrRecovery = new QTimer(this);
  tmrRecovery->setObjectName(QStringLiteral("tmrRecovery"));
  tmrRecovery->setInterval(5000);
  connect(tmrRecovery, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([this] { tmrRecovery_Action(); }); });
}

// Starting a running timer begins its 25 ms anew, so repeated calls still lead to one dispatch.
void wndLifecycle::ScheduleStartup() {
  if (tmrStartup) tmrStartup->start();
}

// A running timer is left alone: restarting it on frequent calls would keep pushing the next tick
// back.
void wndLifecycle::ScheduleQuit() {
  if (tmrQuit && !tmrQuit->isActive()) tmrQuit->start();
}

void wndLifecycle::StopQuitTimer() {
  if (tmrQuit) tmrQuit->stop();
}

void wndLifecycle::SetRecoveryTimer(bool on) {
  if (!tmrRecovery) return;
  if (!on) tmrRecovery->stop();
  else if (!tmrRecovery->isActive()) tmrRecovery->start();
}

// Stops the timers so that no further tick reaches App after the window has closed.
void wndLifecycle::Closing() {
  if (tmrStartup) tmrStartup->stop();
  StopQuitTimer();
  SetRecoveryTimer(false);
}

void wndLifecycle::tmrStartup_Action() { App::Instance()->DispatchStartupDocuments(); }
void wndLifecycle::tmrQuit_Action() { App::Instance()->AdvancePendingQuit(); }

void wndLifecycle::tmrRecovery_Action() { App::Instance()->RecoveryTick(); }
