#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

// What the SIGKILL tests share: this test program run again on its child test, killed once the
// child is ready, and an event loop that runs until a condition holds.
namespace KilledChild {

// Runs the event loop until done() holds; false when milliseconds pass first.
inline bool Spin(const std::function<bool()>& done, int milliseconds = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Starts this program on the tests of filter with variable set to root, waits up to
// milliseconds for ready() while the child runs, then kills it by SIGKILL.
inline void RunAndKill(QProcess& child, const char* variable, const QString& root, const QString& filter,
                       const std::function<bool()>& ready, int milliseconds) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(variable), root);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(Spin([&] { return ready() || child.state() == QProcess::NotRunning; }, milliseconds));
  ASSERT_EQ(child.state(), QProcess::Running) << "the child ended before it was killed";
  // The child publishes by rename, so once the name exists the record is whole; give its
  // service a moment to apply the result, then kill it without any chance to clean up.
  QThread::msleep(200);
  ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
  ASSERT_TRUE(child.waitForFinished());
}

}  // namespace KilledChild
