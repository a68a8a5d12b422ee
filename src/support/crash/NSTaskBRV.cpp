/*
 * Runs a tool through QProcess and turns its output and way of ending into a text and a code. The
 * loop alternates short waits with draining both pipes, so the tool does not block on a full one
 * while cancellation and the time limit are still checked. Bytes beyond the cap are read and
 * dropped.
 */
#include "support/crash/NSTaskBRV.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

namespace {

// UTF-8 when the bytes are UTF-8, else Latin-1; line feeds only.
QString Normalized(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  // One invalid sequence makes the whole output be read again as Latin-1, not just the bad bytes.
  if (decoder.hasError()) text = QString::fromLatin1(bytes);
  text.remove(QChar(0));
  // Pairs go first; otherwise "a\r\nb" would end up with two line feeds.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void Append(QByteArray& target, const QByteArray& more) {
  const qint64 room = NSTaskBRV::kStreamCap - target.size();
  if (room > 0) target.append(more.left(qsizetype(room)));
}

}  // namespace

int NSTaskBRV::Run(const QString& path, const QStringList& args, QString& output, const Options& options) {
  NSTaskBRV runner;
  runner.Run(path, args, options);
  output = runner.Result;
  return runner.ErrorCode;
}

void NSTaskBRV::Run(const QString& path, const QStringList& args, const Options& options) {
  HadError = false;
  Result.clear();
  const QFileInfo tool(path);
  if (path.isEmpty() || !tool.exists()) {
    Result = QStringLiteral("Failed to execute the command was the tool was not found: ") + path;
    HadError = true;
    return;
  }
  QProcess process;
  process.setProgram(path);
  process.setArguments(args);
  process.setStandardInputFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(options.timeLimitMilliseconds)) {
    Result = process.errorString() + QStringLiteral("\n\nFailedToStart");
    ErrorCode = -1;
    HadError = true;
    return;
  }
  QByteArray standard, error;
  // Starts after the tool has started, so the wait for the start and the run each get the full
  // limit.
  QDeadlineTimer deadline(options.timeLimitMilliseconds);
  while (process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(20);
    Append(standard, process.readAllStandardOutput());
    Append(error, process.readAllStandardError());
    if (process.state() == QProcess::NotRunning) break;
    const bool cancel = options.cancelled && options.cancelled();
    if (cancel || deadline.hasExpired()) {
      // When the caller cancels and the time is up in the same round, it counts as a cancel.
      Cancelled = cancel;
      TimedOut = !cancel;
      process.kill();
      process.waitForFinished(1000);
      break;
    }
  }
  // Picks up what arrived after the loop's last read.
  Append(standard, process.readAllStandardOutput());
  Append(error, process.readAllStandardError());
  Result = options.normalizeText ? Normalized(standard) : QString::fromLatin1(standard);
  const QString errorText = options.normalizeText ? Normalized(error) : QString::fromLatin1(error);
  const bool ranToItsEnd = process.exitStatus() == QProcess::NormalExit && !TimedOut && !Cancelled;
  ErrorCode = ranToItsEnd ? process.exitCode() : kSignalReason;
  if (ErrorCode != 0 && Result.isEmpty()) Result = errorText;
}
