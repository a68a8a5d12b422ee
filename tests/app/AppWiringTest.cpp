#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/App.h"
#include "app/AppEntry.h"
#include "core/Dictionary.h"
#include "windows/CoreFileTypes.h"
#include "app/DocumentWindows.h"
#include "app/QuitSignalBridge.h"
#include "app/SmartFolderReference.h"
#include "app/Startup.h"
#include "../common/TestEnvironment.h"
#include "controls/TextAreaUndo.h"
#include "core/ClosableDocument.h"
#include "core/DocumentRegistry.h"
#include "core/HomeFolderAccess.h"
#include "core/NilObjectException.h"
#include "core/SmartFileReference.h"
#include "files/FolderItemExtension.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"
#include "windows/AppShell.h"
#include "debuglog/ui/wndDebugLog.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"
#include "windows/MenuItem_Window.h"
#include "windows/WindowBRV.h"
#include "windows/WindowMenu.h"

namespace {

// A document with an unsaved edit: each close request is one question, answered by `keeps`.
class EditedDocument : public ClosableDocument {
 public:
  EditedDocument() { DocumentRegistry::Register(this); }
  ~EditedDocument() override { DocumentRegistry::Unregister(this); }
  bool RequestClose() override {
    ++questions;
    if (whileAsked) whileAsked();
    if (keeps) return false;
    DocumentRegistry::Unregister(this);
    return true;
  }
  bool keeps = true;
  int questions = 0;
  std::function<void()> whileAsked;  // what the question does before it is answered
};

void CloseAllWindows() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QMenu*>(widget) && widget->isWindow()) widget->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The shell as the program starts it: application object, core services, menus, loaded preferences.
class Wiring : public ::testing::Test {
 protected:
  void SetUp() override {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    CoreFileTypes::_Initialize();
    DocumentWindows::Reset();
    Startup::ResetForTesting();
    Startup::Services().markCleanShutdown = [this] { ++cleanMarks; };
    app = std::make_unique<App>();
    AppEntry::InstallCoreServices();
    app->InstallMenus();
    app->ShowMessage = [this](const QString& text) { messages.append(text); };
    app->ExitEventLoop = [this](int code) { exitCodes.append(code); };
  }
  void TearDown() override {
    CloseAllWindows();
    app.reset();
    Startup::Services().markCleanShutdown = nullptr;
  }
  // What the store on disk holds, read by a fresh store.
  static QString StoredText(const QString& key) {
    CorePreferences::ResetForTesting();
    CorePreferences::Load();
    return CorePreferences::GetPrefsStrValue(key);
  }
  std::unique_ptr<App> app;
  QStringList messages;
  QList<int> exitCodes;
  int cleanMarks = 0;
};

// The windows reach the application only as their shell: while it lives it answers them, and once
// it is gone they find none.
TEST_F(Wiring, TheApplicationIsTheWindowsShellForItsLifetime) {
  ASSERT_EQ(AppShell::Current(), app.get());
  EXPECT_FALSE(AppShell::QuitWithoutSaving());
  app->QuitWithoutSaving = true;
  EXPECT_TRUE(AppShell::QuitWithoutSaving());
  app->QuitWithoutSaving = false;
  const QString file = TestEnvironment::NewScratchFolder(QStringLiteral("shell")) + QStringLiteral("/a.bin");
  QFile(file).open(QIODevice::WriteOnly);
  app->RecentFiles.Clear();
  AppShell::Remember(file, nullptr, QStringLiteral("hex"));
  ASSERT_EQ(app->RecentFiles.Entries().size(), 1);
  AppShell::RequestQuitSoon();
  EXPECT_TRUE(exitCodes.isEmpty()) << "the quit waits for the current event to end";
  ASSERT_TRUE(QTest::qWaitFor([this] { return !exitCodes.isEmpty(); }, 2000));
  EXPECT_EQ(exitCodes, QList<int>{0});
  app.reset();
  EXPECT_EQ(AppShell::Current(), nullptr);
  EXPECT_FALSE(AppShell::QuitPending());
}

TEST_F(Wiring, TheNormalQuitSavesThePreferencesAndMarksACleanEnd) {
  CorePreferences::SetPrefsValue(QStringLiteral("LastVersion"), QStringLiteral("0.9"));
  EXPECT_TRUE(AppEntry::RequestQuit());
  EXPECT_EQ(exitCodes, QList<int>{0});
  EXPECT_EQ(cleanMarks, 1);
  EXPECT_EQ(StoredText(QStringLiteral("LastVersion")), ApplicationIdentity::Version());
}

