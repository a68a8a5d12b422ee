/*
 * Covers how stored reports are gathered for sending and how they leave the pending set.
 * LoadPendingReports scans the crash folder and fills two results, the file list and the joined
 * text, leaving out reports with a valid submitted marker or ignore receipt and those that exceed
 * the size budget. MarkReportsSubmitted adds a marker and keeps the report, while IgnoreReports
 * writes a receipt for its content and deletes it. Initialize must have run first, or nothing is
 * gathered.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include "CrashTestSupport.h"
#include "common/TestEnvironment.h"
#include <QRegularExpression>
#include "support/crash/BugReporter.h"

using namespace CrashTest;

namespace {

class PendingReports : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    BugReporter::Initialize();
    ASSERT_TRUE(BugReporter::Module().mInitialized);
    folder = CrashFolder();
  }
  QString Put(const QString& name, const QByteArray& content) {
    Write(folder + "/" + name, content);
    return folder + "/" + name;
  }
  // Loads afresh on each call, so it shows the effect of files added since the last one. The sort
  // is case-sensitive, which puts "runtimecrash_a.TXT" after the names with a capital C.
  QStringList GatheredNames() {
    BugReporter::LoadPendingReports();
    QStringList names;
    for (const QString& file : BugReporter::PendingCrashFiles()) names << QFileInfo(file).fileName();
    names.sort();
    return names;
  }
  QString folder;
};

TEST_F(PendingReports, NamesMarkersAndReceipts) {
  Put("runtimecrash_a.TXT", "a");
  Put("CrashReport_b.txt", "b");
  Put("CrashReport_b.txt.submitted", "CrashReport_b.txt");
  Put("CrashReport_c.txt", "c");
  Put("CrashReport_c.txt.submitted", "CrashReport_c.txt\n");  // a line break: does not count
  Put("CrashReport_d.txt", "d");
  Put("CrashReport_d.txt.submitted", "crashreport_d.txt");  // other case: does not count
  Put("CrashReport_e.txt", "e");
  Put("IgnoredCrash_" + BugReporter::CrashReportHash("e") + ".receipt", BugReporter::CrashReportHash("e").toLower().toUtf8());
  Put("CrashReport_f.txt", "f");
  Put("IgnoredCrash_" + BugReporter::CrashReportHash("f") + ".receipt",
      (BugReporter::CrashReportHash("f") + QString(100, ' ')).toUtf8());  // over 128 bytes
  Put("CrashReport_g.txt", "");
  Put("CrashReport_h.txt", " \n\t ");
  Put("Other.txt", "x");
  Put("sub/CrashReport_i.txt", "i");
  Write(QDir::tempPath() + "/norvalk-elsewhere.txt", "j");
  ::symlink(QFile::encodeName(QDir::tempPath() + "/norvalk-elsewhere.txt").constData(),
            QFile::encodeName(folder + "/CrashReport_j.txt").constData());
  // Reports b and e are held back by a valid marker and receipt; c, d and f have ones that do not
  // count, f's being 64 + 100 = 164 bytes long. g and h are blank, the subfolder is not searched,
  // and j is a link.
  EXPECT_EQ(GatheredNames(), QStringList({"CrashReport_c.txt", "CrashReport_d.txt", "CrashReport_f.txt",
                                          "runtimecrash_a.TXT"}));
  // An empty report is passed over, not deleted.
  EXPECT_TRUE(QFile::exists(folder + "/CrashReport_g.txt"));
}

TEST_F(PendingReports, SectionFormat) {
  Put("CrashReport_0123456789abcdef0123456789abcdef.txt", "abc");
  BugReporter::LoadPendingReports();
  const QString header = "\n------> CrashReport_0123456789abcdef0123456789abcdef.txt <------\n";
  // The name has 48 characters, the arrows with their spaces 16 and the line breaks 2. With the
  // break after the content, a section is 67 bytes longer than its report.
  EXPECT_EQ(header.size(), 66);
  EXPECT_EQ(BugReporter::PendingCrashText(), header + "abc\n");
}

TEST_F(PendingReports, EmptyOrMissingFolder) {
  EXPECT_TRUE(GatheredNames().isEmpty());
  EXPECT_TRUE(BugReporter::PendingCrashText().isEmpty());
  BugReporter::ResetForTesting();
  EXPECT_TRUE(GatheredNames().isEmpty());
}

// The listing order is the file system's, so each budget case holds only files whose outcome
// does not depend on it.
TEST_F(PendingReports, BudgetPassesOverWhatDoesNotFit) {
  Put("CrashReport_" + QString(32, '1') + ".txt", QByteArray(1000000, 'x'));
  Put("CrashReport_" + QString(32, '2') + ".txt", QByteArray(1000000, 'y'));
  BugReporter::LoadPendingReports();
  // Two sections of 1,000,067 bytes would make 2,000,134. The second one is left out whole, not
  // cut to fit.
  EXPECT_EQ(BugReporter::PendingCrashFiles().size(), 1);
  EXPECT_EQ(BugReporter::PendingCrashText().toUtf8().size(), 1000067);
}

TEST_F(PendingReports, BudgetTakesAReportExactlyAsLongAsWhatRemains) {
  Put("CrashReport_" + QString(32, '1') + ".txt", QByteArray(1000000, 'x'));
  Put("CrashReport_" + QString(32, '3') + ".txt", QByteArray(999767, 'y'));
  BugReporter::LoadPendingReports();
  EXPECT_EQ(BugReporter::PendingCrashFiles().size(), 2);
  // The sections take 1,000,067 and 999,834 bytes, 1,999,901 together.
  EXPECT_EQ(BugReporter::PendingCrashText().toUtf8().size(), 1000067 + 999767 + 67);
}

TEST_F(PendingReports, FirstReportAllowance) {
  // One byte over 16 MiB, too large even for a first report.
  Put("CrashReport_big.txt", QByteArray(16777217, 'x'));
  EXPECT_TRUE(GatheredNames().isEmpty());
  Put("CrashReport_five.txt", QByteArray(5000000, 'y'));
  // Far more than the budget that stopped two reports of 1,000,000 bytes, so the first report
  // taken has a larger allowance, and the oversized file does not use it up.
  EXPECT_EQ(GatheredNames(), QStringList({"CrashReport_five.txt"}));
  EXPECT_EQ(BugReporter::PendingCrashText().size(), 5000000 + 38 + 1);
}

TEST_F(PendingReports, StoreSubmitAndIgnore) {
  EXPECT_TRUE(BugReporter::SaveCrashReportToDisk(QByteArray()).isEmpty());
  const QString copy = BugReporter::SaveCrashReportToDisk(QStringLiteral("report é").toUtf8());
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_TRUE(QRegularExpression("/CrashReport_[0-9A-F]{32}\\.txt$").match(copy).hasMatch()) << qPrintable(copy);
  EXPECT_EQ(Read(copy), QStringLiteral("report é").toUtf8());
  EXPECT_EQ(GatheredNames().size(), 1);

  BugReporter::MarkReportsSubmitted({copy});
  // Marking twice must leave the marker with exactly the file name, since a marker with anything
  // more does not count.
  BugReporter::MarkReportsSubmitted({copy});
  EXPECT_EQ(Read(copy + ".submitted"), QFileInfo(copy).fileName().toUtf8());
  EXPECT_TRUE(QFile::exists(copy));
  EXPECT_TRUE(GatheredNames().isEmpty());

  const QString other = Put("RuntimeCrash_x.txt", "boom");
  EXPECT_TRUE(BugReporter::IgnoreReports({other}));
  EXPECT_FALSE(QFile::exists(other));
  // The receipt is named after the hash of the content, so it still applies when the same crash
  // returns under another file name.
  EXPECT_EQ(Read(folder + "/IgnoredCrash_" + BugReporter::CrashReportHash("boom") + ".receipt"),
            BugReporter::CrashReportHash("boom").toUtf8());
  // The same content arriving again stays ignored.
  Put("CrashReport_again.txt", "boom");
  EXPECT_TRUE(GatheredNames().isEmpty());
  // The receipt is already there, yet the call succeeds and removes the new file.
  EXPECT_TRUE(BugReporter::IgnoreReports({folder + "/CrashReport_again.txt"}));
  EXPECT_FALSE(QFile::exists(folder + "/CrashReport_again.txt"));

  const QString outside = TestEnvironment::NewScratchFolder("outside") + "/CrashReport_o.txt";
  Write(outside, "o");
  // A path outside the crash folder is refused, and its file stays.
  EXPECT_FALSE(BugReporter::IgnoreReports({outside}));
  EXPECT_TRUE(QFile::exists(outside));
  EXPECT_TRUE(BugReporter::IgnoreReports({}));
  // An empty list succeeds, but an empty report cannot be ignored.
  EXPECT_FALSE(BugReporter::IgnoreReports({Put("CrashReport_empty.txt", "")}));
}

TEST(CrashReportHash, UpperHexSha256) {
  // The known SHA-256 of these three bytes: the content is hashed as it is, with nothing added,
  // and the digits are in upper case.
  EXPECT_EQ(BugReporter::CrashReportHash("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

}  // namespace
