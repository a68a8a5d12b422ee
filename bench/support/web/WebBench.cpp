// A 16 MiB POST through HTTPSocketBRV and through curl (without the 100-continue wait, which the
// server does not answer) to the same local server. Counters: the
// longest main-loop stall seen by a 5 ms probe timer, and the client's peak memory growth as a
// multiple of the body.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include "support/web/HTTPSocketBRV.h"

namespace {

// Times a large POST to a local HTTPS server, once through an in-process socket and once through a
// curl child process. The input path, port and certificate authority come from environment
// variables, so the server must already be listening when main starts the benchmarks. The socket
// benchmark installs the authority, loads the body, then runs a local event loop for each round
// until a handler ends it. The curl benchmark hands the same file and address to the command line.
QString Env(const char* name) { return qEnvironmentVariable(name); }

qint64 PeakKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    // The kernel's line looks like "VmHWM:   12345 kB": dropping the six-character label and
    // trimming leaves "12345 kB", and the first word gives 12345.
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

QByteArray& Body() {
  static QByteArray body = [] {
    QFile file(Env("NORVALK_BENCH_INPUT"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  return body;
}

QString Address() { return QStringLiteral("https://127.0.0.1:%1/post").arg(Env("NORVALK_BENCH_PORT")); }

// Replaces the default authority list, not adds to it, so it has to run before the first socket is
// made.
void TrustBenchAuthority() {
  static bool done = false;
  if (done) return;
  done = true;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setCaCertificates(QSslCertificate::fromPath(Env("NORVALK_BENCH_CA")));
  QSslConfiguration::setDefaultConfiguration(configuration);
}

void BM_HTTPSocketPost16MiB(benchmark::State& state) {
  TrustBenchAuthority();
  const QByteArray& body = Body();
  if (body.isEmpty()) {
    state.SkipWithError("no input (run bench/support/web/run.sh)");
    return;
  }
  // Taken after Body() has loaded the input, so the cached body counts in the baseline. The mark
  // never falls, so the growth covers all rounds together: 49152 KiB more over a 16 MiB body gives
  // 3.0.
  const qint64 peakBefore = PeakKiB();
  qint64 longestStall = 0;
  bool failed = false;
  for (auto _ : state) {
    HTTPSocketBRV socket;
    QEventLoop loop;
    bool done = false;
    socket.ContentReceivedHandler = [&](HTTPSocketBRV*, const QString&, int status, const QString& content) {
      // The server answers with the byte count it received, so a 16 MiB body must come back as
      // "16777216".
      failed = failed || status != 200 || content.toLongLong() != body.size();
      done = true;
      loop.quit();
    };
    socket.ErrorHandler = [&](HTTPSocketBRV*, const RuntimeException&) {
      failed = true;
      done = true;
      loop.quit();
    };
    QElapsedTimer probe;
    probe.start();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      // The gap includes the timer's own interval, so an idle loop already reads about 5 ms.
      longestStall = std::max(longestStall, probe.restart());
    });
    ticker.start();
    socket.SetRequestContent(body, QStringLiteral("application/octet-stream"));
    socket.Post(Address(), 60);
    // If a handler already ran inside Post, its quit() had no running loop to stop, and exec()
    // would then wait forever.
    if (!done) loop.exec();
    ticker.stop();
  }
  if (failed) state.SkipWithError("the request failed");
  state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
  state.counters["peak_growth_x_body"] =
      static_cast<double>(PeakKiB() - peakBefore) * 1024.0 / static_cast<double>(body.size());
  state.SetBytesProcessed(state.iterations() * body.size());
}

void BM_CurlPost16MiB(benchmark::State& state) {
  for (auto _ : state) {
    QProcess curl;
    // "Expect:" without a value makes curl drop that header, and the leading @ makes it read the
    // body from the file.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                        QStringLiteral("--cacert"), Env("NORVALK_BENCH_CA"), QStringLiteral("--data-binary"),
                                        u'@' + Env("NORVALK_BENCH_INPUT"), Address()});
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * Body().size());
}

}  // namespace

// Wall time is used because most of a round may be spent waiting, which CPU time would not show.
BENCHMARK(BM_HTTPSocketPost16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_CurlPost16MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
