/*
 * Tests saving bytes over a destination: the temporary names, the replacement itself, the refusals
 * and a destination that changes midway. Most tests go through SaveInfoToFileBRV, whose messages
 * the DirectReplace fixture collects in shown; the last group calls FileBytesIO::WriteBytes with a
 * stage that interferes. Each outcome is judged by the returned result, the bytes and the folder
 * listing, so a stray file beside the destination fails a test as well. The presenter, the save
 * seam and the stage factory are shared hooks and have to be put back after use.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>

#include "files/FileBytesIO.h"
#include "files/FolderItemExtension.h"
#include "files/stage/NativeOutputStageLease.h"
#include "common/SaveSeamForTests.h"
#include "prefs/DebugLog.h"
#include "FilesTestSupport.h"

using namespace FilesTestSupport;
using namespace FolderItemExtension;

namespace {

// Permission bits of the item itself, not of a link's target. If lstat fails the zeroed struct
// gives 0, which no expected mode here equals.
mode_t ModeOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

class DirectReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = Scratch();
    destination = folder + QStringLiteral("/log.txt");
    shown.clear();
    // The lambda holds the fixture's address, so TearDown must take it out before the fixture is
    // destroyed.
    SetMessagePresenter([this](const QString& message) { shown.append(message); });
    GlobalMethods::ClearDebugLog();
  }
  void TearDown() override {
    SetMessagePresenter({});
    SaveTestSeam::Set({});
  }
  // Temporary items still lying in the private folder, found by the prefix their names share; a
  // finished save should leave none.
  QStringList TempLeftovers() const {
    return Entries(PrivateTempFolder()).filter(QStringLiteral("BRVTemp-"));
  }

  QString folder;
  // Only a path: SetUp does not make the file, so each test decides whether something stands
  // there.
  QString destination;
  // Messages presented to the user, in order. It stays empty when a save is asked only to log.
  QStringList shown;
};

}  // namespace

TEST(TempItems, NamesAreFreshRandomAndPrivate) {
  // False asks for a name only; nothing is made on disk, as the check on first confirms.
  const QString first = GetTempFolderItemBRV(false, QStringLiteral(".html"));
  const QString second = GetTempFolderItemBRV(false, QStringLiteral(".html"));
  const QRegularExpression shape(QStringLiteral("^BRVTemp-[a-z0-9]{20}\\.html$"));
  EXPECT_TRUE(shape.match(QFileInfo(first).fileName()).hasMatch()) << first.toStdString();
  // 8 characters of prefix, 20 random ones and 5 for ".html" make 33. Without an extension the
  // length is 28, as checked below.
  EXPECT_EQ(QFileInfo(first).fileName().size(), 33);
  EXPECT_NE(first, second);
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_EQ(QFileInfo(first).path(), PrivateTempFolder());
  // Only the owner may enter the folder.
  EXPECT_EQ(ModeOf(PrivateTempFolder()), 0700u);

  EXPECT_TRUE(QFileInfo(GetTempFolderItemBRV(false, QStringLiteral("txt"))).fileName().endsWith(QStringLiteral("txt")));
  // Separators in the extension become underscores, so it cannot lead the item into another
  // folder.
  EXPECT_TRUE(GetTempFolderItemBRV(false, QStringLiteral(".a:b/c\\d")).endsWith(QStringLiteral(".a_b_c_d")));
  EXPECT_EQ(QFileInfo(GetTempFolderItemBRV(false)).fileName().size(), 28);

  const QString scratch = Scratch();
  WriteFile(scratch + QStringLiteral("/file"), "x");
  // A given parent must be an existing folder; a missing one and a plain file both give an empty
  // path.
  EXPECT_TRUE(GetTempFolderItemBRV(false, QString(), scratch + QStringLiteral("/missing")).isEmpty());
  EXPECT_TRUE(GetTempFolderItemBRV(false, QString(), scratch + QStringLiteral("/file")).isEmpty());

  // True makes the item at once, empty and readable by its owner alone.
  const QString created = GetTempFolderItemBRV(true, QString(), scratch);
  EXPECT_EQ(QFileInfo(created).path(), scratch);
  EXPECT_EQ(QFileInfo(created).size(), 0);
  EXPECT_EQ(ModeOf(created), 0600u);
}

TEST_F(DirectReplace, WritesANewFileAndRemovesTheTemporaryOne) {
  // The third argument asks for failures to be presented; the fourth, when true, leaves out the
  // byte order mark.
  ASSERT_TRUE(SaveInfoToFileBRV(destination, EncodedText{"line\n", QStringLiteral("UTF-8")}, true, false));
  EXPECT_EQ(ReadFile(destination), QByteArray("line\n"));
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("log.txt")}));
  EXPECT_TRUE(TempLeftovers().isEmpty());
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DirectReplace, ReplacesInOneStepKeepingTheModeAndWritesTheMarkUnlessAsked) {
  WriteFile(destination, "old");
  ::chmod(QFile::encodeName(destination).constData(), 0604);
  // The length is given because the text holds NUL bytes, at which a plain C string would end.
  const QByteArray utf16("h\0i\0", 4);
  ASSERT_TRUE(SaveInfoToFileBRV(destination, EncodedText{utf16, QStringLiteral("UTF-16LE")}, true, false));
  // FF FE is the byte order mark of UTF-16LE. The second save passes true and must write the four
  // text bytes alone.
  EXPECT_EQ(ReadFile(destination), QByteArray("\xFF\xFE") + utf16);
  // 0604 is an unlikely mode for a newly made file, so finding it again shows it was carried over
  // from the replaced one.
  EXPECT_EQ(ModeOf(destination), 0604u);
  ASSERT_TRUE(SaveInfoToFileBRV(destination, EncodedText{utf16, QStringLiteral("UTF-16LE")}, true, true));
  EXPECT_EQ(ReadFile(destination), utf16);
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("log.txt")}));
  EXPECT_TRUE(TempLeftovers().isEmpty());
}

// A file with another name is one file: both names show the new bytes. A folder in the way is
// refused with the path and nothing is left beside it.
TEST_F(DirectReplace, WritesAHardLinkedFileUnderEveryNameAndRefusesAFolder) {
  WriteFile(destination, "old");
  const QString other = folder + QStringLiteral("/other.txt");
  ASSERT_EQ(::link(QFile::encodeName(destination).constData(), QFile::encodeName(other).constData()), 0);
  ASSERT_TRUE(SaveInfoToFileBRV(destination, EncodedText{"new", QString()}, true, true));
  EXPECT_EQ(ReadFile(destination), QByteArray("new"));
  // Renaming a new file over the destination alone would leave the old bytes under this second
  // name.
  EXPECT_EQ(ReadFile(other), QByteArray("new"));

  const QString sub = folder + QStringLiteral("/sub");
  ASSERT_TRUE(QDir().mkdir(sub));
  EXPECT_FALSE(SaveInfoToFileBRV(sub, EncodedText{"x", QString()}, true, true));
  // Asserted, so the lines below do not index an empty list.
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The file could not be saved.\n")));
  EXPECT_TRUE(shown[0].endsWith(QStringLiteral("A file cannot replace a folder.")));
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("log.txt"), QStringLiteral("other.txt"), QStringLiteral("sub")}));
}

TEST_F(DirectReplace, WritesThroughALinkToItsTarget) {
  const QString target = folder + QStringLiteral("/target.txt");
  WriteFile(target, "old");
  ASSERT_TRUE(QFile::link(target, destination));
  ASSERT_TRUE(SaveInfoToFileBRV(destination, EncodedText{"new", QString()}, true, true));
  // The link must survive: renaming over it would put a plain file in its place and leave the
  // target with the old bytes.
  EXPECT_TRUE(QFileInfo(destination).isSymLink());
  EXPECT_EQ(ReadFile(target), QByteArray("new"));
}

TEST_F(DirectReplace, RefusalsReportWhyAndChangeNothing) {
  const QString sub = folder + QStringLiteral("/sub");
  QDir().mkpath(sub);
  const EncodedText content{"content", QString()};
  EXPECT_FALSE(SaveInfoToFileBRV(sub, content, true, true));
  EXPECT_FALSE(SaveInfoToFileBRV(QString(), content, true, true));
  // One message for each call, in order. With an empty path its line is dropped altogether, so the
  // reason follows after a single blank line.
  EXPECT_EQ(shown, QStringList({QStringLiteral("The file could not be saved.\n") + sub +
                                    QStringLiteral("\n\nA file cannot replace a folder."),
                                QStringLiteral("The file could not be saved.\n\nThe source or destination "
                                               "location could not be found.")}));

  shown.clear();
  EXPECT_FALSE(SaveInfoToFileBRV(sub, content, false, true));  // log only
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(GlobalMethods::DebugLog().value(0).endsWith(QStringLiteral("A file cannot replace a folder.")));
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("sub")}));

  // A read-only file is refused by its mode bits, also for root, and stays as it was. The stage
  // raises the refusal, which this writer reports with its number.
  shown.clear();
  // The file is written first and made read-only afterwards; the checks below prove that bytes and
  // mode both stay.
  WriteFile(destination, "kept");
  ::chmod(QFile::encodeName(destination).constData(), 0444);
  EXPECT_FALSE(SaveInfoToFileBRV(destination, content, true, true));
  EXPECT_EQ(shown, QStringList({QStringLiteral("The file could not be saved.\n") + destination +
                                QStringLiteral("\n\nThe file is read-only. Use Save As to keep your edits in another "
                                               "file. (0)")}));
  EXPECT_EQ(ReadFile(destination), QByteArray("kept"));
  EXPECT_EQ(ModeOf(destination), 0444u);
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("log.txt"), QStringLiteral("sub")}));
}

struct ChangeCase {
  const char* name;
  // Whether a file stands at the destination when it is measured, before the save begins.
  bool existed;
  // Whether another file takes the destination's place during the save; if false, the destination
  // is only removed.
  bool replaceByOther;
};

class DirectReplaceChange : public DirectReplace, public ::testing::WithParamInterface<ChangeCase> {};

// The stage the byte save writes through, which changes the destination at the staging file's
// proof after the flush: the save's own check of the destination comes after it.
class ChangingStage : public NativeOutputStageLease {
 public:
  explicit ChangingStage(std::function<void()> change) : mChange(std::move(change)) {}
  bool CaptureWrittenOutput() override {
    // The first proof passes undisturbed. Testing for exactly 2 makes the change happen once, even
    // if more proofs follow.
    if (++mProofs == 2) mChange();
    return NativeOutputStageLease::CaptureWrittenOutput();
  }

 private:
  std::function<void()> mChange;
  int mProofs = 0;
};

TEST_P(DirectReplaceChange, NeverOverwritesADestinationThatChangedDuringTheSave) {
  const ChangeCase& c = GetParam();
  if (c.existed) WriteFile(destination, "original");
  const QByteArray meanwhile("written by someone else");
  // Taken before the save begins. It is the state the request hands over, against which the later
  // change shows.
  const FileBytesIO::Measured before = FileBytesIO::Measure(destination, {});
  // The factory and the change it passes on capture this test's locals by reference, so the
  // factory is reset right after the write.
  FileBytesIO::SetOutputStageFactory([&] {
    return std::make_unique<ChangingStage>([&] {
      // Where nothing existed, this remove fails harmlessly and the rename below makes the file
      // appear.
      QFile::remove(destination);
      if (c.replaceByOther) {
        // Written under a second name and renamed into place, so the destination becomes a
        // different file and not the old one with new bytes.
        WriteFile(destination + QStringLiteral(".other"), meanwhile);
        QFile::rename(destination + QStringLiteral(".other"), destination);
      }
    });
  });
  FileBytesIO::WriteRequest request;
  request.File = destination;
  request.Output = "the new text";
  // Computed from the same bytes as Output, so the refusal can only come from the changed
  // destination.
  request.OutputSignature = FileBytesIO::SignatureOf(request.Output);
  request.Before = before;
  FileBytesIO::WriteResult result;
  FileBytesIO::WriteBytes(request, result);
  FileBytesIO::SetOutputStageFactory({});
  EXPECT_FALSE(result.Saved);
  EXPECT_EQ(result.Error, QStringLiteral(
                              "The destination changed while saving. Your edits are still open; save again or choose Save As."));
  if (c.replaceByOther)
    EXPECT_EQ(ReadFile(destination), meanwhile);
  else
    EXPECT_FALSE(QFileInfo::exists(destination));
  // After a removal the folder must be empty: the save neither brings the file back nor leaves its
  // staging behind.
  EXPECT_EQ(Entries(folder), c.replaceByOther ? QStringList({QStringLiteral("log.txt")}) : QStringList());
}

// The third row starts with nothing there, so a file that merely appears during the save must be
// spared as well.
INSTANTIATE_TEST_SUITE_P(Cases, DirectReplaceChange,
                         ::testing::Values(ChangeCase{"Replaced", true, true}, ChangeCase{"Removed", true, false},
                                           ChangeCase{"AppearedWhereNothingWas", false, true}),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });
