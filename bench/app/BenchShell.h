#pragma once

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include "app/App.h"
#include "app/AppEntry.h"
#include "app/AppServices.h"
#include "app/SQLDatabaseShell.h"
#include "app/TextRecoveryShell.h"
#include "windows/CoreFileTypes.h"
#include "dataeditor/plist/ui/PropertyListEditorShell.h"
#include "app/DataEditorShell.h"
#include "metadata/FileMetadataService.h"
#include "prefs/CoreBasicUI.h"
#include "app/TextEditorShell.h"
#include "text/recovery/ui/TextRecovery.h"
#include "app/JSONViewerShell.h"
#include "sqlite/ui/wndSQLDatabase.h"
#include "app/XMLViewerShell.h"

// The program's shell as the window benches run it, in the program's order: a private home,
// every document kind, the application object with its menus and start-up, and a folder for
// the generated inputs. Members are made in the order written.
class BenchShell {
 public:
  BenchShell(int& argc, char** argv) : application(argc, argv) {
    AppEntry::InstallCoreServices();
    app.InstallMenus();
    app.ShowMessage = [](const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); };
    app.ExitEventLoop = [](int) {};
    app.Event_Opening();
    QTest::qWait(100);
  }

 private:
  // A private home, so the run neither reads nor changes the user's preferences, recent files
  // or recovery records.
  struct PrivateHome {
    QTemporaryDir dir;
    PrivateHome() {
      qputenv("HOME", QFile::encodeName(dir.path()));
      for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(name, QFile::encodeName(dir.path() + QLatin1Char('/') + QString::fromLatin1(name)));
      if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
  };
  struct Kinds {
    std::shared_ptr<TextRecovery> recovery;
    Kinds() {
      JSONViewerShell::Install();
      XMLViewerShell::Install();
      DataEditorShell::Install();
      PropertyListEditorShell::Install();
      recovery = TextRecoveryShell::Install();
      SQLDatabaseShell::Install();
      AppServices::SetFileMetadata(FileMetadataService::Install());
      TextEditorShell::Install();
    }
  };
  struct Application : QApplication {
    Application(int& argc, char** argv) : QApplication(argc, argv) {
      setApplicationName(QStringLiteral(NORVALK_APP_NAME));
      setQuitOnLastWindowClosed(false);
      CoreBasicUI::CreateDebugLogTimer();
      CoreFileTypes::_Initialize();
    }
  };

  PrivateHome home;
  Kinds kinds;
  Application application;

 public:
  App app;
  QTemporaryDir inputs;
};
