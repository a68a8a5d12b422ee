/*
 * Checks what BugReporter puts into a report from the preference file. Each test gets its own
 * scratch folder, and a store over that folder is installed in CorePreferences, which is shared
 * state and so is reset in TearDown. The tests write the file directly to the path that the store
 * names, then ask BugReporter for its copy: either a filtered preference file that still parses,
 * or empty bytes.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

#include "common/TestEnvironment.h"
#include "platform/PreferenceFileDomains.h"
#include "platform/PreferenceFileFormat.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"
#include "support/crash/BugReporter.h"

namespace {

class ReportPreferences : public ::testing::Test {
 protected:
  void SetUp() override {
    mFolder = TestEnvironment::NewScratchFolder(QStringLiteral("prefs"));
    auto store = std::make_shared<PreferenceFileDomains>(mFolder);
    // Taken from the store itself, so the bytes a test writes by hand lie exactly where the
    // preferences of this bundle identifier are looked up.
    mFile = store->FilePath(ApplicationIdentity::BundleIdentifier());
    CorePreferences::SetStore(store);
  }
  void TearDown() override { CorePreferences::SetStore(nullptr); }

  // A failed ASSERT returns from this helper only, and the calling test runs on. The file is
  // flushed and closed when the QFile goes out of scope, so the content is complete once Store
  // returns.
  void Store(const Dictionary& values) {
    QByteArray text;
    QString message;
    ASSERT_TRUE(PreferenceFileFormat::Write(values, text, message));
    QFile file(mFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QString mFolder;
  QString mFile;
};

TEST_F(ReportPreferences, TheCopyLeavesOutPathsBookmarksProtectedValuesAndTheInstallation) {
  Dictionary nested{{"Width", qint64(640)}, {"Shown", true}};
  const Dictionary kept{{"ShowDebugMenu", true},
                        {"WindowWidth", qint64(800)},
                        {"Ratio", 1.5},
                        {"Title", QStringLiteral("Ünïcode & <markup>")},
                        {"PlainData", QByteArray("not protected")},
                        {"FirstRunDate", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)},
                        {"Columns", QVariantList{QStringLiteral("a"), qint64(2)}},
                        {"Panel", nested.ToVariant()}};
  Dictionary stored = kept;
  stored.SetValue("RecentFiles", QStringLiteral("/home/someone/secret-plans.json"));
  stored.SetValue("GlobalHomeBookmark", QByteArray("bookmark:/home/someone"));
  stored.SetValue("Brevant.Activity.Installation.v1", QStringLiteral("6f1c2a9e-0000-4000-8000-123456789abc"));
  stored.SetValue("Brevant.Activity.Token.v1", QByteArray("BRV-PREF-2:dG9rZW4="));
  stored.SetValue("Some.Login", QByteArray("brv-pref-2:bG9naW4="));  // any protected value, by its form
  Store(stored);

  const QByteArray copy = BugReporter::PreferenceFileForReport();
  Dictionary read;
  QString message;
  ASSERT_TRUE(PreferenceFileFormat::Read(copy, read, message)) << message.toStdString();
  EXPECT_EQ(read, kept);
  EXPECT_EQ(read.Keys(), kept.Keys());
  // Searches the raw bytes as well, because text left outside the parsed entries would not show up
  // in the comparison with kept.
  for (const char* gone : {"secret-plans", "bookmark:", "6f1c2a9e", "dG9rZW4", "bG9naW4", "/home/someone"}) {
    EXPECT_FALSE(copy.contains(gone)) << gone;
  }
  EXPECT_EQ(BugReporter::PreferenceFileNameForReport(), ApplicationIdentity::BundleIdentifier() + ".plist");
}

TEST_F(ReportPreferences, NothingIsAttachedThatCannotBeCleaned) {
  EXPECT_TRUE(BugReporter::PreferenceFileForReport().isEmpty());  // no file

  QFile file(mFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("bplist00 binary or broken, RecentFiles=/home/someone");
  file.close();
  EXPECT_TRUE(BugReporter::PreferenceFileForReport().isEmpty());

  // mkfifo fails on an existing path, so the broken file goes first. A plain blocking open of a
  // FIFO without a writer would wait indefinitely, hence the time limit below.
  QFile::remove(mFile);
  ASSERT_EQ(::mkfifo(QFile::encodeName(mFile).constData(), 0600), 0);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(BugReporter::PreferenceFileForReport().isEmpty());
  EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
