#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "files/FolderItemExtension.h"
#include "files/SaveTestSeam.h"
#include "prefs/DebugLog.h"
#include "FilesTestSupport.h"

using namespace FilesTestSupport;
using namespace FolderItemExtension;

namespace {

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
    SetMessagePresenter([this](const QString& message) { shown.append(message); });
    GlobalMethods::ClearDebugLog();
  }
  void TearDown() override {
    SetMessagePresenter({});
    SaveTestSeam::Set({});
  }
  QStringList TempLeftovers() const {
    return Entries(PrivateTempFolder()).filter(QStringLiteral("BRVTemp-"));
  }
  // A source file in the private temporary folder, as the text save makes it.
  QString Source(const QByteArray& bytes) const {
    const QString source = GetTempFolderItemBRV(true);
    WriteFile(source, bytes);
    return source;
  }

  QString folder;
  QString destination;
  QStringList shown;
};

}  // namespace

TEST(TempItems, NamesAreFreshRandomAndPrivate) {
  const QString first = GetTempFolderItemBRV(false, QStringLiteral(".html"));
  const QString second = GetTempFolderItemBRV(false, QStringLiteral(".html"));
  const QRegularExpression shape(QStringLiteral("^BRVTemp-[a-z0-9]{20}\\.html$"));
  EXPECT_TRUE(shape.match(QFileInfo(first).fileName()).hasMatch()) << first.toStdString();
  EXPECT_EQ(QFileInfo(first).fileName().size(), 33);
  EXPECT_NE(first, second);
  EXPECT_FALSE(QFileInfo::exists(first));
  EXPECT_EQ(QFileInfo(first).path(), PrivateTempFolder());
  EXPECT_EQ(ModeOf(PrivateTempFolder()), 0700u);

  EXPECT_TRUE(QFileInfo(GetTempFolderItemBRV(false, QStringLiteral("txt"))).fileName().endsWith(QStringLiteral("txt")));
  EXPECT_TRUE(GetTempFolderItemBRV(false, QStringLiteral(".a:b/c\\d")).endsWith(QStringLiteral(".a_b_c_d")));
  EXPECT_EQ(QFileInfo(GetTempFolderItemBRV(false)).fileName().size(), 28);

  const QString scratch = Scratch();
  WriteFile(scratch + QStringLiteral("/file"), "x");
  EXPECT_TRUE(GetTempFolderItemBRV(false, QString(), scratch + QStringLiteral("/missing")).isEmpty());
  EXPECT_TRUE(GetTempFolderItemBRV(false, QString(), scratch + QStringLiteral("/file")).isEmpty());

  const QString created = GetTempFolderItemBRV(true, QString(), scratch);
  EXPECT_EQ(QFileInfo(created).path(), scratch);
  EXPECT_EQ(QFileInfo(created).size(), 0);
  EXPECT_EQ(ModeOf(created), 0600u);
}

TEST_F(DirectReplace, WritesANewFileAndRemovesTheTemporaryOne) {
  ASSERT_TRUE(SaveInfoToFileBRV(destination, EncodedText{"line\n", QStringLiteral("UTF-8")}, true, false));
  EXPECT_EQ(ReadFile(destination), QByteArray("line\n"));
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("log.txt")}));
  EXPECT_TRUE(TempLeftovers().isEmpty());
  EXPECT_TRUE(shown.isEmpty());
}

TEST_F(DirectReplace, ReplacesInOneStepKeepingTheModeAndWritesTheMarkUnlessAsked) {
  WriteFile(destination, "old");
  ::chmod(QFile::encodeName(destination).constData(), 0604);
  const QByteArray utf16("h\0i\0", 4);
  ASSERT_TRUE(SaveInfoToFileBRV(destination, EncodedText{utf16, QStringLiteral("UTF-16LE")}, true, false));
  EXPECT_EQ(ReadFile(destination), QByteArray("\xFF\xFE") + utf16);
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
  EXPECT_EQ(ReadFile(other), QByteArray("new"));

  const QString sub = folder + QStringLiteral("/sub");
  ASSERT_TRUE(QDir().mkdir(sub));
  EXPECT_FALSE(SaveInfoToFileBRV(sub, EncodedText{"x", QString()}, true, true));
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
  EXPECT_TRUE(QFileInfo(destination).isSymLink());
  EXPECT_EQ(ReadFile(target), QByteArray("new"));
}

