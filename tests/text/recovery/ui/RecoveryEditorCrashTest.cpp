// The same promise with the real text editor: a changed untitled document in a process killed by
// SIGKILL is offered at the next start and restored into a new editor with the same text.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include "app/App.h"
#include "app/DocumentWindows.h"
#include "common/TestEnvironment.h"
#include "prefs/CorePreferences.h"
#include "text/editor/ui/TextEditorShell.h"
#include "text/editor/ui/wndTextEditor.h"
#include "text/recovery/ui/TextRecovery.h"

namespace {

const char* kRootVariable = "NORVALK_RECOVERY_EDITOR_ROOT";
const QString kText = QStringLiteral("Typed before the crash\nsecond line \u00e9\n");

bool Spin(const std::function<bool()>& done, int milliseconds = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// The application and the editor's shell, with a service on the real store in appRoot.
struct Program {
  std::unique_ptr<App> app;
  std::shared_ptr<TextRecovery> service;
  QList<Dictionary> offered;

  explicit Program(const QString& appRoot) {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    app = std::make_unique<App>();
    app->InstallMenus();
    TextEditorShell::Install();
    TextRecovery::Environment env;
    env.IsQuitPending = [] { return false; };
    env.SetRecoveryTimer = [](bool) {};
    env.SupportFolder = [appRoot] { return appRoot; };
    env.ShowNotice = [](const QString& message) { ADD_FAILURE() << "notice: " << message.toStdString(); };
    env.PresentWindow = [this](TextRecovery& recovery) {
      offered = recovery.Rows();
      return offered;
    };
    env.Log = [](const QString&) {};
    service = std::make_shared<TextRecovery>(env);
    TextRecoveryService::Install(service);
  }
  ~Program() {
    TextRecoveryService::Install(nullptr);
    for (wndTextEditor* editor : wndTextEditor::OpenEditors()) {
      editor->Question = [](int, const QString&, const QString&, const QString&, const QString&, const QString&) {
        return -1;  // Don't Save
      };
      editor->CloseBRV();
    }
    QCoreApplication::processEvents();
    service->Shutdown();
    Spin([this] { return !service->Ready(); }, 5000);
    app.reset();
  }
};

}  // namespace

TEST(RecoveryEditorCrashChild, TypesAndWaitsToBeKilled) {
  const QString appRoot = qEnvironmentVariable(kRootVariable);
  if (appRoot.isEmpty()) GTEST_SKIP() << "run by RecoveryEditorCrash.TextSurvivesSigkill";
  Program program(appRoot);
  ASSERT_TRUE(DocumentWindows::CreatorFor(DocumentKind::Text)(QStringLiteral("txt")));
  ASSERT_EQ(wndTextEditor::OpenEditors().size(), 1);
  wndTextEditor* editor = wndTextEditor::OpenEditors().first();
  editor->ReplaceEditorText(kText, QStringLiteral("Typing"));
  program.service->Startup();
  ASSERT_TRUE(Spin([&] { return program.service->Ready() && !program.service->IsBusy(); }));
  program.service->Tick();
  const QString folder = appRoot + QStringLiteral("/TextRecovery");
  ASSERT_TRUE(Spin([&] {
    return !editor->RecoveryID().isEmpty() && QFile::exists(folder + "/" + editor->RecoveryID() + ".qrtext") &&
           !program.service->IsBusy();
  }));
  Spin([] { return false; }, 60000);  // killed here
}

TEST(RecoveryEditorCrash, TextSurvivesSigkill) {
  const QString appRoot =
      TestEnvironment::NewScratchFolder(QStringLiteral("editor-crash")) + QStringLiteral("/com.brevantco.norvalk");
  const QString folder = appRoot + QStringLiteral("/TextRecovery");
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kRootVariable), appRoot);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=RecoveryEditorCrashChild.*")});
  ASSERT_TRUE(child.waitForStarted());
  auto hasRecord = [&] {
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.qrtext")}, QDir::Files);
    return !names.isEmpty();
  };
  ASSERT_TRUE(Spin([&] { return hasRecord() || child.state() == QProcess::NotRunning; }, 30000));
  ASSERT_EQ(child.state(), QProcess::Running) << "the child ended before it was killed";
  QThread::msleep(200);
  ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
  ASSERT_TRUE(child.waitForFinished());

  Program program(appRoot);
  program.service->Startup();
  ASSERT_TRUE(Spin([&] { return !program.offered.isEmpty() && !program.service->IsBusy(); }));
  ASSERT_EQ(program.offered.size(), 1);
  ASSERT_TRUE(Spin([&] { return wndTextEditor::OpenEditors().size() == 1 && !program.service->IsBusy(); }));
  wndTextEditor* restored = wndTextEditor::OpenEditors().first();
  EXPECT_EQ(restored->GetEditorText(), kText);
  EXPECT_TRUE(restored->IsChanged());
  EXPECT_EQ(restored->RecoveryID(), program.offered[0].Value("ID").toString());
}
