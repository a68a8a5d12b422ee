/*
 * Drives the application's quit path through real signals and a forced quit, with a fake document
 * that either agrees to close or refuses. The signal bridge turns a signal into a quit request,
 * the request asks the registered documents, and one refusal keeps the event loop running until
 * the timeout ends it.
 */
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>

#include "app/AppEntry.h"
#include "app/QuitSignalBridge.h"
#include "core/ClosableDocument.h"
#include "core/DocumentRegistry.h"
#include "core/QuitCleanup.h"

namespace {

class Document : public ClosableDocument {
 public:
  explicit Document(bool keepEdits) : mKeepEdits(keepEdits) { DocumentRegistry::Register(this); }
  // An agreed quit has already taken the document out of the registry, so Unregister also runs for
  // one that is no longer there.
  ~Document() override { DocumentRegistry::Unregister(this); }
  bool RequestClose() override {
    ++asked;
    return !mKeepEdits;
  }
  int asked = 0;

 private:
  bool mKeepEdits;
};

// Runs the application's event loop until it quits or two seconds pass; true when it quit.
bool LoopEndsByQuit() {
  // The timer lives on the stack, so it cannot fire into a later loop.
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  timeout.start(2000);
  return QCoreApplication::exec() == 0;
}

TEST(QuitPath, SigtermTakesTheQuitPathAndAKeptDocumentCancelsIt) {
  AppEntry::InstallCoreServices();
  QuitSignalBridge bridge;
  QObject::connect(&bridge, &QuitSignalBridge::QuitRequested, [](int) { AppEntry::RequestQuit(); });
  {
    Document keeper(true);
    // The delay lets exec() start first.
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    EXPECT_FALSE(LoopEndsByQuit());
    EXPECT_EQ(keeper.asked, 1);
    EXPECT_TRUE(DocumentRegistry::Contains(&keeper));
  }
  Document closing(false);
  QTimer::singleShot(50, [] { std::raise(SIGINT); });
  EXPECT_TRUE(LoopEndsByQuit());
  EXPECT_EQ(closing.asked, 1);
  EXPECT_FALSE(DocumentRegistry::Contains(&closing));
}

TEST(QuitPath, ForceQuitGoesThroughTheSameCleanUp) {
  AppEntry::InstallCoreServices();
  Document closing(false);
  QTimer::singleShot(0, [] { GlobalMethods::ForceQuit(); });
  EXPECT_TRUE(LoopEndsByQuit());
  EXPECT_EQ(closing.asked, 1);
}

}  // namespace