TEST_F(Wiring, AQuitWithoutSavingLeavesTheStoredPreferencesButStillMarksACleanEnd) {
  CorePreferences::SetPrefsValue(QStringLiteral("LastVersion"), QStringLiteral("0.9"));
  app->QuitWithoutSaving = true;
  EXPECT_TRUE(AppEntry::RequestQuit());
  EXPECT_EQ(cleanMarks, 1);
  EXPECT_EQ(StoredText(QStringLiteral("LastVersion")), QStringLiteral("0.9"));
}

TEST_F(Wiring, AFailedLaunchMarksACleanEndAndQuitsThroughTheNormalPathWithoutSaving) {
  CorePreferences::SetPrefsValue(QStringLiteral("LastVersion"), QStringLiteral("0.9"));
  app->AppInitFailed(QString());
  EXPECT_GE(cleanMarks, 1);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !exitCodes.isEmpty(); }, 2000)) << "the forced quit reaches the quit path";
  EXPECT_EQ(exitCodes, QList<int>{0});
  EXPECT_EQ(StoredText(QStringLiteral("LastVersion")), QStringLiteral("0.9"));
}

TEST_F(Wiring, TheLaunchRemovesLeftoverWorkFoldersBesideRecentFiles) {
  const QString known = TestEnvironment::NewScratchFolder(QStringLiteral("known"));
  const QString other = TestEnvironment::NewScratchFolder(QStringLiteral("other"));
  QFile(known + QStringLiteral("/a.json")).open(QIODevice::WriteOnly);
  app->RememberFile(known + QStringLiteral("/a.json"), nullptr, QStringLiteral("json"));
  // No process has this number, so nothing can still be saving into these folders.
  const QString leftover = QString::fromLatin1(FolderItemExtension::kSaveWorkFolderPrefix) + QStringLiteral("2147483000-abc");
  ASSERT_TRUE(QDir(known).mkdir(leftover));
  ASSERT_TRUE(QDir(other).mkdir(leftover));
  app->Event_Opening();
  // The sweep runs beside the windows.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(known + QLatin1Char('/') + leftover); }, 10000));
  EXPECT_TRUE(QFileInfo::exists(other + QLatin1Char('/') + leftover)) << "only the folders the shell knows are swept";
}

TEST_F(Wiring, TheHomeFolderBookmarkIsKeptInThePreferenceStore) {
  HomeFolderPlatform& platform = GlobalMethods::CurrentHomeFolderPlatform();
  platform.WriteBookmarkPreference(QByteArrayLiteral("bookmark"));
  EXPECT_EQ(CorePreferences::GetPrefsBinaryValue(QStringLiteral("GlobalHomeBookmark")), QByteArrayLiteral("bookmark"));
  CorePreferences::SetPrefsBinaryValue(QStringLiteral("GlobalHomeBookmark"), QByteArrayLiteral("other"));
  EXPECT_EQ(platform.ReadBookmarkPreference(), QByteArrayLiteral("other"));
  platform.WriteBookmarkPreference(QByteArray());
  EXPECT_TRUE(CorePreferences::GetPrefsBinaryValue(QStringLiteral("GlobalHomeBookmark")).isEmpty());
}

TEST_F(Wiring, CoreFileReferencesAreTheFilesLayersReferences) {
  const QString file = TestEnvironment::NewScratchFolder(QStringLiteral("refs")) + QStringLiteral("/a.json");
  QFile(file).open(QIODevice::WriteOnly);
  const SmartFileReference::Pointer reference = SmartFileReference::CreateFromFile(file);
  ASSERT_NE(dynamic_cast<SmartFolderReference*>(reference.get()), nullptr);
  EXPECT_TRUE(reference->GetXML().startsWith(QStringLiteral("<root>")));
  const SmartFileReference::Pointer again = SmartFileReference::CreateFromText(reference->GetXML());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetFile(), QFileInfo(file).canonicalFilePath());
  EXPECT_EQ(SmartFileReference::CreateFromText(QString()), nullptr);
  EXPECT_EQ(SmartFileReference::CreateFromFile(QString()), nullptr);
}

