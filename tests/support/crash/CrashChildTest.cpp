/*
 * Starts the crash child in a scratch home, once per test, and checks how it ended and which files
 * it left. Run points the home and XDG folders into that scratch folder, where CrashFolder and
 * NativeFolder then look. The session the child prints ties the files to the run, so Run has to
 * come before any check.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include "common/TestEnvironment.h"

namespace {

struct Child {
  QString data, state, home;
  QProcess process;
  QString session;

  explicit Child(const QString& hint) {
    home = TestEnvironment::NewScratchFolder(hint);
    data = home + "/data";
    state = home + "/state";
  }
  void Run(const QString& mode) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    // A made-up user name gives the signal test a distinctive word that must not turn up in the
    // report.
    env.insert("USER", "crashtestuser");
    env.insert("LOGNAME", "crashtestuser");
    env.insert("XDG_DATA_HOME", data);
    env.insert("XDG_STATE_HOME", state);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(CRASH_CHILD), {mode});
    ASSERT_TRUE(process.waitForFinished(30000));
    session = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  }
  QString CrashFolder() const { return data + "/com.brevantco.norvalk/Crash Reports"; }
  QString NativeFolder() const { return state + "/com.brevantco.norvalk/DiagnosticReports"; }
  // A folder that does not exist gives an empty list too, so the isEmpty checks hold whether or
  // not the child created it.
  QStringList Files(const QString& folder) const { return QDir(folder).entryList(QDir::Files); }
  QString Text(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
};

TEST(CrashChild, UnhandledExceptionWritesTheCrashFileAndExitsOne) {
  Child child("throw");
  child.Run("throw");
  EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
  // An exit code of 1 shows that the terminate handler ended the process itself, as the default
  // one would abort and count as a crash.
  EXPECT_EQ(child.process.exitCode(), 1);
  ASSERT_EQ(child.session.size(), 32);
  const QString text = child.Text(child.CrashFolder() + "/RuntimeCrash_" + child.session + ".txt");
  EXPECT_TRUE(text.startsWith("Brevant handled crash\nApplication: Norvalk\nVersion: 9.8.7\nSession: " + child.session));
  EXPECT_TRUE(text.contains("\nContext: RuntimeException\nException: RuntimeException\nMessage: child failure\n"
                            "Error number: 42\n------> Velm Stack <------\n0  "));
  // Where the exception was made, by module name and offset, never by path.
  const QString stack = text.mid(text.indexOf("------> Velm Stack <------"));
  EXPECT_TRUE(stack.contains("\n1  support_crash_child + 0x") || stack.contains("\n0  support_crash_child + 0x"));
  EXPECT_FALSE(stack.contains(u'/'));
  // The marker stays: the next launch sees a run that did not end cleanly.
  EXPECT_TRUE(child.Text(child.CrashFolder() + "/RunningSession.txt").startsWith(child.session));
  EXPECT_TRUE(child.Files(child.NativeFolder()).isEmpty());
}

TEST(CrashChild, FatalSignalLeavesOneAnonymousReportAndDiesByTheSignal) {
  Child child("segv");
  child.Run("segv");
  EXPECT_EQ(child.process.exitStatus(), QProcess::CrashExit);
  // On Unix QProcess gives the signal's number as the exit code of a process that a signal killed.
  EXPECT_EQ(child.process.exitCode(), SIGSEGV);
  const QStringList reports = child.Files(child.NativeFolder());
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].startsWith("Norvalk-") && reports[0].endsWith(".crash")) << qPrintable(reports[0]);
  const QString path = child.NativeFolder() + "/" + reports[0];
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const QString text = child.Text(path);
  EXPECT_TRUE(text.contains("Signal: 11 (SIGSEGV)"));
  EXPECT_TRUE(text.contains("Session: " + child.session));
  EXPECT_TRUE(text.contains("support_crash_child + 0x")) << qPrintable(text);
  EXPECT_FALSE(text.contains(child.home));
  EXPECT_FALSE(text.contains("crashtestuser"));
  // Without a single slash the report cannot hold an absolute path of any kind, which goes further
  // than the check for the home folder.
  EXPECT_FALSE(text.contains('/')) << qPrintable(text);
}

TEST(CrashChild, CleanEndRemovesTheMarker) {
  Child child("clean");
  child.Run("clean");
  EXPECT_EQ(child.process.exitCode(), 0);
  // Only the clean mode calls MarkCleanShutdown; the exception test expects this same file to
  // remain.
  EXPECT_FALSE(QFile::exists(child.CrashFolder() + "/RunningSession.txt"));
  EXPECT_TRUE(child.Files(child.NativeFolder()).isEmpty());
}

}  // namespace
