#pragma once

#include <QString>

#include <memory>
#include <ostream>

#include "common/TestEnvironment.h"
#include "platform/PreferenceFileDomains.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Each test starts from a process-start state over a fresh preference folder.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = TestEnvironment::NewScratchFolder(QStringLiteral("prefs"));
    CorePreferences::ResetForTesting();
    ApplicationIdentity::SetBundleIdentifier(QStringLiteral(NORVALK_BUNDLE_IDENTIFIER));
    ApplicationIdentity::SetRecentFilesLoader(nullptr);
    UseNewStore();
  }
  void TearDown() override {
    CorePreferences::ResetForTesting();
    ApplicationIdentity::SetBundleIdentifier(QStringLiteral(NORVALK_BUNDLE_IDENTIFIER));
    ApplicationIdentity::SetRecentFilesLoader(nullptr);
    CorePreferences::SetStore(nullptr);
  }
  // A new store over the same folder: what the next launch would see.
  std::shared_ptr<PreferenceFileDomains> UseNewStore() {
    mStore = std::make_shared<PreferenceFileDomains>(mFolder);
    CorePreferences::SetStore(mStore);
    return mStore;
  }
  // Simulates a later launch: fresh module state, fresh store, same files.
  void Relaunch() {
    CorePreferences::ResetForTesting();
    UseNewStore();
  }

  QString mFolder;
  std::shared_ptr<PreferenceFileDomains> mStore;
};
