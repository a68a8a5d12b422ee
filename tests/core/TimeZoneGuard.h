#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Runs a block of a test in a chosen system zone and restores the previous one afterwards.
class TimeZoneGuard {
 public:
  explicit TimeZoneGuard(const char* zone) : mHad(qEnvironmentVariableIsSet("TZ")), mOld(qgetenv("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~TimeZoneGuard() {
    if (mHad) {
      qputenv("TZ", mOld);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  TimeZoneGuard(const TimeZoneGuard&) = delete;
  TimeZoneGuard& operator=(const TimeZoneGuard&) = delete;

 private:
  bool mHad;
  QByteArray mOld;
};
