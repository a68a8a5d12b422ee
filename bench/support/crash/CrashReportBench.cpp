// Report assembly against `tar czf` of the same files, in the same run: the 20 pending reports
// gathered, the detailed system report with a 10 MiB journal through the tool runner, the
// preference file's copy, and the form with its encoded body. Then the pending-crash window
// opened on those reports and sent to a local HTTPS server, with the longest main-loop stall.
//   NORVALK_BENCH_INPUT  folder made by run.sh: reports/ (20 files) and system.log (10 MiB)
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "../../StallProbe.h"
#include "HttpsTestServer.h"
#include "controls/CheckboxBRV.h"
#include "controls/TextFieldUndo.h"
#include "platform/KeyFileStore.h"
#include "platform/PreferenceFileDomains.h"
#include "prefs/CorePreferences.h"
#include "support/account/ui/WebPages.h"
#include "support/crash/ui/ccBugReporter.h"
#include "support/crash/ui/wndBugReporterInteractive.h"
#include "support/web/WebServices.h"

#include <cstdlib>

#include "support/crash/BugReporter.h"
#include "support/crash/NSTaskBRV.h"
#include "support/crash/SystemReport.h"
#include "support/crash/ui/BugReportForm.h"

namespace {

QString Input() { return QString::fromLocal8Bit(qgetenv("NORVALK_BENCH_INPUT")); }

// The crash folder holds the 20 reports; done once per process.
bool Prepare(benchmark::State& state) {
  // Set as the last step of a successful run, so after a failure the next benchmark tries the
  // setup again and reports its own error. SkipWithError just marks the state; each caller must
  // still return when this gives false.
  static bool ready = false;
  if (ready) return true;
  const QString input = Input();
  if (input.isEmpty() || !QFileInfo::exists(input + "/system.log")) {
    state.SkipWithError("NORVALK_BENCH_INPUT is not set (run bench/support/crash/run.sh)");
    return false;
  }
  BugReporter::Initialize();
  const QString folder = BugReporter::Module().mCrashFolder;
  // With an empty folder the copies below would be aimed at "/" + name, the root of the file
  // system, so the setup stops here.
  if (folder.isEmpty()) {
    state.SkipWithError("no crash folder");
    return false;
  }
  for (const QString& name : QDir(input + "/reports").entryList(QDir::Files)) {
    // QFile::copy does not overwrite: a report of the same name already in the crash folder stays
    // as it is, so repeated runs do not pile up copies.
    QFile::copy(input + "/reports/" + name, folder + "/" + name);
  }
  ready = true;
  return true;
}

// Starts from the real sources and swaps the journal tool, the process name and the runner;
// whatever else the sources hold stays as this machine gives it.
SystemReportSources Sources() {
  SystemReportSources sources = SystemProfileSources();
  // The journal reader stands in for journalctl: the same runner, the 10 MiB log as its output.
  const QString log = Input() + "/system.log";
  // The runner is copied out before it is replaced, and the lambda holds that copy by value.
  // Calling sources.runTool from inside would call the lambda itself without end, and a reference
  // would dangle once this function returns.
  const auto real = sources.runTool;
  sources.journalTool = QStringLiteral("/bin/cat");
  sources.processName = QStringLiteral("norvalk");
  sources.runTool = [real, log](const QString& path, const QStringList& args, QString& output) {
    // The path decides the case: for /bin/cat the arguments meant for the journal tool are dropped
    // and the log's path takes their place; other tools run with their own arguments.
    if (path == QLatin1String("/bin/cat")) return real(path, {log}, output);
    return real(path, args, output);
  };
  return sources;
}

void BM_ReportAssembly(benchmark::State& state) {
  if (!Prepare(state)) return;
  qint64 bytes = 0;
  bool journal = false;
  for (auto _ : state) {
    // Gathered again inside the timed loop, since finding and reading the reports is part of the
    // cost, and before the pending text is asked for below.
    BugReporter::LoadPendingReports();
    BugReportFormInput input;
    input.appVersion = QStringLiteral("1.0.0");
    input.sysVersion = QStringLiteral("Linux 12.0.0");
    input.crashLog = BugReporter::PendingCrashText();
    input.systemProfile = BuildSystemProfile(Sources(), true, true);
    journal = input.systemProfile.contains(QLatin1String("===> system.log <==="));
    input.preferenceFile = BugReporter::PreferenceFileForReport();
    input.preferenceFileName = BugReporter::PreferenceFileNameForReport();
    input.name = QStringLiteral("Bench");
    input.email = QStringLiteral("bench@example.com");
    input.subject = QStringLiteral("Crash");
    input.message = QStringLiteral("It crashed.");
    input.reporterStyle = 1;
    ReportFormTask task(input);
    task.start();
    // The body is read after the wait, when the task has finished, and the wait keeps the whole
    // encoding inside the iteration.
    task.wait();
    bytes = task.Body().size();
    benchmark::DoNotOptimize(bytes);
  }
  if (!journal) state.SkipWithError("the journal stand-in gave no text");
  state.counters["body_bytes"] = double(bytes);
  state.counters["reports"] = double(BugReporter::PendingCrashFiles().size());
}
// Wall time, because the work is partly done in child processes, which this thread's CPU time
// would not show.
BENCHMARK(BM_ReportAssembly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_TarCzf(benchmark::State& state) {
  if (!Prepare(state)) return;
  const QString input = Input();
  for (auto _ : state) {
    // The archive lands beside its sources, but just the two named members are packed, so the
    // previous out.tgz never becomes part of the next. A tar that cannot start gives a negative
    // code and fails the check too.
    const int code = QProcess::execute(QStringLiteral("tar"), {"czf", input + "/out.tgz", "-C", input, "reports", "system.log"});
    if (code != 0) {
      state.SkipWithError("tar failed");
      return;
    }
  }
}
BENCHMARK(BM_TarCzf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Opens the pending-crash window on the gathered reports, ticks the system information, sends,
// and waits for the received page; the probe's timer sees every main-loop stall on the way.
void BM_WindowOpenAndSend(benchmark::State& state) {
  if (!Prepare(state)) return;
  const QString scratch = Input() + "/window";
  // Both stores point into the scratch folder before anything is loaded or set, so the server
  // address written below goes there and not to the user's own preferences.
  CorePreferences::SetStore(std::make_shared<PreferenceFileDomains>(scratch + "/prefs"));
  CorePreferences::SetKeyStore(std::make_shared<KeyFileStore>(scratch + "/keys"));
  CorePreferences::Load();
  HttpsTestServer::TrustTestAuthority();
  HttpsTestServer server;
  server.Script([](const TestRequest&) {
    TestReply reply;
    reply.body = "success https://site.example.test/ticket/1";
    return reply;
  });
  CorePreferences::SetPrefsValue(QStringLiteral("WebServiceSite"), server.Origin());
  CoreWhiteLabel::SetNetworkProbe([] { return true; });
  QStringList messages;
  CoreWhiteLabel::SetMessageSink([&messages](const QString& message) { messages << message; });
  const QString folder = BugReporter::Module().mCrashFolder;

  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The markers left by the previous send are removed before the reports are loaded, so that
    // each iteration has the same reports to send. Paused, as this is no part of opening or
    // sending.
    for (const QString& marker : QDir(folder).entryList({"*.submitted"}, QDir::Files)) QFile::remove(folder + "/" + marker);
    BugReporter::LoadPendingReports();
    const QString text = BugReporter::PendingCrashText();
    const QStringList files = BugReporter::PendingCrashFiles();
    state.ResumeTiming();

    StallProbe probe;
    wndBugReporterInteractive* window = wndBugReporterInteractive::OpenPending(text, files);
    ccBugReporter* pane = window->myBugReporter();
    pane->txtEMail->setText(QStringLiteral("bench@example.com"));
    pane->txtName->setText(QStringLiteral("Bench"));
    pane->txtNameOfFeature->setText(QStringLiteral("It stopped"));
    pane->chkIncludeProfile->SetValue(true);
    // click() runs the connected code before it returns; the sending then needs the event loop,
    // which RunEventsUntil keeps turning until page 2 shows or 30 seconds have passed.
    pane->btnSubmitReport->click();
    const bool received = RunEventsUntil([pane] { return pane->panMain->currentIndex() == 2; }, 30000);
    longest = std::max(longest, probe.LongestMilliseconds());
    window->close();
    // A deletion posted by close() is carried out now, so the old window is gone before the next
    // iteration, also when the report was not received.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!received) {
      state.SkipWithError(messages.isEmpty() ? "the report was not received" : qPrintable(messages.join(" | ")));
      break;
    }
  }
  state.counters["longest_stall_ms"] = longest;
  // The sink holds a reference to the local messages list, so it must be taken out before this
  // function returns.
  CoreWhiteLabel::SetMessageSink({});
  CoreWhiteLabel::SetNetworkProbe({});
}
BENCHMARK(BM_WindowOpenAndSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Norvalk"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
