/*
 * Tests how SmartFolderItemBRV describes a file in several forms, stores them as XML and finds the
 * file again from that text. The References fixture supplies one small file, and UseFake installs
 * FakeBookmarks as the current provider until TearDown removes it. A typical test goes from
 * CreateFromFile through GetXML to Create, then looks at the fields, the debug log and the fake's
 * counters. Provider and log are shared state, so the fake is installed before a reference is
 * made, and the log is emptied before the call whose messages matter.
 */
#include <QFile>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include "files/FileBookmarkProvider.h"
#include "files/FolderItemExtension.h"
#include "files/SmartFolderItemBRV.h"
#include "prefs/DebugLog.h"
#include "FilesTestSupport.h"

using namespace FilesTestSupport;

namespace {

// Bookmarks as a table: data names a location; tests move the location or make it fail.
class FakeBookmarks : public FileBookmarkProvider {
 public:
  bool Available() const override { return true; }
  // Makes the data from the path and records the pair, so Resolve can later look it up. On failure
  // neither data nor the table is touched.
  bool Create(const QString& path, QByteArray& data, Error& error) override {
    if (failCreate) {
      error = {QStringLiteral("no reason"), QStringLiteral("no bookmark"), 3};
      return false;
    }
    // The prefix holds a NUL and a byte that is not valid UTF-8, so the data survives only if it
    // is stored byte for byte. The length 4 is given because a plain C string would end at the
    // NUL.
    data = QByteArray("bm\0\xff", 4) + path.toUtf8();
    locations[data] = path;
    return true;
  }
  bool Resolve(const QByteArray& data, QString& location, bool& isStale, Error& error) override {
    if (failResolve) {
      error = {QStringLiteral("gone"), QStringLiteral("cannot resolve"), 7};
      return false;
    }
    // Unknown data resolves to an empty path and still reports success; only failResolve makes the
    // call fail.
    location = locations.value(data);
    isStale = stale;
    return true;
  }
  // Counts the attempt before answering, so a refused start also raises starts.
  bool StartAccess(const QString&) override {
    ++starts;
    return grant;
  }
  void StopAccess(const QString&) override { ++stops; }

  // Maps bookmark data to the path it leads to. Tests change a value to imitate a file that moved
  // while its bookmark stayed the same.
  QHash<QByteArray, QString> locations;
  bool failCreate = false;
  bool failResolve = false;
  bool stale = false;
  bool grant = true;
  int starts = 0;
  int stops = 0;
};

class References : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = Scratch();
    // The space makes the forms differ: the shell path needs a backslash and the stored text needs
    // percent-encoding.
    file = folder + QStringLiteral("/my report.json");
    WriteFile(file, "{}");
    GlobalMethods::ClearDebugLog();
  }
  // The provider outlives a single test, so a fake left in place would give bookmarks to tests
  // that expect none.
  void TearDown() override { FileBookmarkProvider::SetCurrent(nullptr); }
  // Returns the same object that is installed, so a test can flip its flags and read its counters
  // while references use it. Call it before making the reference that should carry a bookmark.
  std::shared_ptr<FakeBookmarks> UseFake() {
    auto fake = std::make_shared<FakeBookmarks>();
    FileBookmarkProvider::SetCurrent(fake);
    return fake;
  }
  QString folder;
  QString file;
};

// Lists the root and its direct children in document order. The root is entered, but each child is
// skipped once its name is taken; otherwise the next read would stop at that child's end tag and
// finish the loop early.
QStringList ElementOrder(const QString& xml) {
  QXmlStreamReader reader(xml);
  QStringList names;
  while (reader.readNextStartElement()) {
    names.append(reader.name().toString());
    if (names.size() > 1) reader.skipCurrentElement();
  }
  return names;
}

}  // namespace

