// The same promise with the real text editor: a changed untitled document in a process killed by
// SIGKILL is offered at the next start and restored into a new editor with the same text; a save
// killed anywhere in its write leaves the text saved or offered, and never offered once saved.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "KilledChild.h"
#include "app/App.h"
#include "app/DocumentWindows.h"
#include "common/TestEnvironment.h"
#include "files/stage/NativeOutputStageLease.h"
#include "prefs/CorePreferences.h"
#include "app/TextEditorShell.h"
#include "text/editor/ui/wndTextEditor.h"
#include "text/TextFileIO.h"
#include "text/recovery/ui/TextRecovery.h"

using KilledChild::Spin;

namespace {

// Runs the real text editor and recovery service in a child process that dies by SIGKILL, then
// starts a second Program on the same folders to see what is offered and restored. The child tests
// skip themselves unless the parent names their folder in an environment variable. In the first
// pair the parent kills the child once a record exists; in the second the child kills itself
// inside its save, at the step the parent chose. The parent builds its own Program only after the
// child has ended, because the child holds the store's lock while it lives.
const char* kRootVariable = "NORVALK_RECOVERY_EDITOR_ROOT";
const char* kSaveVariable = "NORVALK_RECOVERY_SAVE_ROOT";
const char* kKillVariable = "NORVALK_RECOVERY_SAVE_KILL";
const QString kText = QStringLiteral("Typed before the crash\nsecond line \u00e9\n");

// The application and the editor's shell, with a service on the real store in appRoot.
struct Program {
  std::unique_ptr<App> app;
  std::shared_ptr<TextRecovery> service;
  // The rows the service presented at startup; stays empty when it had nothing to present.
  QList<Dictionary> offered;

  explicit Program(const QString& appRoot) {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    app = std::make_unique<App>();
    app->InstallMenus();
    TextEditorShell::Install();
    TextRecovery::Environment env;
    env.IsQuitPending = [] { return false; };
    // No timer drives the service here, so a test that wants a tick calls Tick itself.
    env.SetRecoveryTimer = [](bool) {};
    env.SupportFolder = [appRoot] { return appRoot; };
    env.ShowNotice = [](const QString& message) { ADD_FAILURE() << "notice: " << message.toStdString(); };
    // Returning the rows unchanged picks each of them for restoring, with no window shown. The
    // lambda keeps this, so the Program must stay where it was built.
    env.PresentWindow = [this](TextRecovery& recovery) {
      offered = recovery.Rows();
      return offered;
    };
    env.Log = [](const QString&) {};
    service = std::make_shared<TextRecovery>(env);
    TextRecoveryService::Install(service);
  }
  // The service is uninstalled before the editors close, and the application goes last, after
  // both. The save test builds one Program per pass and counts open editors, so an editor left
  // open here would break the next pass.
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
    // Shutdown completes through the event loop, so the loop runs until Ready turns false, for at
    // most five seconds.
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
  // The tick below needs an open store, so startup must have finished first.
  ASSERT_TRUE(Spin([&] { return program.service->Ready() && !program.service->IsBusy(); }, 15000));
  program.service->Tick();
  const QString folder = appRoot + QStringLiteral("/TextRecovery");
  // The record is named after the ID the editor was given, so both are awaited. Waiting for the
  // service to be idle as well means that it has applied the result of the write.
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
  // The parent cannot know the ID the child's editor got, so a file with the record suffix is
  // enough.
  auto hasRecord = [&] {
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.qrtext")}, QDir::Files);
    return !names.isEmpty();
  };
  // An ASSERT inside RunAndKill only leaves that function; the wrapper makes such a failure stop
  // this test too.
  ASSERT_NO_FATAL_FAILURE(KilledChild::RunAndKill(child, kRootVariable, appRoot,
                                                  QStringLiteral("RecoveryEditorCrashChild.*"), hasRecord, 30000));

  Program program(appRoot);
  program.service->Startup();
  ASSERT_TRUE(Spin([&] { return !program.offered.isEmpty() && !program.service->IsBusy(); }, 15000));
  ASSERT_EQ(program.offered.size(), 1);
  // The rows are noted before their editors exist, so the restored editor has to be awaited
  // separately.
  ASSERT_TRUE(Spin([&] { return wndTextEditor::OpenEditors().size() == 1 && !program.service->IsBusy(); }, 15000));
  wndTextEditor* restored = wndTextEditor::OpenEditors().first();
  EXPECT_EQ(restored->GetEditorText(), kText);
  // The text exists only in the record, so the editor must still treat it as unsaved.
  EXPECT_TRUE(restored->IsChanged());
  EXPECT_EQ(restored->RecoveryID(), program.offered[0].Value("ID").toString());
}

namespace {

// The save's own stage, killing the process at one of its steps: before the first byte of the
// staging file, once its bytes are written and flushed, or right after the rename.
class KillingStage : public NativeOutputStageLease {
 public:
  explicit KillingStage(QString at) : mAt(std::move(at)) {}
  // Killing before the base call leaves the destination untouched and nothing staged by this
  // lease.
  bool Prepare(const QString& destination, QString& message) override {
    KillAt("first-byte");
    return NativeOutputStageLease::Prepare(destination, message);
  }
  bool CaptureWrittenOutput() override {
    KillAt("written");
    return NativeOutputStageLease::CaptureWrittenOutput();
  }
  // The kill comes after the base call, so with "renamed" the destination already has the new
  // content when the process dies.
  bool Publish(const QString& destination, bool replace, QString& message) override {
    const bool published = NativeOutputStageLease::Publish(destination, replace, message);
    KillAt("renamed");
    return published;
  }

