// A small program for the crash tests: prepares crash capture, then dies the way it is told.
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

#include "core/RuntimeException.h"
#include "support/crash/BugReporter.h"

namespace {

// The test looks for this message and number in the crash file.
[[noreturn]] void Throw() { throw RuntimeException(QStringLiteral("child failure"), 42); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
  BugReporter::Initialize();
  BugReporter::InstallTerminateHandler();
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  // The parent reads the session from this line to find the files. It is flushed at once because a
  // process killed by a signal loses whatever stdio still buffers.
  std::printf("%s\n", qPrintable(BugReporter::Module().mCurrentSessionID));
  std::fflush(stdout);
  if (mode == QLatin1String("throw")) Throw();
  if (mode == QLatin1String("segv")) {
    // Volatile keeps the compiler from dropping the write to the null address.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (mode == QLatin1String("abort")) std::abort();
  if (mode == QLatin1String("clean")) BugReporter::MarkCleanShutdown();
  return 0;
}
