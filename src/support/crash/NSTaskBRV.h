#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Runs one external tool to its end and reports its output text and exit code. The process
// belongs to the calling thread; standard input is /dev/null, each output stream is kept to
// its first MiB, and the tool is killed at the time limit or when the caller cancels.
class NSTaskBRV {
 public:
  static constexpr int kTimeLimitMilliseconds = 10000;
  static constexpr qint64 kStreamCap = 1048576;
  // The code of a tool that ended by a signal or was killed (time limit, cancel).
  static constexpr int kSignalReason = 2;

  struct Options {
    bool normalizeText = true;
    int timeLimitMilliseconds = kTimeLimitMilliseconds;
    // Polled while the tool runs; true kills it.
    std::function<bool()> cancelled;
  };

  // The exit code; `output` gets the standard output, or the error output when the code is not
  // 0 and the standard output is empty, or the text of a failure.
  static int Run(const QString& path, const QStringList& args, QString& output, const Options& options);
  static int Run(const QString& path, const QStringList& args, QString& output, bool normalizeText) {
    Options options;
    options.normalizeText = normalizeText;
    return Run(path, args, output, options);
  }

  QString Result;
  bool HadError = false;
  int ErrorCode = 0;
  bool TimedOut = false;
  bool Cancelled = false;

  void Run(const QString& path, const QStringList& args, const Options& options);
};
