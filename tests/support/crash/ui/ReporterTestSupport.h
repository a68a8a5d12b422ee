#pragma once

#include <QApplication>
#include <QStackedWidget>
#include <QTest>

#include "../CrashTestSupport.h"
#include "SupportWindowTest.h"
#include "platform/ContactSource.h"
#include "prefs/DebugLog.h"
#include "support/crash/BugReporter.h"
#include "support/crash/SystemReport.h"
#include "support/crash/ThreadSystemReport.h"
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
    // The machine's journal and CPU tools are replaced by `tool`, so a send with system
    // information does not depend on what this machine has.
    ThreadSystemReport::SetSourcesForTesting([this](std::function<bool()> cancelled) {
      SystemReportSources sources = SystemProfileSources(cancelled);
      sources.journalTool = sources.profilerTool = QCoreApplication::applicationFilePath();
      sources.runTool = [this, cancelled](const QString&, const QStringList&, QString& output) {
        return tool(cancelled, output);
      };
      return sources;
    });
  }
  void TearDown() override {
    SupportWindowTest::TearDown();
    ThreadSystemReport::SetSourcesForTesting({});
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
  // The stand-in for every tool the system report runs.
  std::function<int(const std::function<bool()>& cancelled, QString& output)> tool =
      [](const std::function<bool()>&, QString& output) {
        output = QStringLiteral("a tool line");
        return 0;
      };
};
