/*
 * Tests the FolderItemExtension helpers that take paths and names apart, walk to items in folders,
 * find the support and bundle locations, shorten paths, format sizes and compare files. Name and
 * size rules are tables run through parameterized suites, while the walks and file comparisons
 * work on real items in a scratch or temporary folder. The walk helpers answer with path text and
 * an empty string means refusal, so those tests check both the answer and what was or was not made
 * on disk.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>
#include <gtest/gtest.h>

#include "common/CaseName.h"
#include "core/UnsupportedOperationException.h"
#include "files/FolderItemExtension.h"
#include "prefs/DebugLog.h"
#include "FilesTestSupport.h"

using namespace FilesTestSupport;
using namespace FolderItemExtension;

// ---- Names and extensions ----------------------------------------------------------------

struct NameCase {
  const char* name;
  // Expected extension without its dot. It is empty for "notes" and for "memo." alike; only
  // withDot tells the two apart.
  const char* extension;
  const char* withDot;
  // Expected rest of the name. In each row base followed by withDot gives the name back, as
  // "archive.tar" and ".gz" do.
  const char* base;
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

// The one-argument call must drop the dot and the call with true must keep it, so both are checked
// against the same name.
TEST_P(FileNames, SplitAtTheLastDotLeavingHiddenNamesWhole) {
  const QString name = QString::fromUtf8(GetParam().name);
  EXPECT_EQ(FileExtension(name), QString::fromUtf8(GetParam().extension));
  EXPECT_EQ(FileExtension(name, true), QString::fromUtf8(GetParam().withDot));
  EXPECT_EQ(FileNameWithoutExtension(name), QString::fromUtf8(GetParam().base));
}

// A dot in first place does not split: ".profile" stays whole, while ".config.json" splits at its
// second dot. "a..b" splits at the last of its two dots and leaves "a." as the base. Letter case
// is kept.
INSTANTIATE_TEST_SUITE_P(Table, FileNames,
                         ::testing::Values(NameCase{"notes", "", "", "notes"},
                                           NameCase{".profile", "", "", ".profile"},
                                           NameCase{".config.json", "json", ".json", ".config"},
                                           NameCase{"archive.tar.gz", "gz", ".gz", "archive.tar"},
                                           NameCase{"memo.", "", ".", "memo"},
                                           NameCase{".", "", "", "."},
                                           NameCase{"", "", "", ""},
                                           NameCase{"Report.TXT", "TXT", ".TXT", "Report"},
                                           NameCase{"a..b", "b", ".b", "a."}),
                         CaseName::By(&NameCase::name));

// A plain TEST, so it shares the suite name but takes neither the fixture nor a row of the table.
TEST(FileNames, NewExtensionReplacesTheLastAndKeepsTheNameWithin255) {
  EXPECT_EQ(FileNameWithNewExtension(QStringLiteral("data.json"), QStringLiteral(".bak")), QStringLiteral("data.bak"));
  EXPECT_EQ(FileNameWithNewExtension(QStringLiteral("notes"), QStringLiteral(".txt")), QStringLiteral("notes.txt"));
  EXPECT_EQ(FileNameWithNewExtension(QString(), QStringLiteral(".html")), QStringLiteral(".html"));
  // 300 letters and the 5 of ".html" would make 305, so the base is cut to 250 and the extension
  // stays whole within 255.
  const QString longBase(300, QLatin1Char('x'));
  const QString cut = FileNameWithNewExtension(longBase, QStringLiteral(".html"));
  EXPECT_EQ(cut.size(), 255);
  EXPECT_EQ(cut, QString(250, QLatin1Char('x')) + QStringLiteral(".html"));
  // Slash, colon and backslash each become one underscore, so the length is kept; a question mark
  // is left alone.
  EXPECT_EQ(CleanFileName(QStringLiteral("a/b:c\\d")), QStringLiteral("a_b_c_d"));
  EXPECT_EQ(CleanFileName(QStringLiteral("What?")), QStringLiteral("What?"));
}

// ---- Folder walks --------------------------------------------------------------------------

TEST(FolderWalk, NonCreatingAnswersByTheParent) {
  const QString base = Scratch();
  // The last item may be missing as long as its parent exists. In the next call "missing" is
  // itself the parent of "x", so the answer is empty.
  EXPECT_EQ(GetSubFolderItemBRV(base, {QStringLiteral("missing")}), base + QStringLiteral("/missing"));
  EXPECT_TRUE(GetSubFolderItemBRV(base, {QStringLiteral("missing"), QStringLiteral("x")}).isEmpty());
  // With no names to walk, the base itself is the answer, except for the root folder, which gives
  // an empty path.
  EXPECT_EQ(GetSubFolderItemBRV(base, {}), base);
  EXPECT_TRUE(GetSubFolderItemBRV(QStringLiteral("/"), {}).isEmpty());
  EXPECT_TRUE(GetSubFolderItemBRV(QString(), {QStringLiteral("a")}).isEmpty());
  // Each name is one step; a name holding a slash is refused instead of being walked as two.
  EXPECT_TRUE(GetSubFolderItemBRV(base, {QStringLiteral("a/b")}).isEmpty());
  EXPECT_TRUE(Entries(base).isEmpty());
}

// The leading true makes the walk create folders. Only "a" is made for a/b; the last item is left
// to the caller, who may want a file there.
TEST(FolderWalk, CreatingMakesOnlyTheFoldersBetween) {
  const QString base = Scratch();
  EXPECT_EQ(GetSubFolderItemBRV(true, base, {QStringLiteral("a"), QStringLiteral("b")}),
            base + QStringLiteral("/a/b"));
  EXPECT_TRUE(QFileInfo(base + QStringLiteral("/a")).isDir());
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/a/b")));
  // Only the read bit for others is checked: a folder made by the walk must not be listable by
  // every user.
  EXPECT_EQ(QFileInfo(base + QStringLiteral("/a")).permissions() & QFileDevice::ReadOther, 0);
  // A single name has no folder between it and the base, so nothing is made even in creating mode.
  EXPECT_EQ(GetSubFolderItemBRV(true, base, {QStringLiteral("c")}), base + QStringLiteral("/c"));
  EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral("/c")));
  EXPECT_EQ(GetSubFolderItemBRV(true, base, {}), base);

  WriteFile(base + QStringLiteral("/file"), "x");
  // Cleared so that entry 0 can only come from the refused walk below. value(0) yields an empty
  // string if nothing was logged, which fails the comparison without a crash.
  GlobalMethods::ClearDebugLog();
  EXPECT_TRUE(GetSubFolderItemBRV(true, base, {QStringLiteral("file"), QStringLiteral("x")}).isEmpty());
  EXPECT_EQ(GlobalMethods::DebugLog().value(0),
            base + QStringLiteral("/file is a file not a folder and there is more traversing to do."));
}

TEST(SupportFolder, LivesInTheUsersDataFolderAndTheBundleCannotBeCreatedIn) {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString support = GetLocalSupportFileBRV(false, true);
  // The identifier macro has to be a string literal, since it is joined to the slash at compile
  // time.
  EXPECT_EQ(support, QDir::cleanPath(data) + QStringLiteral("/" NORVALK_BUNDLE_IDENTIFIER));
  EXPECT_EQ(GetLocalSupportFileBRV(true, true, {QStringLiteral("Crash Reports"), QStringLiteral("r.txt")}),
            support + QStringLiteral("/Crash Reports/r.txt"));
  EXPECT_TRUE(QFileInfo(support + QStringLiteral("/Crash Reports")).isDir());
  try {
    GetLocalSupportFileBRV(true, false, {QStringLiteral("versionhistory.html")});
    // Reached only when the call returns; creating inside the bundle has to throw.
    ADD_FAILURE();
  } catch (const UnsupportedOperationException& error) {
    // The whole text is compared, so a change of wording in the helper has to be made here too.
    EXPECT_EQ(error.Message(), QStringLiteral("It is not possible to create missing folders within the App "
                                              "Bundle. Remind the develoepr they need to update their code."));
  }
  // Missing from both places: the item beside the program's folder, not existing.
  EXPECT_EQ(GetLocalSupportFileBRV(false, false, {QStringLiteral("no-such-file.html")}),
            Parent(ApplicationBundleFolder()) + QStringLiteral("/no-such-file.html"));
}

TEST(PathText, AbbreviatesOnlyTheHomeFolderItself) {
  const QString home = QDir::homePath();
  EXPECT_EQ(PathBRV(home + QStringLiteral("/Documents/a.txt"), true), QStringLiteral("~/Documents/a.txt"));
  // The home folder itself becomes "~/", with the slash.
  EXPECT_EQ(PathBRV(home, true), QStringLiteral("~/"));
  // The match must end at a folder boundary: with a home of /home/ann, the path /home/annbel/x
  // only shares its first letters and stays as it is.
  EXPECT_EQ(PathBRV(home + QStringLiteral("bel/x"), true), home + QStringLiteral("bel/x"));
  EXPECT_EQ(PathBRV(QStringLiteral("/Volumes/Data/x"), true), QStringLiteral("/Volumes/Data/x"));
  EXPECT_EQ(PathBRV(home + QStringLiteral("/a"), false), home + QStringLiteral("/a"));
  EXPECT_EQ(PathBRV(QString(), true), QString());
}

struct SizeCase {
  double size;
  // In the table 0 counts in thousands (KB), -1 in 1024s (KiB), 1 gives plain bytes and 3 gives
  // KiB; 12 yields empty text.
  int mode;
  // False drops the fraction without rounding: 2900 is 2.9 thousand and reads "2 KB".
  bool oneDecimal;
  const char* text;
};

class FileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileSize, FormatsByModeAndCleansTheDecimal) {
  EXPECT_EQ(FormatFileSize(GetParam().size, GetParam().mode, GetParam().oneDecimal),
            QString::fromUtf8(GetParam().text));
}

// The unit is picked before rounding: 999999 is 999.999 thousand and reads "1,000 KB", not "1 MB".
// A size of -1 reads "--", yet -2048 is formatted as a number, its -2.0 cleaned to "-2 KB".
INSTANTIATE_TEST_SUITE_P(
    Table, FileSize,
    ::testing::Values(SizeCase{0, 0, true, "0 bytes"}, SizeCase{1, 0, true, "1 byte"},
                      SizeCase{999, 0, true, "999 bytes"}, SizeCase{1000, 0, true, "1 KB"},
                      SizeCase{1536, 0, true, "1.5 KB"}, SizeCase{999999, 0, true, "1,000 KB"},
                      SizeCase{1e6, 0, true, "1 MB"}, SizeCase{2.5e15, 0, true, "2.5 PB"},
                      SizeCase{-1, 0, true, "--"}, SizeCase{-1, 7, false, "--"},
                      SizeCase{-2048, 0, true, "-2 KB"}, SizeCase{1536, 0, false, "1 KB"},
                      SizeCase{2900, 0, false, "2 KB"}, SizeCase{1023, -1, true, "1,023 bytes"},
                      SizeCase{1024, -1, true, "1 KiB"}, SizeCase{1572864, -1, true, "1.5 MiB"},
                      SizeCase{1234567, 1, true, "1,234,567 bytes"}, SizeCase{1536, 3, true, "1.5 KiB"},
                      SizeCase{5, 12, true, ""}),
    [](const auto& info) {
      const SizeCase& c = info.param;
      // Sizes repeat in the table (1536 comes three times), so mode and the whole-number flag go
      // into the name to keep it unique. Sixteen digits keep 1234567 from turning into exponent
      // form.
      return CaseName::Of(info, QString::number(c.size, 'g', 16) + QStringLiteral("_mode%1").arg(c.mode) +
                                (c.oneDecimal ? QString() : QStringLiteral("_whole")));
    });

// One file under every name that leads to it; another file, or a missing one, is not it.
TEST(SameFile, NamesOfOneFileByItsIdentity) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("a.json"));
  const QString other = dir.filePath(QStringLiteral("b.json"));
  // Both files get the same bytes, so a comparison by content would wrongly match them.
  for (const QString& path : {file, other}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
  }
  // The folder must really exist, or the system could not resolve sub/../a.json.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  const QString link = dir.filePath(QStringLiteral("link.json"));
  const QString hard = dir.filePath(QStringLiteral("hard.json"));
  ASSERT_TRUE(QFile::link(file, link));
  // QFile::link makes a symbolic link, so the hard link needs the system call.
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
  const QString missing = dir.filePath(QStringLiteral("missing.json"));
  // Two spellings of one missing path must match although there is no file whose identity could be
  // compared. Empty paths match nothing, not even each other.
  const struct {
    QString a, b;
    bool same;
  } cases[] = {
      {file, file, true},
      {file, link, true},
      {file, hard, true},
      {file, dir.filePath(QStringLiteral("sub/../a.json")), true},
      {file, other, false},
      {link, other, false},
      {file, missing, false},
      {missing, dir.filePath(QStringLiteral("sub/../missing.json")), true},
      {missing, dir.filePath(QStringLiteral("missing2.json")), false},
      {QString(), QString(), false},
      {file, QString(), false},
  };
  // Asked in both orders, since the answer must not depend on which path comes first.
  for (const auto& c : cases) {
    EXPECT_EQ(FolderItemExtension::SameFile(c.a, c.b), c.same) << c.a.toStdString() << " / " << c.b.toStdString();
    EXPECT_EQ(FolderItemExtension::SameFile(c.b, c.a), c.same) << c.b.toStdString() << " / " << c.a.toStdString();
  }
}
