#include "core/CoreLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <memory>

namespace {

QMutex& SinkMutex() {
  static QMutex mutex;
  return mutex;
}

std::shared_ptr<CoreLog::Sink>& CurrentSink() {
  static std::shared_ptr<CoreLog::Sink> sink;
  return sink;
}

}  // namespace

namespace CoreLog {

void SetSink(Sink sink) {
  QMutexLocker lock(&SinkMutex());
  CurrentSink() = sink ? std::make_shared<Sink>(std::move(sink)) : nullptr;
}

void Write(const QString& line) {
  std::shared_ptr<Sink> sink;
  {
    QMutexLocker lock(&SinkMutex());
    sink = CurrentSink();
  }
  // Called outside the lock so a sink may log again or replace itself.
  if (sink) {
    (*sink)(line);
  } else {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  }
}

}  // namespace CoreLog