TEST_F(References, StoredTextHasTheSixElementsInOrderAndComesBack) {
  auto reference = SmartFolderItemBRV::CreateFromFile(file);
  ASSERT_TRUE(reference);
  EXPECT_TRUE(reference->LocateMacBookmarkData.isEmpty());  // no bookmarks here
  EXPECT_TRUE(GlobalMethods::DebugLog().isEmpty());
  const QString xml = reference->GetXML();
  EXPECT_EQ(ElementOrder(xml), QStringList({QStringLiteral("root"), QStringLiteral("rel_data"), QStringLiteral("url_path"),
                                            QStringLiteral("shell_path"), QStringLiteral("path"),
                                            QStringLiteral("backup_file_name"), QStringLiteral("mac_bookmark_data")}));
  EXPECT_FALSE(xml.contains(QStringLiteral("my report")));  // percent-encoded, no raw text

  auto back = SmartFolderItemBRV::Create(xml);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetFile(), file);
  EXPECT_EQ(back->LocatePath, file);
  EXPECT_EQ(back->LocateShellPath, folder + QStringLiteral("/my\\ report.json"));
  EXPECT_EQ(back->BackupFileName, QStringLiteral("my report.json"));
  EXPECT_EQ(back->GetFileDisplayName(), QStringLiteral("my report.json"));
  EXPECT_TRUE(back->GetFileExists());
  // The wording of a kind depends on the system, so only the fallback is ruled out.
  EXPECT_NE(back->GetFileKind(), QStringLiteral("unknown"));
}

TEST_F(References, EachPathFormFindsTheFileOnItsOwn) {
  auto full = SmartFolderItemBRV::CreateFromFile(file);
  // Each round fills a single form in an otherwise empty reference, so no other form can supply
  // the answer.
  for (int form = 0; form < 4; ++form) {
    SmartFolderItemBRV only;
    if (form == 0) only.LocateURLPath = full->LocateURLPath;
    if (form == 1) only.LocateShellPath = full->LocateShellPath;
    if (form == 2) only.LocatePath = full->LocatePath;
    if (form == 3) only.LocateRelativeData = full->LocateRelativeData;
    EXPECT_EQ(only.GetFile(), file) << form;
  }
  // A URL path with a NUL is skipped and the shell path tried next.
  SmartFolderItemBRV nul;
  nul.LocateURLPath = full->LocateURLPath + QChar(u'\0');
  nul.LocateShellPath = full->LocateShellPath;
  EXPECT_EQ(nul.GetFile(), file);
}

TEST_F(References, TextThatIsNotAReference) {
  // Text that is no XML is tried as a path. The file exists, so a full description is built from
  // it, though the failed parse is still logged.
  auto path = SmartFolderItemBRV::Create(file);
  ASSERT_TRUE(path);
  EXPECT_EQ(path->LocatePath, file);
  EXPECT_EQ(path->BackupFileName, QStringLiteral("my report.json"));
  EXPECT_FALSE(path->LocateRelativeData.isEmpty());
  EXPECT_TRUE(path->LocateMacBookmarkData.isEmpty());
  EXPECT_TRUE(GlobalMethods::DebugLog().value(0).startsWith(QStringLiteral("The string could not be parsed as XML.\n\n")));

  // Neither XML nor a usable path: the result is an empty reference, not null. Null is kept for
  // empty input, as the end of this test shows.
  auto nothing = SmartFolderItemBRV::Create(QStringLiteral("not a path"));
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->LocatePath.isEmpty() && nothing->LocateURLPath.isEmpty() &&
              nothing->LocateShellPath.isEmpty() && nothing->LocateRelativeData.isEmpty() &&
              nothing->BackupFileName.isEmpty());
  EXPECT_EQ(nothing->GetFileDisplayName(), QStringLiteral("unknown"));
  EXPECT_EQ(nothing->GetFileKind(), QStringLiteral("unknown"));

  auto gone = SmartFolderItemBRV::Create(folder + QStringLiteral("/gone.txt"));
  EXPECT_TRUE(gone->LocatePath.isEmpty());
  EXPECT_EQ(gone->BackupFileName, QStringLiteral("gone.txt"));  // only the name survives

  // A declared document type is refused rather than expanded.
  auto dtd = SmartFolderItemBRV::Create(QStringLiteral("<!DOCTYPE root [<!ENTITY e \"x\">]><root><path>&e;</path></root>"));
  EXPECT_TRUE(dtd->LocatePath.isEmpty());
  EXPECT_EQ(SmartFolderItemBRV::Create(QString()), nullptr);
  EXPECT_EQ(SmartFolderItemBRV::CreateFromFile(QString()), nullptr);
}