 private:
  void KillAt(const char* step) const {
    // SIGKILL cannot be caught, so no destructor or exit handler runs. A step name that matches
    // none of the three kills nothing.
    if (mAt == QLatin1String(step)) ::kill(::getpid(), SIGKILL);
  }
  QString mAt;
};

const QByteArray kOld = "old text\n";
// Starts with the old text but is longer, so old and new content on disk cannot be confused.
const QString kTyped = QStringLiteral("old text\ntyped a moment before Save\n");

QString SavedFile(const QString& root) { return root + QStringLiteral("/notes.txt"); }

}  // namespace

// Opens the file, types and saves at once, before any tick could take a copy; the stage kills
// the process during the save.
TEST(RecoveryEditorCrashChild, TypesSavesAndIsKilledDuringTheSave) {
  const QString root = qEnvironmentVariable(kSaveVariable);
  if (root.isEmpty()) GTEST_SKIP() << "run by RecoverySaveCrash.TextIsSavedOrOffered";
  const QString appRoot = root + QStringLiteral("/com.brevantco.norvalk");
  Program program(appRoot);
  program.service->Startup();
  ASSERT_TRUE(Spin([&] { return program.service->Ready() && !program.service->IsBusy(); }, 15000));
  auto* editor = new wndTextEditor();
  editor->Show(QString(), false);
  editor->ConfigureControls();
  ASSERT_TRUE(editor->LoadFile(SavedFile(root), nullptr));
  ASSERT_TRUE(Spin([&] { return !editor->IsBusy(); }, 15000));
  ASSERT_EQ(editor->GetEditorText(), QString::fromUtf8(kOld));
  const QString at = qEnvironmentVariable(kKillVariable);
  // Set after the file is loaded and before it is saved. The name is captured by value because the
  // factory may outlive this scope.
  TextFileIO::SetOutputStageFactory([at] { return std::make_unique<KillingStage>(at); });
  editor->ReplaceEditorText(kTyped, QStringLiteral("Typing"));
  // True means the save was accepted; the event loop below lets it go on to the step that kills
  // the process.
  ASSERT_TRUE(editor->SaveToFile(SavedFile(root)));
  Spin([] { return false; }, 30000);  // killed by the stage
  ADD_FAILURE() << "the save did not reach " << at.toStdString();
}

TEST(RecoverySaveCrash, TextIsSavedOrOffered) {
  // With "first-byte" and "written" the old file must be whole and the typed text offered; with
  // "renamed" the typed text must be on disk and nothing offered.
  for (const char* at : {"first-byte", "written", "renamed"}) {
    SCOPED_TRACE(at);
    const QString root = TestEnvironment::NewScratchFolder(QStringLiteral("save-crash"));
    const QString appRoot = root + QStringLiteral("/com.brevantco.norvalk");
    {
      QFile file(SavedFile(root));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(kOld), kOld.size());
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kSaveVariable), root);
    environment.insert(QString::fromLatin1(kKillVariable), QString::fromLatin1(at));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=RecoveryEditorCrashChild.TypesSavesAndIsKilledDuringTheSave")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(60000));
    // Death by a signal is reported as CrashExit. A child stopped by a failed assertion exits
    // normally and is caught here.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the child was not killed during its save";

    QFile file(SavedFile(root));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    const bool saved = onDisk == kTyped.toUtf8();
    // QByteArrayView compares the characters; comparing at with the literal directly would compare
    // pointers.
    EXPECT_EQ(saved, QByteArrayView(at) == "renamed");
    if (!saved) {
      EXPECT_EQ(onDisk, kOld);
    }

    Program program(appRoot);
    program.service->Startup();
    // offered may rightly stay empty here, so the wait is for an idle service and not for a row.
    ASSERT_TRUE(Spin([&] { return program.service->Ready() && !program.service->IsBusy(); }, 15000));
    const QDir folder(appRoot + QStringLiteral("/TextRecovery"));
    if (saved) {
      EXPECT_TRUE(program.offered.isEmpty()) << "saved text offered as unsaved";
      // The record must be gone as well as not offered, or a later start could present text that
      // is already saved.
      EXPECT_TRUE(folder.entryList({QStringLiteral("*.qrtext")}, QDir::Files).isEmpty()) << "its record stayed";
      continue;
    }
    ASSERT_EQ(program.offered.size(), 1) << "the typed text was neither saved nor recoverable";
    ASSERT_TRUE(Spin([&] { return wndTextEditor::OpenEditors().size() == 1 && !program.service->IsBusy(); }, 15000));
    wndTextEditor* restored = wndTextEditor::OpenEditors().first();
    EXPECT_EQ(restored->GetEditorText(), kTyped);
    // Unlike the untitled document above, this one came from a file, and the restored editor must
    // still point to it.
    EXPECT_EQ(restored->CurrentFile(), SavedFile(root));
  }
}
