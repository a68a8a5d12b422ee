#include "app/AppEntry.h"

#include <QApplication>

#include "app/QuitSignalBridge.h"
#include "prefs/CoreBasicUI.h"

namespace AppEntry {

int Run(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral(NORVALK_APP_NAME));
  QApplication::setApplicationVersion(QStringLiteral(NORVALK_VERSION));
  QApplication::setQuitOnLastWindowClosed(false);
  CoreBasicUI::CreateDebugLogTimer();

  QuitSignalBridge quitSignals;
  QObject::connect(&quitSignals, &QuitSignalBridge::QuitRequested, &application,
                   [](int) { QApplication::quit(); });
  return application.exec();
}

}  // namespace AppEntry