TEST_F(References, MissingElementsAreEmptyAndEscapesComeBackByteForByte) {
  auto fake = UseFake();
  // Holds all 256 byte values once, to prove that the percent-encoding loses none of them.
  QByteArray every;
  for (int i = 0; i < 256; ++i) every.append(static_cast<char>(i));
  // Registered by hand, because this data did not come from the fake's Create.
  fake->locations[every] = file;
  const QString xml = QStringLiteral("<root><mac_bookmark_data>") + QString::fromLatin1(every.toPercentEncoding()) +
                      QStringLiteral("</mac_bookmark_data><backup_file_name/></root>");
  auto reference = SmartFolderItemBRV::Create(xml);
  EXPECT_EQ(reference->LocateMacBookmarkData, every);
  // Create has already resolved the bookmark and started access; no call to GetFile was needed.
  EXPECT_EQ(reference->LastFile, file);
  EXPECT_TRUE(reference->AccessingBookmark);
}

TEST_F(References, AnUnresolvableBookmarkIsNotBypassedByThePaths) {
  auto fake = UseFake();
  auto reference = SmartFolderItemBRV::CreateFromFile(file);
  const QString xml = reference->GetXML();
  // Set only after the text was made, so the text carries a bookmark that can no longer be
  // resolved.
  fake->failResolve = true;
  auto back = SmartFolderItemBRV::Create(xml);
  GlobalMethods::ClearDebugLog();
  // The stored paths still name an existing file, yet the failed bookmark decides and the answer
  // is empty.
  EXPECT_TRUE(back->GetFile().isEmpty());
  EXPECT_EQ(GlobalMethods::DebugLog(), QStringList({QStringLiteral("SmartFolderItemBRV.GetFile failed: gone; cannot resolve; 7")}));
  EXPECT_EQ(back->LocatePath, file);  // fields untouched
  EXPECT_FALSE(back->AccessingBookmark);

  fake->failCreate = true;
  GlobalMethods::ClearDebugLog();
  auto unbookmarked = SmartFolderItemBRV::CreateFromFile(file);
  EXPECT_TRUE(unbookmarked->LocateMacBookmarkData.isEmpty());
  EXPECT_EQ(GlobalMethods::DebugLog().value(0),
            QStringLiteral("SmartFolderItemBRV.Create: Error Creating Sandbox Bookmark: no reason; no bookmark"));
  // Without bookmark data the paths are used. failResolve is still set, so this answer cannot have
  // come from a bookmark.
  EXPECT_EQ(unbookmarked->GetFile(), file);
}

TEST_F(References, FollowsARenamedFileAndRefreshesAStaleBookmark) {
  auto fake = UseFake();
  auto reference = SmartFolderItemBRV::Create(SmartFolderItemBRV::CreateFromFile(file)->GetXML());
  const QByteArray data = reference->LocateMacBookmarkData;
  const QString renamed = folder + QStringLiteral("/renamed.json");
  ASSERT_TRUE(QFile::rename(file, renamed));
  // The old data now leads to the new name, as a bookmark that follows its file would.
  fake->locations[data] = renamed;
  fake->stale = true;
  // GetXML itself brings the fields up to date: path, name and bookmark are checked right after it
  // with no other call between.
  const QString xml = reference->GetXML();
  EXPECT_EQ(reference->LocatePath, renamed);
  EXPECT_EQ(reference->BackupFileName, QStringLiteral("renamed.json"));
  EXPECT_NE(reference->LocateMacBookmarkData, data);  // made anew from where it resolved
  EXPECT_EQ(SmartFolderItemBRV::Create(xml)->GetFile(), renamed);
}

