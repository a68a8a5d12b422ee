#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

#include "ReporterTestSupport.h"
#include "controls/TextAreaUndo.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "debuglog/ui/wndDebugLog.h"

namespace {

class ReportCommands : public ReporterTest {
 protected:
  void TearDown() override {
    FolderItemExtension::SetDialogRunner({});
    ReporterTest::TearDown();
  }
};

TEST_F(ReportCommands, SavedTextHoldsCommentsOnlyWhenThereAreAny) {
  struct Case {
    QString comments;
    QString expected;
  };
  const Case cases[] = {
      {"", "SYSTEM\n\nCRASH"},
      {" \n\t ", "SYSTEM\n\nCRASH"},
      {"  was saving  ", "SYSTEM\n\nComments\n  was saving  \n\nCRASH"},
  };
  ccBugReporter* pane = Pending(QStringLiteral("CRASH"))->myBugReporter();
  for (const Case& c : cases) {
    pane->txtReproducing->SetText(c.comments);
    EXPECT_EQ(pane->SavedReportText(QStringLiteral("SYSTEM")), c.expected);
  }
}

TEST_F(ReportCommands, SaveWritesTheCompleteReportWhereTheUserChose) {
  const QString text = QString(2000001, u'z');
  ccBugReporter* pane = Pending(text)->myBugReporter();
  const QString destination = mFolder + QStringLiteral("/saved.txt");
  QString proposed;
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    proposed = QFileInfo(dialog.selectedFiles().value(0)).fileName();
    dialog.selectFile(destination);
    return int(QDialog::Accepted);
  });
  pane->btnSaveReport->click();
  EXPECT_EQ(proposed, "Crash log for Norvalk (1.0.5).txt");
  const QByteArray saved = CrashTest::Read(destination);
  EXPECT_TRUE(saved.endsWith("\n\n" + text.toUtf8()));
  EXPECT_FALSE(saved.startsWith("\xEF\xBB\xBF"));
  EXPECT_FALSE(saved.contains("Comments"));
  EXPECT_TRUE(messages.isEmpty());

  // Cancelled: nothing written, nothing said.
  QFile::remove(destination);
  FolderItemExtension::SetDialogRunner([](QFileDialog&) { return int(QDialog::Rejected); });
  pane->btnSaveReport->click();
  EXPECT_FALSE(QFile::exists(destination));
  EXPECT_TRUE(messages.isEmpty());

  // A folder that is not there cannot take the file.
  FolderItemExtension::SetDialogRunner([&](QFileDialog& dialog) {
    dialog.selectFile(mFolder + QStringLiteral("/missing/saved.txt"));
    return int(QDialog::Accepted);
  });
  pane->btnSaveReport->click();
  EXPECT_EQ(messages, QStringList{"Failed to save crash report!"});
}

TEST_F(ReportCommands, CopyTakesThePreviewWithItsNoticeAndTheDebugLogOpens) {
  const QString text = QString(2000001, u'q');
  ccBugReporter* pane = Pending(text)->myBugReporter();
  pane->btnCopyToClip->click();
  EXPECT_TRUE(QApplication::clipboard()->text() ==
              text.left(2000000) + "\nPreview truncated; the complete report will be submitted.");
  pane->btnShowDebugLog->click();
  EXPECT_EQ(Windows<wndDebugLog>().size(), 1);
}

TEST_F(ReportCommands, IgnoreRecordsReceiptsAndClosesOnlyWhenAllWereHandled) {
  const QString first = PutReport(QStringLiteral("CrashReport_aa.txt"), "first");
  const QString second = PutReport(QStringLiteral("CrashReport_bb.txt"), "second");
  wndBugReporterInteractive* window = Pending(QStringLiteral("first\nsecond"), {first, second});
  window->myBugReporter()->btnCloseQuitFirstPage->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Windows<wndBugReporterInteractive>().isEmpty());
  EXPECT_FALSE(QFile::exists(first) || QFile::exists(second));
  BugReporter::LoadPendingReports();
  EXPECT_TRUE(BugReporter::PendingCrashFiles().isEmpty());
  EXPECT_TRUE(messages.isEmpty());

  // An empty report cannot be ignored: the window stays and says so.
  const QString empty = PutReport(QStringLiteral("CrashReport_cc.txt"), "");
  window = Pending(QStringLiteral("x"), {empty});
  window->myBugReporter()->btnCloseQuitFirstPage->click();
  EXPECT_EQ(Windows<wndBugReporterInteractive>().size(), 1);
  EXPECT_EQ(messages, QStringList{"The crash report could not be ignored.\n\nTry again, or close this window to keep "
                                  "the report pending."});
}

}  // namespace
