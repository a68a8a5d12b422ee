/*
 * Checks how dialog options turn into a configured QFileDialog and what the wrapper calls hand
 * back, with nobody at the screen. Some tests configure a dialog directly and read its properties;
 * others install a runner through SetDialogRunner, which receives the configured dialog, may
 * inspect it or choose in it, and returns a QDialog result code. The runner stays installed
 * between calls, so one test can swap it several times. The folder of the last accepted save is
 * remembered between calls too, and the final test builds on that.
 */
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "files/ui/FolderItemExtensionUI.h"
#include "files/FolderItemExtension.h"
#include "../FilesTestSupport.h"

using namespace FilesTestSupport;
using namespace FolderItemExtension;

namespace {

// Each text becomes its own filter entry under the same label. A text may itself hold a list such
// as "json;xml"; splitting it is left to the code under test.
FolderDialogOptionsBRV WithTypes(std::initializer_list<const char*> texts) {
  FolderDialogOptionsBRV options;
  for (const char* text : texts) options.FilterExtensions.append({QStringLiteral("type"), QString::fromUtf8(text)});
  return options;
}

class Dialogs : public ::testing::Test {
 protected:
  // The runners capture a test's locals by reference, so one left installed would write through
  // dangling references when a later dialog runs.
  void TearDown() override { SetDialogRunner({}); }
};

}  // namespace

TEST(DialogOptions, StartWithTheDocumentedDefaults) {
  const FolderDialogOptionsBRV options;
  EXPECT_FALSE(options.AllowMultipleSelection);
  EXPECT_TRUE(options.AllowFolderSelection && options.AllowFileSelection && options.ResolveAliases);
  EXPECT_FALSE(options.AllowOpeningPackages || options.ShowInvisibleFiles);
  EXPECT_EQ(options.Title, QStringLiteral("Open"));
  EXPECT_TRUE(options.FilterExtensions.isEmpty() && options.Prompt.isEmpty() && options.StartDirectory.isEmpty());
}

TEST(DialogOptions, ExtensionListSplitsTrimsAndKeepsEmptyPieces) {
  EXPECT_EQ(DialogExtensionList(WithTypes({".json; json5"})), QStringList({QStringLiteral("json"), QStringLiteral("json5")}));
  // The trailing semicolon yields an empty last piece, which stays in the list.
  EXPECT_EQ(DialogExtensionList(WithTypes({"txt;"})), QStringList({QStringLiteral("txt"), QString()}));
  // Just one leading dot is dropped, so "..xml" becomes ".xml" and not "xml".
  EXPECT_EQ(DialogExtensionList(WithTypes({"..xml", "xml"})), QStringList({QStringLiteral(".xml"), QStringLiteral("xml")}));
  EXPECT_TRUE(DialogExtensionList(FolderDialogOptionsBRV()).isEmpty());
}

TEST(DialogOptions, ProposedNameKeepsItsExtensionWithin255) {
  const QString longBase(300, QLatin1Char('r'));
  // The 310 characters are cut in the base, not at the end: 251 letters plus the 4 of ".csv" make
  // 255. Only the last suffix counts as the extension, so ".final" goes with the cut part of the
  // base.
  const QString kept = ProposedSaveName(longBase + QStringLiteral(".final.csv"));
  EXPECT_EQ(kept.size(), 255);
  EXPECT_TRUE(kept.endsWith(QStringLiteral("rrr.csv")));
  EXPECT_EQ(ProposedSaveName(QStringLiteral("report.final.csv")), QStringLiteral("report.final.csv"));
  EXPECT_EQ(ProposedSaveName(longBase), QString(255, QLatin1Char('r')));
  EXPECT_EQ(ProposedSaveName(QStringLiteral("a/b:c.txt")), QStringLiteral("a_b_c.txt"));
  // An empty name stays empty here; "Untitled" appears only once a save dialog is configured.
  EXPECT_EQ(ProposedSaveName(QString()), QString());
}

TEST_F(Dialogs, OpenDialogFollowsTheOptions) {
  const QString start = Scratch();
  FolderDialogOptionsBRV options = WithTypes({"json;xml"});
  options.StartDirectory = start;
  options.ShowInvisibleFiles = true;
  options.Prompt = QStringLiteral("Pick one");
  options.Title = QStringLiteral("Open a document");
  QFileDialog dialog;
  ConfigureOpenDialog(dialog, options);
  // The defaults allow both files and folders, and the dialog then picks files; Directory mode
  // needs file selection turned off, as below.
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Open a document"));
  EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Choose"));
  EXPECT_TRUE(dialog.filter().testFlag(QDir::Hidden));
  EXPECT_EQ(dialog.directory().absolutePath(), start);
  // Both extensions share one filter, so the user sees either kind without switching types.
  EXPECT_EQ(dialog.nameFilters(), QStringList({QStringLiteral("*.json *.xml")}));
  auto* prompt = dialog.findChild<QLabel*>(QStringLiteral("promptLabel"));
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text(), QStringLiteral("Pick one"));
  // Plain text keeps markup in a caller's prompt from being rendered.
  EXPECT_EQ(prompt->textFormat(), Qt::PlainText);

  FolderDialogOptionsBRV folders;
  folders.AllowFileSelection = false;
  folders.ResolveAliases = false;
  QFileDialog folderDialog;
  ConfigureOpenDialog(folderDialog, folders);
  EXPECT_EQ(folderDialog.fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(folderDialog.testOption(QFileDialog::DontResolveSymlinks));
  EXPECT_FALSE(folderDialog.filter().testFlag(QDir::Hidden));

  FolderDialogOptionsBRV many;
  many.AllowMultipleSelection = true;
  many.StartDirectory = start + QStringLiteral("/gone");  // ignored, no failure
  QFileDialog manyDialog;
  ConfigureOpenDialog(manyDialog, many);
  EXPECT_EQ(manyDialog.fileMode(), QFileDialog::ExistingFiles);
}

TEST_F(Dialogs, SaveDialogProposesANameAndLeavesItsTitleWhenNoneIsGiven) {
  FolderDialogOptionsBRV options;
  // The default title is "Open", so it has to be cleared to reach the case where no title is
  // given.
  options.Title.clear();
  QFileDialog dialog;
  dialog.setWindowTitle(QStringLiteral("own title"));
  ConfigureSaveDialog(dialog, options);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("own title"));
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.labelText(QFileDialog::Accept), QStringLiteral("Save"));
  EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
  // No SaveFileName was set, so the fallback name is proposed; QFileInfo strips the folder that
  // selectedFiles puts before it.
  EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("Untitled"));

  options.ConfirmReplace = false;  // the caller asks "Replace …?" itself
  QFileDialog quiet;
  ConfigureSaveDialog(quiet, options);
  EXPECT_TRUE(quiet.testOption(QFileDialog::DontConfirmOverwrite));
}

// A type that takes every file keeps the proposed extension: "Data.bin" must not become "Data.*".
TEST_F(Dialogs, SaveDialogForEveryFileKeepsTheProposedExtension) {
  FolderDialogOptionsBRV options = WithTypes({".*"});
  options.SaveFileName = QStringLiteral("Data.bin");
  QString shown;
  SetDialogRunner([&](QFileDialog& dialog) {
    dialog.show();
    // Choosing the type, as the user may, applies its pattern to the typed name.
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) Q_EMIT types->activated(0);
    // Without a name field, shown ends up empty and the comparison after the call fails, rather
    // than a null pointer being followed.
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    shown = edit ? edit->text() : QString();
    return int(QDialog::Rejected);
  });
  EXPECT_TRUE(GetSaveMasterDialogBRV(options).isEmpty());
  EXPECT_EQ(shown, QStringLiteral("Data.bin"));

  QFileDialog dialog;
  ConfigureSaveDialog(dialog, WithTypes({".*", "bin"}));
  // Once its leading dot is gone, ".*" stands as the bare pattern "*", while "bin" gets the usual
  // "*." prefix. As "*.*" the first would carry a suffix that could replace the typed one.
  EXPECT_EQ(dialog.nameFilters(), QStringList({QStringLiteral("* *.bin")}));
}