TEST_F(References, AccessIsStartedOnceAndStoppedOnce) {
  auto fake = UseFake();
  auto made = SmartFolderItemBRV::CreateFromFile(file);
  EXPECT_EQ(fake->starts, 0);  // made from a file: nothing resolved, nothing started
  EXPECT_FALSE(made->AccessingBookmark);
  const QString xml = made->GetXML();
  // Destroying the reference must stop whatever access it started, so the counts agree afterwards.
  made.reset();
  EXPECT_EQ(fake->stops, fake->starts);
  {
    auto reference = SmartFolderItemBRV::Create(xml);
    EXPECT_TRUE(reference->AccessingBookmark);
    const int started = fake->starts;
    // Access is already held, so asking again must not start it a second time; each extra start
    // would need its own stop.
    reference->StartAccessing();
    EXPECT_EQ(fake->starts, started);
    EXPECT_EQ(reference->GetFile(), file);  // answered from the last file while access holds
    EXPECT_EQ(fake->starts, started);

    // A duplicate takes over the description but not the last file or the access, which stays with
    // the original.
    auto copy = reference->DuplicateMe();
    EXPECT_EQ(copy->LocateMacBookmarkData, reference->LocateMacBookmarkData);
    EXPECT_EQ(copy->LocatePath, reference->LocatePath);
    EXPECT_TRUE(copy->LastFile.isEmpty());
    EXPECT_FALSE(copy->AccessingBookmark);
    copy.reset();
    // The original still holds one access, hence the difference of one until its scope ends.
    EXPECT_EQ(fake->stops, fake->starts - 1);  // the copy held nothing to stop
  }
  EXPECT_EQ(fake->stops, fake->starts);

  // Stopping without a start must not reach the provider, or stops would overtake starts.
  SmartFolderItemBRV idle;
  idle.StopAccessing();
  EXPECT_EQ(fake->stops, fake->starts);

  // The bookmark still resolves and LastFile is set; only the access is refused, which is logged.
  fake->grant = false;
  GlobalMethods::ClearDebugLog();
  auto refused = SmartFolderItemBRV::Create(xml);
  EXPECT_FALSE(refused->AccessingBookmark);
  EXPECT_EQ(refused->LastFile, file);
  EXPECT_TRUE(GlobalMethods::DebugLog().contains(
      QStringLiteral("StartAccessingSecurityScopedResource failed in SmartFolderItemBRV.StartAccessing")));
}

TEST_F(References, UpdateFromAMissingFileKeepsTheLastGoodDescription) {
  auto reference = SmartFolderItemBRV::CreateFromFile(file);
  // A missing file does not wipe a description that was good. The empty reference below has
  // nothing to lose, so it takes the missing path.
  reference->UpdateFromFile(folder + QStringLiteral("/missing.json"));
  EXPECT_EQ(reference->LocatePath, file);
  SmartFolderItemBRV fresh;
  fresh.UpdateFromFile(folder + QStringLiteral("/missing.json"));
  EXPECT_EQ(fresh.LocatePath, folder + QStringLiteral("/missing.json"));
  EXPECT_EQ(fresh.BackupFileName, QStringLiteral("missing.json"));
  QFile::remove(file);
  SmartFolderItemBRV lost = *reference->DuplicateMe();
  // With all four ways of locating the file gone, the backup name alone supplies the display name.
  lost.LocateRelativeData.clear();
  lost.LocateURLPath.clear();
  lost.LocateShellPath.clear();
  lost.LocatePath.clear();
  EXPECT_EQ(lost.GetFileDisplayName(), QStringLiteral("my report.json"));
}
