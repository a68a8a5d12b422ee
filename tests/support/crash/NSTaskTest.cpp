/*
 * Runs real shell commands through NSTaskBRV and checks which code and text come back. The static
 * Run returns the code and fills a string; the same call on an object leaves its outcome in
 * members such as HadError, TimedOut and Result. Normal ends, a missing or unlaunchable tool, a
 * time limit, cancelling and oversized output are covered.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>

#include "common/TestEnvironment.h"
#include "support/crash/NSTaskBRV.h"

namespace {

int Shell(const QString& script, QString& output, NSTaskBRV::Options options = {}) {
  return NSTaskBRV::Run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, output, options);
}

TEST(NSTask, OutputsAndCodes) {
  // Line ends of both other kinds become "\n". Error output is returned just when the code is not
  // 0 and standard output is empty: "exit 4" gives "out\n", not "err\n".
  struct {
    const char* script;
    int code;
    QString output;
  } cases[] = {
      {"printf 'a\\r\\nb\\rc\\n'", 0, "a\nb\nc\n"},
      {"echo only-error >&2", 0, ""},
      {"echo only-error >&2; exit 3", 3, "only-error\n"},
      {"echo out; echo err >&2; exit 4", 4, "out\n"},
      {"kill -TERM $$", NSTaskBRV::kSignalReason, ""},
      {"read line; echo \"got:$line\"", 0, "got:\n"},  // standard input is empty, not inherited
  };
  for (const auto& c : cases) {
    QString output;
    EXPECT_EQ(Shell(c.script, output), c.code) << c.script;
    EXPECT_EQ(output, c.output) << c.script;
  }
}

TEST(NSTask, MissingToolStartsNothing) {
  QString output;
  // A missing tool also returns 0, so the code alone does not tell it from success; the text or
  // HadError does.
  EXPECT_EQ(NSTaskBRV::Run("/no/such/tool", {}, output, true), 0);
  EXPECT_EQ(output, "Failed to execute the command was the tool was not found: /no/such/tool");
  NSTaskBRV runner;
  runner.Run("/no/such/tool", {}, NSTaskBRV::Options());
  EXPECT_TRUE(runner.HadError);
}

TEST(NSTask, AToolThatCannotBeLaunchedReportsMinusOne) {
  // A file that is there but cannot be run: the launch is refused.
  const QString path = TestEnvironment::NewScratchFolder() + QStringLiteral("/not-executable");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\necho never\n");
  file.close();
  NSTaskBRV runner;
  runner.Run(path, {}, NSTaskBRV::Options());
  EXPECT_TRUE(runner.HadError);
  EXPECT_EQ(runner.ErrorCode, -1);
  EXPECT_FALSE(runner.Result.isEmpty());
  EXPECT_FALSE(runner.Result.contains("never"));
}

TEST(NSTask, ANeverEndingToolIsStopped) {
  NSTaskBRV::Options options;
  options.timeLimitMilliseconds = 300;
  NSTaskBRV limited;
  // With exec, sleep takes the place of the shell, so no child is left behind holding the output
  // pipe when the process is stopped.
  limited.Run("/bin/sh", {"-c", "echo started; exec sleep 60"}, options);
  EXPECT_TRUE(limited.TimedOut);
  EXPECT_EQ(limited.ErrorCode, NSTaskBRV::kSignalReason);
  EXPECT_EQ(limited.Result, "started\n");

  std::atomic<int> polls{0};
  NSTaskBRV::Options cancelling;
  // Asks for the stop at the fourth poll, long before the 60 seconds are over.
  cancelling.cancelled = [&polls] { return ++polls > 3; };
  QElapsedTimer clock;
  clock.start();
  NSTaskBRV cancelled;
  cancelled.Run("/bin/sh", {"-c", "exec sleep 60"}, cancelling);
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_LT(clock.elapsed(), 5000);
}

TEST(NSTask, OutputIsCapped) {
  QString output;
  // The code is still 0, so output past the cap is read and dropped; closing the pipe early could
  // have ended the command with an error.
  EXPECT_EQ(Shell("head -c 3000000 /dev/zero | tr '\\0' x", output), 0);
  EXPECT_EQ(output.size(), NSTaskBRV::kStreamCap);
  // The error output has its own cap; here it is the output, as the code is not 0.
  EXPECT_EQ(Shell("head -c 3000000 /dev/zero | tr '\\0' y >&2; exit 1", output), 1);
  EXPECT_EQ(output.size(), NSTaskBRV::kStreamCap);
  EXPECT_TRUE(output.startsWith("yyy"));
}

}  // namespace