TEST_F(Dialogs, WrappersReturnTheChoiceOrNothingOnCancel) {
  const QString start = Scratch();
  const QString chosen = start + QStringLiteral("/data.json");
  WriteFile(chosen, "{}");
  const QList<DialogFileType> json = {{QStringLiteral("JSON"), QStringLiteral("json")}};

  QString seenTitle;
  SetDialogRunner([&](QFileDialog& dialog) {
    seenTitle = dialog.windowTitle();
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);  // files only
    dialog.selectFile(chosen);
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(GetOpenFileBRV(QStringLiteral("Open JSON"), QString(), start, &json), chosen);
  EXPECT_EQ(seenTitle, QStringLiteral("Open JSON"));

  // A name whose extension is not among the allowed ones comes back as the user typed it.
  const QList<DialogFileType> sqlite = {{QStringLiteral("SQLite"), QStringLiteral("sqlite")}};
  SetDialogRunner([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.directory().absolutePath(), start);
    EXPECT_EQ(QFileInfo(dialog.selectedFiles().value(0)).fileName(), QStringLiteral("new.sqlite"));
    dialog.selectFile(start + QStringLiteral("/data.xml"));
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(GetSaveFileBRV(QStringLiteral("Save"), QString(), QStringLiteral("new.sqlite"), start, &sqlite),
            start + QStringLiteral("/data.xml"));

  // Cancelling gives an empty string from all three wrappers, also with no title, start folder or
  // type list.
  SetDialogRunner([](QFileDialog&) { return int(QDialog::Rejected); });
  EXPECT_TRUE(GetOpenFileBRV(QString(), QString(), start, nullptr).isEmpty());
  EXPECT_TRUE(GetSaveFileBRV(QString(), QString(), QString(), QString(), nullptr).isEmpty());
  EXPECT_TRUE(GetOpenMasterDialogBRV(FolderDialogOptionsBRV()).isEmpty());
}

TEST(DesktopHelpers, IconsForExistingFilesOnlyAndRevealingAMissingFileJustBeeps) {
  const QString file = Scratch() + QStringLiteral("/a.txt");
  WriteFile(file, "x");
  EXPECT_FALSE(IconBRV(file, 32).isNull());
  EXPECT_TRUE(IconBRV(file + QStringLiteral(".gone"), 32).isNull());
  EXPECT_FALSE(RevealBRV(file + QStringLiteral(".gone")));
  EXPECT_FALSE(RevealBRV(QString()));
}

// A save dialog never starts in the folder the program was started from, where Return would
// write a stray copy: a start folder given and present, else the folder last chosen in, else
// Documents, else the home folder.
TEST_F(Dialogs, ASaveDialogWithoutAStartFolderProposesTheLastFolderThenDocumentsThenHome) {
  // The working directory is set to a folder of its own, so that a proposal falling back to it can
  // be told from every expected answer.
  const QString started = Scratch();
  ASSERT_TRUE(QDir::setCurrent(started));
  const QString last = Scratch();
  const QString documents = QDir::homePath() + QStringLiteral("/Documents");
  // Documents starts out absent and is made again further down, which lets the test switch that
  // step of the order on and off. This deletes the folder under the current home with its
  // contents.
  QDir(documents).removeRecursively();
  SetDialogRunner([&](QFileDialog& dialog) {
    dialog.selectFile(last + QStringLiteral("/chosen.txt"));
    return int(QDialog::Accepted);
  });
  // The dialog starts in one scratch folder and the choice lies in another, so what is remembered
  // must be the folder chosen in, not the one started in.
  ASSERT_EQ(GetSaveFileBRV(QString(), QString(), QStringLiteral("a.txt"), Scratch(), nullptr),
            last + QStringLiteral("/chosen.txt"));

  QString proposed;
  // This runner rejects, so probing for a proposal does not count as a new choice.
  SetDialogRunner([&](QFileDialog& dialog) {
    proposed = dialog.directory().absolutePath();
    return int(QDialog::Rejected);
  });
  const auto proposal = [&](const QString& start) {
    // Cleared first, so a call that never reaches the runner returns an empty string instead of
    // the previous answer.
    proposed.clear();
    GetSaveFileBRV(QString(), QString(), QStringLiteral("a.txt"), start, nullptr);
    return proposed;
  };
  const QString own = Scratch();
  EXPECT_EQ(proposal(own), own);
  // This also shows that the cancelled dialog in own did not displace the remembered folder.
  EXPECT_EQ(proposal(QString()), last);
  EXPECT_EQ(proposal(own + QStringLiteral("/gone")), last) << "a start folder that is gone";
  // With the remembered folder gone from disk, the search has to move on to Documents, and after
  // that to the home folder.
  ASSERT_TRUE(QDir(last).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(documents));
  EXPECT_EQ(proposal(QString()), documents);
  ASSERT_TRUE(QDir(documents).removeRecursively());
  EXPECT_EQ(proposal(QString()), QDir::homePath());
  EXPECT_NE(proposed, started);
}
