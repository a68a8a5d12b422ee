// A changed document survives the SIGKILL of its process: the next start offers the record and
// restores the same text. The child is this test program itself, run with one test selected.

#include "KilledChild.h"
#include "RecoveryServiceSupport.h"

#include <QFile>

#include "common/TestEnvironment.h"

using namespace RecoveryServiceTest;
using KilledChild::Spin;

namespace {

const char* kRootVariable = "NORVALK_RECOVERY_CRASH_ROOT";
const QString kText = QStringLiteral("Unsaved line one\nline two \u00e9\u4e2d\n");

TextRecovery::Environment RealStore(const QString& appRoot) {
  TextRecovery::Environment env;  // the real worker thread and store
  env.IsQuitPending = [] { return false; };
  env.SetRecoveryTimer = [](bool) {};
  env.RecoveryEnabled = [] { return true; };
  env.SupportFolder = [appRoot] { return appRoot; };
  env.ShowNotice = [](const QString& message) { ADD_FAILURE() << "notice: " << message.toStdString(); };
  env.Ask = [](const QString&, const QString&, const QString&, const QString&) { return 1; };
  env.Log = [](const QString&) {};
  return env;
}

}  // namespace

// The child: an editor with unsaved text, captured by the service, then waiting to be killed.
TEST(RecoveryCrashChild, KeepsTheTextUntilKilled) {
  const QString appRoot = qEnvironmentVariable(kRootVariable);
  if (appRoot.isEmpty()) GTEST_SKIP() << "run by RecoveryCrash.RecordSurvivesSigkill";
  TextRecovery::Environment env = RealStore(appRoot);
  env.PresentWindow = [](TextRecovery&) { return QList<Dictionary>(); };
  TextRecovery service(env);
  FakeEditor editor;
  editor.Text = kText;
  editor.Title = QStringLiteral("Draft.txt");
  service.Startup();
  ASSERT_TRUE(Spin([&] { return service.Ready() && !service.Busy(); }));
  service.Tick();
  const QString record = appRoot + QStringLiteral("/TextRecovery/") + kA + QStringLiteral(".qrtext");
  ASSERT_TRUE(Spin([&] { return QFile::exists(record) && !service.Busy(); }));
  Spin([] { return false; }, 60000);  // the parent kills us here
}

TEST(RecoveryCrash, RecordSurvivesSigkill) {
  const QString appRoot = TestEnvironment::NewScratchFolder(QStringLiteral("crash")) + QStringLiteral("/com.brevantco.norvalk");
  const QString record = appRoot + QStringLiteral("/TextRecovery/") + kA + QStringLiteral(".qrtext");
  QProcess child;
  ASSERT_NO_FATAL_FAILURE(KilledChild::RunAndKill(child, kRootVariable, appRoot, QStringLiteral("RecoveryCrashChild.*"),
                                                  [&] { return QFile::exists(record); }, 20000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  // The next start: the lock died with the child, the record is offered and restored.
  QList<Dictionary> offered;
  TextRecovery::Environment env = RealStore(appRoot);
  env.PresentWindow = [&](TextRecovery& service) {
    offered = service.Rows();
    return offered;
  };
  TextRecovery service(env);
  TextRecoveryEditor::SetCreator([] { return new FakeEditor(); });
  service.Startup();
  ASSERT_TRUE(Spin([&] { return !offered.isEmpty() && !service.IsRestoring() && !service.Busy(); }));
  TextRecoveryEditor::SetCreator(nullptr);
  ASSERT_EQ(offered.size(), 1);
  EXPECT_EQ(offered[0].Value("Title").toString(), QStringLiteral("Draft.txt"));
  auto* restored = static_cast<FakeEditor*>(service.EditorForID(kA));
  ASSERT_NE(restored, nullptr) << service.Status().toStdString();
  ASSERT_TRUE(restored->Restored.has_value());
  EXPECT_EQ(restored->Restored->DecodedText, kText);
  EXPECT_EQ(restored->Restored->Title, QStringLiteral("Draft.txt"));
  EXPECT_EQ(restored->Restored->LineEnding, QStringLiteral("LF"));
  EXPECT_EQ(restored->Restored->Encoding, TextEncodingRegistry::kCodeUTF8);
  delete restored;
  service.Shutdown();
  ASSERT_TRUE(Spin([&] { return !service.Ready(); }));
}