TEST_F(Wiring, ToolbarCommandsAndGlyphsComeFromTheToolbarArea) {
  EXPECT_EQ(app->mToolbarGlyphCache, nullptr);
  const CrossToolbarItemPtr item = app->ToolbarCommand(QStringLiteral("run"), QStringLiteral("Run"),
                                                       QStringLiteral("TableCells"), ToolbarButtonStyles::PushButton, true);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Identifier, QStringLiteral("run"));
  EXPECT_EQ(item->Tag.toString(), QStringLiteral("TableCells"));
  const PictureBRVPtr glyph = app->ToolbarGlyph(QStringLiteral("TableCells"), 20);
  ASSERT_NE(glyph, nullptr);
  ASSERT_NE(app->mToolbarGlyphCache, nullptr) << "the glyph cache lives on the application object";
  EXPECT_EQ(app->ToolbarGlyph(QStringLiteral("tablecells"), 20), glyph);
  EXPECT_NE(App::DrawToolbarGlyph(QStringLiteral("TableCells"), 20), nullptr);
  EXPECT_THROW(app->PlaceToolbarSearchField(nullptr, nullptr), NilObjectException);
}

namespace {
class AppearanceCounter : public WindowBRV {
 public:
  int changes = 0;

 protected:
  void OnAppearanceChanged() override { ++changes; }
};
}  // namespace

TEST_F(Wiring, APaletteChangeReachesEveryOpenWindowOnce) {
  AppearanceCounter first, second;
  first.show();
  second.show();
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  dark.setColor(QPalette::Window, Qt::black);
  QApplication::setPalette(dark);
  QCoreApplication::processEvents();
  QApplication::setPalette(before);
  QCoreApplication::processEvents();
  EXPECT_EQ(first.changes, 2);
  EXPECT_EQ(second.changes, 2);
}

TEST_F(Wiring, TheDebugLogCommandOpensOneWindowThatTheWindowMenuLists) {
  QAction* command = MenuBarAccess::FindItem(QStringLiteral("HelpDebugLog"));
  ASSERT_NE(command, nullptr);
  EXPECT_TRUE(app->DispatchMenuCommand(command));
  EXPECT_TRUE(app->DispatchMenuCommand(command));
  QList<wndDebugLog*> logs;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* log = qobject_cast<wndDebugLog*>(widget); log && log->isVisible()) logs.append(log);
  }
  ASSERT_EQ(logs.size(), 1) << "the second command brings the open window forward";
  CoreBasicUI::WindowMenuCreate();
  bool listed = false;
  for (QAction* action : MenuBarAccess::FindMenu(QStringLiteral("WindowMenu"))->actions()) {
    if (auto* entry = qobject_cast<MenuItem_Window*>(action)) listed |= entry->RepresentedWindowBRV() == logs.first();
  }
  EXPECT_TRUE(listed);
}

TEST_F(Wiring, TheMenuRefreshHandsTheFocusedTextAreaTheRealEditEntries) {
  auto* window = new WindowBRV();
  auto* area = new TextAreaUndo(window);
  window->setCentralWidget(area);
  window->Show(QString(), false);
  QApplication::setActiveWindow(window);
  area->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == area; }, 1000));
  QAction* selectAll = MenuBarAccess::FindItem(QStringLiteral("EditSelectAll"));
  ASSERT_NE(selectAll, nullptr);

  app->RefreshMenuBar();
  EXPECT_FALSE(selectAll->isEnabled()) << "nothing to select in an empty area";
  area->setPlainText(QStringLiteral("some text"));
  app->RefreshMenuBar();
  EXPECT_TRUE(selectAll->isEnabled());
  EXPECT_TRUE(app->DispatchMenuCommand(selectAll));
  EXPECT_EQ(area->textCursor().selectedText(), QStringLiteral("some text"));
}

// Each quit signal reaches the quit path, which asks the edited document; the process lives on
// while the user keeps it, and quits once it agrees.
class WiringSignal : public Wiring, public ::testing::WithParamInterface<int> {};

TEST_P(WiringSignal, AsksAboutTheEditAndQuitsOnlyOnceItIsAnswered) {
  QuitSignalBridge bridge;
  AppEntry::ConnectQuitRequests(bridge, *app);
  EditedDocument document;
  ::raise(GetParam());
  ASSERT_TRUE(QTest::qWaitFor([&] { return document.questions == 1; }, 2000)) << "the signal asks, never ends unasked";
  EXPECT_TRUE(exitCodes.isEmpty()) << "the user kept the document";
  document.keeps = false;
  ::raise(GetParam());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !exitCodes.isEmpty(); }, 2000));
  EXPECT_EQ(document.questions, 2);
  EXPECT_EQ(exitCodes, QList<int>{0});
}

INSTANTIATE_TEST_SUITE_P(Signals, WiringSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string("SIG") + sigabbrev_np(info.param); });

// The end of the desktop session: asked with leave to interact, refused without it while a
// document is open, and a plain quit when nothing is open.
TEST_F(Wiring, TheSessionEndAsksAboutOpenDocumentsOrIsRefused) {
  struct Case {
    const char* name;
    bool mayInteract;
    bool document;
    bool keeps;
    bool ends;
    int questions;
  };
  const Case cases[] = {
      {"asked, kept", true, true, true, false, 1},
      {"asked, closed", true, true, false, true, 1},
      {"no leave to ask, a document open", false, true, false, false, 0},
      {"no leave to ask, nothing open", false, false, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exitCodes.clear();
    std::optional<EditedDocument> document;
    if (c.document) {
      document.emplace();
      document->keeps = c.keeps;
    }
    EXPECT_EQ(AppEntry::AnswerSessionEnd(c.mayInteract), c.ends);
    EXPECT_EQ(exitCodes.size(), c.ends ? 1 : 0);
    if (document) {
      EXPECT_EQ(document->questions, c.questions);
    }
    // A quit that went through leaves the application closing: a fresh one for the next case.
    TearDown();
    SetUp();
  }
}

#if defined(__GLIBC__)
// Once a large block is freed, the next one of that size is mapped again rather than taken from
// the heap, where a closed document's bytes stayed resident after they were freed.
TEST(ProcessMemory, LargeBlocksAreMappedAfterOneOfTheirSizeIsFreed) {
  AppEntry::KeepLargeBlocksMapped();
  static void* volatile kept = nullptr;  // the blocks are used, so neither call is left out
  constexpr size_t kDocument = size_t(8) << 20;
  kept = std::malloc(kDocument);
  ASSERT_NE(kept, nullptr);
  std::free(kept);
  const size_t mapped = mallinfo2().hblks;
  kept = std::malloc(kDocument);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(mallinfo2().hblks, mapped + 1);
  std::free(kept);
  kept = nullptr;
}
#endif

}  // namespace

// A "--" ends the options and names no file; what follows it opens as named.
TEST(LaunchFiles, AFirstDoubleDashOnlyEndsTheOptions) {
  const struct {
    QStringList arguments;
    QStringList files;
  } cases[] = {
      {{"norvalk"}, {}},
      {{"norvalk", "a.json"}, {"a.json"}},
      {{"norvalk", "--", "a.json"}, {"a.json"}},
      {{"norvalk", "--", "-b.txt", "--"}, {"-b.txt", "--"}},
      {{"norvalk", "a.json", "--", "--", "c.xml"}, {"a.json", "--", "c.xml"}},
      {{"norvalk", "-x.txt"}, {"-x.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(u' ').toStdString());
    EXPECT_EQ(AppEntry::LaunchFiles(c.arguments), c.files);
  }
}

// A quit signal while the quit waits in a box of its own (a save refused, its message up; or the
// save question itself) is not lost: the box takes its answer, and the quit asks again, so the
// process ends once the document agrees.
TEST_P(WiringSignal, ASignalDuringTheQuitsOwnBoxQuitsAgainOnceItIsAnswered) {
  QuitSignalBridge bridge;
  AppEntry::ConnectQuitRequests(bridge, *app);
  EditedDocument document;
  int boxes = 0;
  // The first question's answer is Save, which the document refuses with a box; the signal comes
  // while that box is up.
  document.whileAsked = [&] {
    if (document.questions != 1) return;
    ++boxes;
    QTimer::singleShot(50, [] { ::raise(GetParam()); });
    // The user's OK, late, should the signal leave the box up.
    QTimer::singleShot(1500, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    CoreBasicUI::MsgBoxBRV(QStringLiteral("a\n\nEnter a whole number for Integer."), false, true, false, nullptr);
  };
  ::raise(GetParam());
  ASSERT_TRUE(QTest::qWaitFor([&] { return document.questions == 2; }, 3000)) << "the second signal was lost";
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(exitCodes.isEmpty()) << "the user kept the document again";
  document.keeps = false;
  ::raise(GetParam());
  ASSERT_TRUE(QTest::qWaitFor([this] { return !exitCodes.isEmpty(); }, 2000));
  EXPECT_EQ(exitCodes, QList<int>{0});
}
