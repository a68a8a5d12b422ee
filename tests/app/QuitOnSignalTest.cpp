#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>

#include "common/CaseName.h"
#include "common/TestEnvironment.h"

// The process must leave through its normal quit path (exit code 0) when the
// session manager or a terminal asks it to stop (or hangs up), not die on the signal.
class QuitOnSignal : public ::testing::TestWithParam<int> {};

TEST_P(QuitOnSignal, QuitsNormally) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(NORVALK_BINARY), {});
  ASSERT_TRUE(process.waitForStarted(10000));
  // Give the event loop time to install its handlers; a signal twice shows Drain never blocks.
  QThread::msleep(1500);
  ::kill(static_cast<pid_t>(process.processId()), GetParam());
  ::kill(static_cast<pid_t>(process.processId()), GetParam());
  const bool finished = process.waitForFinished(10000);
  if (!finished) process.kill();
  ASSERT_TRUE(finished);
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitOnSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string("SIG") + sigabbrev_np(info.param); });

// A file named on the command line of a second launch goes to the running process, and the
// second launch ends at once.
TEST(SecondLaunch, HandsItsFileOverAndEnds) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess first;
  first.setProcessEnvironment(environment);
  first.start(QStringLiteral(NORVALK_BINARY), {});
  ASSERT_TRUE(first.waitForStarted(10000));
  QThread::msleep(1500);

  // A real document: the running process opens it in its JSON window and can still quit.
  const QString file = TestEnvironment::NewScratchFolder() + QStringLiteral("/file.json");
  QFile json(file);
  ASSERT_TRUE(json.open(QIODevice::WriteOnly));
  json.write("{\"a\": [1, 2.50]}\n");
  json.close();
  QProcess second;
  second.setProcessEnvironment(environment);
  second.start(QStringLiteral(NORVALK_BINARY), {file});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  // Let the running process finish loading the handed-over document: a quit while a window
  // still works asks whether to stop it, and no one answers here.
  QThread::msleep(3000);

  ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
  const bool finished = first.waitForFinished(10000);
  if (!finished) first.kill();
  ASSERT_TRUE(finished);
  EXPECT_EQ(first.exitCode(), 0);
}

// The launch's diagnostic lines ("Sandbox: ", "Debugging Enabled: ", failed web checks) are the
// debug log's, not the terminal's.
TEST(Launch, WritesNoDiagnosticsToStandardError) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(NORVALK_BINARY), {});
  ASSERT_TRUE(process.waitForStarted(10000));
  QThread::msleep(1500);
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  const bool finished = process.waitForFinished(10000);
  if (!finished) process.kill();
  ASSERT_TRUE(finished);
  const QByteArray errors = process.readAllStandardError();
  EXPECT_FALSE(errors.contains("Sandbox:")) << errors.toStdString();
  EXPECT_FALSE(errors.contains("Debugging Enabled:")) << errors.toStdString();
}
