/*
 * Checks the snapshot that ReadSource makes of a file, a folder, a link or a missing path, whether
 * it is named directly or through a stored reference in XML. Real files are written to a scratch
 * folder, read on a worker thread, and compared with what stat reports for the same path. The
 * fixture runs Initialize and installs a test theme first, because reads with a positive pixel
 * count also fetch an icon. The last test puts a fake bookmark provider in place to follow renewed
 * bookmarks and the release of file access.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/TestEnvironment.h"
#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "support/MetadataTestSupport.h"

using namespace AsyncFileMetadata;
using namespace MetadataTestSupport;

namespace {

// Links are followed, so the result describes the target. If the call fails, the zeroed structure
// is returned.
struct stat Stat(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st;
}

QString DevIno(const QString& path) {
  const struct stat st = Stat(path);
  return QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino);
}

// A file that cannot be read is described inside the snapshot. A message from OnWorker would mean
// an exception had left the read, which no case here expects.
SnapshotPtr Read(const QString& path, const QString& xml, qint64 pixels) {
  SnapshotPtr result;
  const QString message = OnWorker([&] { result = ReadSource(path, xml, pixels); });
  EXPECT_EQ(message, QString());
  return result;
}

// The reference holds a path and no bookmark, so a read with an empty path has to take the path
// from the XML.
QString StoredPathXML(const QString& path) {
  SmartFolderItemBRV reference;
  reference.LocatePath = path;
  return XMLForSmart(&reference);
}

class MetadataRead : public ::testing::Test {
 protected:
  void SetUp() override {
    Initialize();
    mFolder = TestEnvironment::NewScratchFolder(QStringLiteral("read"));
    // The test theme keeps the icons independent of the ones installed on the machine.
    MakeFixtureTheme(mFolder);
  }
  ServiceFixture mService;
  QString mFolder;
};

}  // namespace

TEST(MetadataTimes, TimesFromTheIntegerPairAtAnyEpoch) {
  struct Case {
    qint64 Seconds, Nanoseconds;
    const char* Text;
  };
  // Nanoseconds count forward from the whole second, also before the epoch: -2 and 250000000 give
  // -2 + 0.25 = -1.75. For -1 and 999999999 the whole part is 0, yet the minus sign must remain.
  // The long value has 19 digits, more than a double can hold exactly.
  const Case cases[] = {
      {5, 250000000, "5.250000000"},   {6, 0, "6.000000000"},
      {0, 1, "0.000000001"},           {1797444164, 123456789, "1797444164.123456789"},
      {-2, 250000000, "-1.750000000"}, {-1, 0, "-1.000000000"},
      {-1, 999999999, "-0.000000001"}, {0, 0, "0.000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeText(c.Seconds, c.Nanoseconds), QLatin1String(c.Text)) << c.Text;
}

TEST_F(MetadataRead, SnapshotTable) {
  const QString file = mFolder + QStringLiteral("/data.txt");
  WriteFile(file, QByteArray(42, 'x'));
  const struct timespec times[2] = {{5, 250000000}, {5, 250000000}};
  // The times are set after the file is written, because a write would change them again. This
  // makes the modification time in the fingerprint a known 5.25 seconds.
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
  const QString link = mFolder + QStringLiteral("/link.txt");
  // The target is given relative to the link's own folder, so the read must resolve it from there
  // to arrive at the full path of the file.
  ASSERT_EQ(::symlink("data.txt", QFile::encodeName(link).constData()), 0);
  const QString folder = mFolder + QStringLiteral("/sub");
  QDir().mkpath(folder);
  const QString missing = mFolder + QStringLiteral("/missing.txt");

  struct Case {
    const char* Name;
    QString Path, XML;
    bool Exists, IsFolder;
    QString ReadPath;  // "Path" of the snapshot
    QString Error;
  };
  const Case cases[] = {
      {"empty", QString(), QString(), false, false, QString(), QStringLiteral("The file is unavailable.")},
      {"missing", missing, QString(), false, false, missing, QStringLiteral("The file is missing or cannot be accessed.")},
      {"missing, by the stored path", QString(), StoredPathXML(missing), false, false, missing,
       QStringLiteral("The file is missing or cannot be accessed.")},
      {"folder", folder, QString(), true, true, folder, QString()},
      {"42-byte file", file, QString(), true, false, file, QString()},
      {"symbolic link read as its target", link, QString(), true, false, file, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A pixel count of 0 asks for no icon, which is why all three icon fields must stay unset,
    // while the stored size still rises to the minimum of 8.
    const SnapshotPtr s = Read(c.Path, c.XML, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ExistsValue(), c.Exists);
    // The fallbacks here and in the next checks are values the cases do not expect, so a field
    // left unset fails instead of passing as empty. For the folder case alone, an unset IsFolder
    // would go unnoticed.
    EXPECT_EQ(s->IsFolder.value_or(true), c.IsFolder);
    EXPECT_EQ(s->Pixels.value_or(0), 8.0);
    EXPECT_EQ(s->Path.value_or(QStringLiteral("?")), c.ReadPath);
    EXPECT_EQ(s->Key.value_or(QStringLiteral("?")), PathKey(c.ReadPath));
    EXPECT_EQ(s->ErrorValue(), c.Error);
    EXPECT_FALSE(s->IconPNG || s->IconKey || s->IconError);
    if (!c.Exists) {
      EXPECT_FALSE(s->Smart || s->Kind || s->Identity || s->Fingerprint || s->BookmarkXML);
      // A missing file still has a name, taken from its path. With an empty path there is nothing
      // to take it from, and the field stays unset.
      EXPECT_EQ(s->Name.has_value(), !c.ReadPath.isEmpty());
      if (s->Name) {
        EXPECT_EQ(*s->Name, QFileInfo(c.ReadPath).fileName());
        EXPECT_EQ(s->DisplayName.value_or(QString()), *s->Name);
      }
      continue;
    }
    EXPECT_EQ(s->Name.value_or(QString()), QFileInfo(c.ReadPath).fileName());
    EXPECT_EQ(s->Identity.value_or(QString()), DevIno(c.ReadPath));
    EXPECT_FALSE(s->Kind.value_or(QString()).isEmpty());
    // Smart can be unset or hold a null pointer, so both are tested before the two dereferences
    // below.
    ASSERT_TRUE(s->Smart && *s->Smart);
    const SmartFolderItemBRV& smart = **s->Smart;
    EXPECT_EQ(smart.LocatePath, c.ReadPath);
    EXPECT_EQ(smart.LocateURLPath, SmartFolderItemBRV::URLPathOf(c.ReadPath));
    EXPECT_EQ(smart.LocateShellPath, SmartFolderItemBRV::ShellPathOf(c.ReadPath));
    EXPECT_EQ(smart.BackupFileName, QFileInfo(c.ReadPath).fileName());
    EXPECT_EQ(s->BookmarkXML.value_or(QString()), XMLForSmart(&smart));
    // The change time cannot be chosen the way the modification time was, so the expected text is
    // built from what stat says after the read.
    const struct stat st = Stat(c.ReadPath);
    const QString ctime = TimeText(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    const QString mtime = TimeText(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    if (c.IsFolder) {
      // A folder's fingerprint is identity, modification time and change time. A file's has the
      // size in between, here 42, so a change in length shows up even when the times are equal.
      EXPECT_EQ(*s->Fingerprint, DevIno(folder) + QLatin1Char(':') + mtime + QLatin1Char(':') + ctime);
    } else {
      EXPECT_EQ(*s->Fingerprint, DevIno(file) + QStringLiteral(":42:5.250000000:") + ctime);
    }
  }
}

TEST_F(MetadataRead, PixelsAreLimitedButTheIconIsReadWithTheRequest) {
  const QString file = mFolder + QStringLiteral("/note.txt");
  WriteFile(file, "n");
  struct Case {
    qint64 Pixels;
    double Stored;
    int IconSide;  // 0: no icon keys at all
  };
  // Zero and negative requests skip the icon, yet the size is stored as 8. A request for 5 is
  // raised to 8 and does bring an icon, while 600 comes down to 512.
  const Case cases[] = {{0, 8, 0}, {-3, 8, 0}, {5, 8, 8}, {600, 512, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Pixels);
    const SnapshotPtr s = Read(file, QString(), c.Pixels);
    EXPECT_EQ(s->Pixels.value_or(0), c.Stored);
    EXPECT_FALSE(s->IconError) << s->IconError.value_or(QString()).toStdString();
    if (c.IconSide == 0) {
      EXPECT_FALSE(s->IconPNG || s->IconKey);
      continue;
    }
    ASSERT_TRUE(s->IconPNG);
    const QImage icon = QImage::fromData(*s->IconPNG, "PNG");
    EXPECT_EQ(qMax(icon.width(), icon.height()), c.IconSide);
    EXPECT_EQ(s->IconKey.value_or(QString()).size(), 64);
    // The key holds no lower-case letters. Cache keys are compared by their bytes, so the same key
    // in another case would count as a different one.
    EXPECT_EQ(*s->IconKey, s->IconKey->toUpper());
  }
}

TEST_F(MetadataRead, BookmarksOfTheResultAndTheScopeEnd) {
  const QString file = mFolder + QStringLiteral("/marked.txt");
  WriteFile(file, "m");
  auto bookmarks = std::make_shared<FakeBookmarks>();
  // Both bookmarks lead to the same file, and the flag marks the first as stale, so a difference
  // between the two reads does not come from the file.
  bookmarks->Entries.insert("stale", {file, true});
  bookmarks->Entries.insert("valid", {file, false});
  // The provider is shared by the process and must be replaced before the first read, which looks
  // it up to resolve the bookmark.
  FileBookmarkProvider::SetCurrent(bookmarks);
  auto xml = [](const QByteArray& bookmark) {
    SmartFolderItemBRV reference;
    reference.LocateMacBookmarkData = bookmark;
    return XMLForSmart(&reference);
  };

  // Stale: the renewed data (the first made), not the read's own (the second) nor the stored.
  SnapshotPtr s = Read(QString(), xml("stale"), 0);
  ASSERT_TRUE(s->ExistsValue());
  EXPECT_EQ((*s->Smart)->LocateMacBookmarkData, "bookmark1:" + file.toUtf8());
  // The XML has to carry the renewed bookmark as well, otherwise a reference saved from this
  // snapshot would bring back the stale one.
  EXPECT_EQ(SmartFromXML(*s->BookmarkXML)->LocateMacBookmarkData, "bookmark1:" + file.toUtf8());
  // Access that was started must be ended within the same read; equal counts show that nothing is
  // still held afterwards.
  EXPECT_EQ(bookmarks->Starts, 1);
  EXPECT_EQ(bookmarks->Stops, 1);

  // No bookmark can be made: the stored one is carried.
  bookmarks->CreateWorks = false;
  s = Read(QString(), xml("valid"), 0);
  EXPECT_EQ((*s->Smart)->LocateMacBookmarkData, QByteArray("valid"));
  // The count runs on over both reads, so 2 means that the second also ended its access, although
  // no new bookmark could be made.
  EXPECT_EQ(bookmarks->Stops, 2);
}