TEST_F(DirectReplace, TheSameFileIsNothingToDo) {
  WriteFile(destination, "same");
  EXPECT_TRUE(ApplyTempFile(destination, destination, false));
  const QString hard = folder + QStringLiteral("/hard.txt");
  ASSERT_TRUE(QFile::link(destination, folder + QStringLiteral("/soft.txt")));
  ASSERT_EQ(::link(QFile::encodeName(destination).constData(), QFile::encodeName(hard).constData()), 0);
  EXPECT_TRUE(ApplyTempFile(hard, destination, false));  // same file by identity
  EXPECT_EQ(ReadFile(destination), QByteArray("same"));
  EXPECT_TRUE(QFileInfo::exists(hard));
  EXPECT_EQ(Entries(folder).size(), 3);
}

TEST_F(DirectReplace, RefusalsReportWhyAndChangeNothing) {
  const QString sub = folder + QStringLiteral("/sub");
  QDir().mkpath(sub);
  const QString source = Source("content");
  EXPECT_FALSE(ApplyTempFile(source, sub, false));
  EXPECT_FALSE(ApplyTempFile(folder + QStringLiteral("/missing"), destination, false));
  EXPECT_FALSE(ApplyTempFile(QString(), destination, false));
  EXPECT_EQ(shown, QStringList({QStringLiteral("The file could not be saved.\n") + sub +
                                    QStringLiteral("\n\nA file cannot replace a folder."),
                                QStringLiteral("The file could not be saved.\n\nThe source must be an existing file."),
                                QStringLiteral("The file could not be saved.\n\nThe source or destination "
                                               "location could not be found.")}));
  EXPECT_EQ(ReadFile(source), QByteArray("content"));  // a failed save keeps its source

  shown.clear();
  EXPECT_FALSE(ApplyTempFile(source, sub, true));  // log only
  EXPECT_TRUE(shown.isEmpty());
  EXPECT_TRUE(GlobalMethods::DebugLog().value(0).endsWith(QStringLiteral("A file cannot replace a folder.")));
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("sub")}));

  // A read-only file is refused by its mode bits, also for root, and stays as it was.
  shown.clear();
  WriteFile(destination, "kept");
  ::chmod(QFile::encodeName(destination).constData(), 0444);
  EXPECT_FALSE(ApplyTempFile(source, destination, false));
  EXPECT_EQ(shown, QStringList({QStringLiteral("The file could not be saved.\n") + destination +
                                QStringLiteral("\n\nThe file is read-only. Use Save As to keep your edits in another file.")}));
  EXPECT_EQ(ReadFile(destination), QByteArray("kept"));
  EXPECT_EQ(ModeOf(destination), 0444u);
  EXPECT_EQ(Entries(folder), QStringList({QStringLiteral("log.txt"), QStringLiteral("sub")}));
  QFile::remove(source);
}

struct ChangeCase {
  const char* name;
  bool existed;
  bool replaceByOther;
};

class DirectReplaceChange : public DirectReplace, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(DirectReplaceChange, NeverOverwritesADestinationThatChangedDuringTheSave) {
  const ChangeCase& c = GetParam();
  if (c.existed) WriteFile(destination, "original");
  const QByteArray meanwhile("written by someone else");
  SaveTestSeam::Set([&](const QString& step) {
    if (step != QLatin1String("apply.before-change-test")) return;
    if (c.replaceByOther) {
      QFile::remove(destination);
      WriteFile(destination + QStringLiteral(".other"), meanwhile);
      QFile::rename(destination + QStringLiteral(".other"), destination);
    } else {
      QFile::remove(destination);
    }
  });
  const QString source = Source("the new text");
  EXPECT_FALSE(ApplyTempFile(source, destination, false));
  ASSERT_EQ(shown.size(), 1);
  if (c.existed)
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral("\n\nThe destination changed during the save. The file was not replaced.")))
        << shown.first().toStdString();
  else
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("The file could not be saved.\n") + destination + QStringLiteral("\n\n")));
  if (c.replaceByOther)
    EXPECT_EQ(ReadFile(destination), meanwhile);
  else
    EXPECT_FALSE(QFileInfo::exists(destination));
  EXPECT_EQ(Entries(folder), c.replaceByOther ? QStringList({QStringLiteral("log.txt")}) : QStringList());
  EXPECT_TRUE(QFileInfo::exists(source));
  QFile::remove(source);
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectReplaceChange,
                         ::testing::Values(ChangeCase{"Replaced", true, true}, ChangeCase{"Removed", true, false},
                                           ChangeCase{"AppearedWhereNothingWas", false, true}),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(FlushSavePayload, FailsForWhatCannotBeOpened) {
  QString note;
  EXPECT_FALSE(FlushSavePayload(Scratch() + QStringLiteral("/missing"), note));
  EXPECT_EQ(note, QStringLiteral("The completed temporary file could not be flushed."));
  EXPECT_TRUE(SaveFileIdentity(QString()).isEmpty());
  DiscardSaveItem(QString());
}
