#include "app/AppEntry.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>

#include <future>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/App.h"
#include "windows/CoreFileTypes.h"
#include "app/QuitSignalBridge.h"
#include "app/SingleInstance.h"
#include "app/SmartFolderReference.h"
#include "app/Startup.h"
#include "core/CoreAlert.h"
#include "core/CoreLog.h"
#include "core/DocumentRegistry.h"
#include "core/HomeFolderAccess.h"
#include "core/QuitCleanup.h"
#include "core/RuntimeException.h"
#include "core/ui/GuiValueCodecs.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "graphics/ProjectImages.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "debuglog/ui/DebugLogShow.h"
#include "sqlite/SQLReadDatabase.h"
#include "windows/WindowBRV.h"

namespace {

void ShowPlainBox(const QString& text) {
  // A box belongs to the main thread; from anywhere else the text is logged.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
    CoreBasicUI::DebugLogBRV(text);
    return;
  }
  QMessageBox box;
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

}  // namespace

namespace AppEntry {

void KeepLargeBlocksMapped() {
#if defined(__GLIBC__)
  // A fixed threshold also keeps the trim threshold at its default.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void InstallCoreServices() {
  CoreLog::SetSink([](const QString& line) { CoreBasicUI::DebugLogBRV(line); });
  CoreAlert::SetPresenter(ShowPlainBox);
  GuiValueCodecs::Install();
  FolderItemExtension::InstallMessageBox();
  CoreBasicUI::InstallDebugLogFeed();
  GlobalMethods::QuitServices services;
  services.quitWithoutSaving = [] { return App::Instance() && App::Instance()->QuitWithoutSaving; };
  services.savePreferences = [] { CorePreferences::Save(); };
  services.markCleanShutdown = [] {
    if (Startup::Services().markCleanShutdown) Startup::Services().markCleanShutdown();
  };
  services.releaseSingleInstance = [] { Startup::SingleInstanceCloseMutex(); };
  services.terminate = [] {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { RequestQuit(); }, Qt::QueuedConnection);
  };
  GlobalMethods::SetQuitServices(services);
  // The home-folder bookmark lives in the preference store.
  auto home = std::make_shared<LinuxHomeFolderPlatform>();
  home->SetPreferenceAccess([] { return CorePreferences::GetPrefsBinaryValue(QStringLiteral("GlobalHomeBookmark")); },
                            [](const QByteArray& data) {
                              CorePreferences::SetPrefsBinaryValue(QStringLiteral("GlobalHomeBookmark"), data);
                            });
  GlobalMethods::SetHomeFolderPlatform(home);
  SmartFolderReference::InstallFactories();
  // Before anything opens a database: the library's settings only take effect then.
  SQLReadDatabase::PrepareLibrary();
  // Window events reach the application as their shell: dropped files and exceptions.
  WindowBRV::TakeFileDrops();
}

bool RequestQuit() {
  if (App* app = App::Instance()) return app->RequestQuit();
  // Before the application object exists (or without one) the core clean-up alone decides.
  static bool running = false;
  if (running) return false;
  running = true;
  bool quitting = false;
  try {
    quitting = GlobalMethods::PerformAlmostQuit();
  } catch (const RuntimeException& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("The quit clean-up failed: ") + error.Message());
    quitting = true;
  }
  running = false;
  if (quitting) QCoreApplication::quit();
  return quitting;
}

bool AnswerSessionEnd(bool mayInteract) {
  // Without leave to ask, open documents might hold edits no one is asked about: the session
  // waits for the user rather than losing them.
  if (!mayInteract && !DocumentRegistry::Snapshot().isEmpty()) return false;
  // A quit the user cancelled (or that waits for a save) keeps the session from ending.
  return RequestQuit();
}

void ConnectQuitRequests(QuitSignalBridge& bridge, QObject& receiver) {
  QObject::connect(&bridge, &QuitSignalBridge::QuitRequested, &receiver, [](int) {
    if (App* app = App::Instance()) app->RequestQuitFromOutside();
    else RequestQuit();
  });
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &receiver, [](QSessionManager& manager) {
    // Asking for leave to interact is what lets the quit's questions show during the session's end.
    if (!AnswerSessionEnd(manager.allowsInteraction())) manager.cancel();
  });
}

QStringList LaunchFiles(const QStringList& arguments) {
  QStringList files = arguments.mid(1);
  const qsizetype end = files.indexOf(QStringLiteral("--"));
  if (end >= 0) files.removeAt(end);
  return files;
}

int Run(int argc, char** argv) {
  KeepLargeBlocksMapped();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral(NORVALK_APP_NAME));
  // Wayland desktops match windows to the installed desktop entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(NORVALK_BUNDLE_IDENTIFIER));
  QApplication::setApplicationVersion(QStringLiteral(NORVALK_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);

  const QStringList files = LaunchFiles(QApplication::arguments());
  // A second launch hands its files (or its reopen request) to the running process and ends.
  if (SingleInstance::HandToRunningInstance(files)) return 0;

  // The menu bar asks the session bus whether the desktop shows menus itself; where no bus
  // runs yet, connecting launches one first, which took longer than the rest of the launch
  // before the menus. A worker connects meanwhile, and the menu bar finds the bus open.
  std::jthread sessionBus([] { QDBusConnection::sessionBus(); });
  // Every first window lays out text: the font database is read on a worker while the launch's
  // steps run and its documents wait for their dispatch. The database is locked while it is
  // read, so a window that needs it first waits only for the rest.
  std::jthread fonts([] { QFontDatabase::families(); });
  // So is the window icon drawn at its six sizes; it is set before any window shows. Both wait
  // until here: a launch that hands its files on needs neither.
  std::future<QList<QImage>> iconImages =
      std::async(std::launch::async, [] { return ProjectImages::ApplicationIconImages(); });

  CoreBasicUI::CreateDebugLogTimer();
  CoreFileTypes::_Initialize();
  App app;
  InstallCoreServices();
  // The first icon-theme lookup reads the theme's whole index; the menu glyphs look up theme
  // icons later, and the bus is seldom there yet, so it is read while the worker connects.
  QIcon::hasThemeIcon(QStringLiteral("text-x-generic"));
  sessionBus.join();
  app.InstallMenus();

  SingleInstance instance;
  instance.Listen();
  // Queued: opening may show a modal message, whose loop must not run inside the socket's
  // own signal (the socket may be gone when it returns).
  QObject::connect(
      &instance, &SingleInstance::FilesReceived, &app,
      [&app](const QStringList& received) {
        for (const QString& file : received) app.Event_DocumentOpened(file);
      },
      Qt::QueuedConnection);
  QObject::connect(
      &instance, &SingleInstance::ReopenRequested, &app,
      [&app] { app.Event_AppleEventReceived(QStringLiteral("aevt"), QStringLiteral("rapp")); }, Qt::QueuedConnection);

  QuitSignalBridge quitSignals;
  ConnectQuitRequests(quitSignals, app);

  // Files named on the command line are the launch's open-document events; none is a request
  // for a new document.
  for (const QString& file : files) app.Event_DocumentOpened(QFileInfo(file).absoluteFilePath());
  if (files.isEmpty()) app.Event_DocumentCreated();
  QApplication::setWindowIcon(ProjectImages::ApplicationIcon(iconImages.get()));
  QTimer::singleShot(0, &app, [&app] {
    try {
      app.Event_Opening();
    } catch (const std::exception& error) {
      app.Event_UnhandledException(error);
    }
  });
  return application.exec();
}

}  // namespace AppEntry
