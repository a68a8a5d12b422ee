#include <QTimer>

#include <atomic>
#include <climits>
#include <cmath>
#include <ctime>

#include "core/NilObjectException.h"
#include "prefs/CoreBasicUI.h"

namespace {

std::function<double()>& ClockOverride() {
  static std::function<double()> clock;
  return clock;
}

quint64 NextSerial() {
  static std::atomic<quint64> serial{0};
  return ++serial;
}

void RequireTimer(QTimer* timer) {
  if (!timer) throw NilObjectException(QStringLiteral("The window-action timer does not exist."));
}

}  // namespace

namespace CoreBasicUI {

double WindowActionClock() {
  if (ClockOverride()) return ClockOverride()();
  timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

void SetWindowActionClock(std::function<double()> clock) { ClockOverride() = std::move(clock); }

void ArmWindowActionTimer(QTimer* timer, const WindowActionQueue& queue) {
  RequireTimer(timer);
  timer->stop();
  if (queue.isEmpty()) return;
  const double deadline = queue.first().Deadline;
  const double now = WindowActionClock();
  // A deadline already past still waits 1 ms; a far one is capped at what a timer can hold.
  const double period = std::max(1.0, std::ceil((deadline - now) / 1000.0));
  timer->setSingleShot(false);
  timer->setInterval(period >= double(INT_MAX) ? INT_MAX : int(period));
  timer->start();
}

void ScheduleWindowAction(QTimer* timer, WindowActionQueue& queue, qint64 delayMilliseconds,
                          const QString& actionName, const QVariant& payload) {
  RequireTimer(timer);
  const double now = WindowActionClock();
  const qint64 delay = std::max<qint64>(0, delayMilliseconds);
  WindowActionEntry entry{now + double(delay) * 1000.0, WindowAction{actionName, payload}, NextSerial()};
  qsizetype index = queue.size();
  while (index > 0 && entry.Deadline < queue.at(index - 1).Deadline) --index;
  queue.insert(index, std::move(entry));
  if (index == 0) ArmWindowActionTimer(timer, queue);
}

void CancelWindowAction(QTimer* timer, WindowActionQueue& queue, const QString& actionName) {
  RequireTimer(timer);
  if (queue.isEmpty()) return;
  const quint64 first = queue.first().Serial;
  for (qsizetype i = queue.size() - 1; i >= 0; --i) {
    if (queue.at(i).Action.Name.compare(actionName, Qt::CaseInsensitive) == 0) queue.removeAt(i);
  }
  if (queue.isEmpty()) {
    timer->stop();
  } else if (queue.first().Serial != first) {
    ArmWindowActionTimer(timer, queue);
  }
}

std::optional<WindowAction> TakeWindowAction(QTimer* timer, WindowActionQueue& queue) {
  RequireTimer(timer);
  if (queue.isEmpty()) {
    ArmWindowActionTimer(timer, queue);
    return std::nullopt;
  }
  const double deadline = queue.first().Deadline;
  const double now = WindowActionClock();
  if (now >= deadline) {
    WindowAction action = queue.takeFirst().Action;
    ArmWindowActionTimer(timer, queue);
    return action;
  }
  ArmWindowActionTimer(timer, queue);
  return std::nullopt;
}

}  // namespace CoreBasicUI
