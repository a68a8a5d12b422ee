#pragma once

#include <QApplication>
#include <QStackedWidget>
#include <QTest>

#include "../CrashTestSupport.h"
#include "SupportWindowTest.h"
#include "platform/ContactSource.h"
#include "prefs/GlobalMethods.h"
#include "support/crash/BugReporter.h"
#include "support/crash/ui/ccBugReporter.h"
#include "support/crash/ui/wndBugReporterInteractive.h"
#include "support/web/WebServices.h"

// A fresh crash folder, preferences and debug log for every test; messages and the browser
// are collected by the base fixture.
class ReporterTest : public SupportWindowTest {
 protected:
  void SetUp() override {
    SupportWindowTest::SetUp();
    CrashTest::Reset();
    BugReporter::Initialize();
    GlobalMethods::ClearDebugLog();
    ContactSource::SetSystemForTesting(nullptr);
    connected = true;
    CoreWhiteLabel::SetNetworkProbe([this] { return connected; });
  }
  void TearDown() override {
    SupportWindowTest::TearDown();
    CoreWhiteLabel::SetNetworkProbe({});
    ContactSource::SetSystemForTesting(nullptr);
  }

  // A pending report file in the crash folder.
  static QString PutReport(const QString& name, const QByteArray& text) {
    const QString path = CrashTest::CrashFolder() + QStringLiteral("/") + name;
    CrashTest::Write(path, text);
    return path;
  }
  static wndBugReporterInteractive* Pending(const QString& text, const QStringList& files = {}) {
    return wndBugReporterInteractive::OpenPending(text, files.isEmpty() ? QStringList{QStringLiteral("/none")} : files);
  }
  static QStringList LogLines(const QString& text) {
    QStringList found;
    for (const QString& line : GlobalMethods::DebugLog())
      if (line.contains(text)) found << line;
    return found;
  }
  static bool Wait(const std::function<bool()>& condition, int ms = 15000) { return QTest::qWaitFor(condition, ms); }

  bool connected = true;
};
