#include "app/AppEntry.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "app/QuitSignalBridge.h"
#include "core/CoreAlert.h"
#include "core/CoreLog.h"
#include "core/QuitCleanup.h"
#include "core/RuntimeException.h"
#include "core/ui/GuiValueCodecs.h"
#include "prefs/CoreBasicUI.h"

namespace {

bool gQuitRunning = false;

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

void InstallCoreServices() {
  CoreLog::SetSink([](const QString& line) { CoreBasicUI::DebugLogBRV(line); });
  CoreAlert::SetPresenter(ShowPlainBox);
  GuiValueCodecs::Install();
  GlobalMethods::QuitServices services;
  services.terminate = [] {
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { RequestQuit(); },
                              Qt::QueuedConnection);
  };
  GlobalMethods::SetQuitServices(services);
}

bool RequestQuit() {
  if (gQuitRunning) return false;
  gQuitRunning = true;
  bool quitting = false;
  try {
    quitting = GlobalMethods::PerformAlmostQuit();
  } catch (const RuntimeException& error) {
    // The clean-up stopped at a failing step; the application still ends.
    CoreBasicUI::DebugLogBRV(QStringLiteral("The quit clean-up failed: ") + error.Message());
    quitting = true;
  }
  gQuitRunning = false;
  if (quitting) QCoreApplication::quit();
  return quitting;
}

int Run(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral(NORVALK_APP_NAME));
  QApplication::setApplicationVersion(QStringLiteral(NORVALK_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  CoreBasicUI::CreateDebugLogTimer();
  InstallCoreServices();

  QuitSignalBridge quitSignals;
  QObject::connect(&quitSignals, &QuitSignalBridge::QuitRequested, &application,
                   [](int) { RequestQuit(); });
  return application.exec();
}

}  // namespace AppEntry
