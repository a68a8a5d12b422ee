// The same promise with the real text editor: a changed untitled document in a process killed by
// SIGKILL is offered at the next start and restored into a new editor with the same text.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "KilledChild.h"
#include "app/App.h"
#include "app/DocumentWindows.h"
#include "common/TestEnvironment.h"
#include "prefs/CorePreferences.h"
#include "text/editor/ui/TextEditorShell.h"
#include "text/editor/ui/wndTextEditor.h"
#include "text/recovery/ui/TextRecovery.h"

using KilledChild::Spin;

namespace {

const char* kRootVariable = "NORVALK_RECOVERY_EDITOR_ROOT";
const QString kText = QStringLiteral("Typed before the crash\nsecond line \u00e9\n");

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
  ASSERT_TRUE(Spin([&] { return program.service->Ready() && !program.service->IsBusy(); }, 15000));
  program.service->Tick();
  const QString folder = appRoot + QStringLiteral("/TextRecovery");
  ASSERT_TRUE(Spin([&] {
    return !editor->RecoveryID().isEmpty() && QFile::exists(folder + "/" + editor->RecoveryID() + ".qrtext") &&
           !program.service->IsBusy();
  }, 15000));
  Spin([] { return false; }, 60000);  // killed here
}

TEST(RecoveryEditorCrash, TextSurvivesSigkill) {
  const QString appRoot =
      TestEnvironment::NewScratchFolder(QStringLiteral("editor-crash")) + QStringLiteral("/com.brevantco.norvalk");
  const QString folder = appRoot + QStringLiteral("/TextRecovery");
  QProcess child;
  auto hasRecord = [&] {
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.qrtext")}, QDir::Files);
    return !names.isEmpty();
  };
  ASSERT_NO_FATAL_FAILURE(KilledChild::RunAndKill(child, kRootVariable, appRoot,
                                                  QStringLiteral("RecoveryEditorCrashChild.*"), hasRecord, 30000));

  Program program(appRoot);
  program.service->Startup();
  ASSERT_TRUE(Spin([&] { return !program.offered.isEmpty() && !program.service->IsBusy(); }, 15000));
  ASSERT_EQ(program.offered.size(), 1);
  ASSERT_TRUE(Spin([&] { return wndTextEditor::OpenEditors().size() == 1 && !program.service->IsBusy(); }, 15000));
  wndTextEditor* restored = wndTextEditor::OpenEditors().first();
  EXPECT_EQ(restored->GetEditorText(), kText);
  EXPECT_TRUE(restored->IsChanged());
  EXPECT_EQ(restored->RecoveryID(), program.offered[0].Value("ID").toString());
}
