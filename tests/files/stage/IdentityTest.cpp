/*
 * Checks how files are recognised, removed, read and described, using real files, links and pipes
 * made under a scratch folder. FileIdentity stands for the file itself, while StageIdentity pairs
 * that identity with a path, and RemoveOwnedFile relies on the pair to decide whether a file may
 * go. Expected values come from direct system calls such as stat, so the code under test is not
 * measured against itself. Each test makes its own folder, but the steps inside one build on each
 * other: identities recorded early are compared after later links, renames and replacements, so
 * reordering steps changes what is proved.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "../FilesTestSupport.h"
#include "core/Dictionary.h"
#include "core/IOException.h"
#include "core/InvalidArgumentException.h"
#include "files/stage/PosixFile.h"
#include "files/stage/QuorrinOutputSafety.h"
#include "files/stage/SelectedFileRead.h"

using namespace FilesTestSupport;
using namespace QuorrinOutputSafety;

namespace {

// Builds the "device:inode" text straight from stat, which follows symbolic links. The result of
// stat is not checked, so callers pass a path that exists.
QString DevIno(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino);
}

}  // namespace

TEST(FileIdentity, NothingForMissingEmptyOrFolder) {
  const QString folder = Scratch();
  for (const QString& item : {QString(), folder, folder + QStringLiteral("/missing")}) {
    EXPECT_TRUE(FileIdentity(item).isEmpty());
    EXPECT_TRUE(StageIdentity(item).IsEmpty());
  }
}

TEST(FileIdentity, IsDeviceAndInodeAndStageAddsThePath) {
  const QString folder = Scratch();
  const QString file = folder + QStringLiteral("/caf\u00e9.txt");
  WriteFile(file, "x");
  EXPECT_TRUE(FileIdentity(file).startsWith(DevIno(file)));  // birth time may follow
  const StagedItem stage = StageIdentity(file);
  EXPECT_EQ(stage.Identity, FileIdentity(file));
  EXPECT_EQ(stage.Path, file);
  EXPECT_TRUE(stage.Path.contains(QChar(0x00e9)));  // the precomposed é as it was named
}

TEST(FileIdentity, LinksRenamesWritesAndReplacements) {
  const QString folder = Scratch();
  const QString file = folder + QStringLiteral("/a.txt");
  WriteFile(file, "one");
  // Both baselines are taken before anything touches the file; the checks below compare against
  // these two values.
  const QString identity = FileIdentity(file);
  const StagedItem stage = StageIdentity(file);

  // A symbolic link has its target's file identity but no stage identity of its own.
  const QString link = folder + QStringLiteral("/link.txt");
  ASSERT_TRUE(QFile::link(file, link));
  EXPECT_EQ(FileIdentity(link), identity);
  EXPECT_TRUE(StageIdentity(link).IsEmpty());

  // Hard links share the file, not the stage.
  const QString hard = folder + QStringLiteral("/hard.txt");
  // QFile::link makes a symbolic link on Unix, so a second name for the same inode needs the POSIX
  // call.
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(hard).constData()), 0);
  EXPECT_EQ(FileIdentity(hard), identity);
  // The identity part is equal here, so the difference comes from the path.
  EXPECT_NE(StageIdentity(hard), stage);

  // Writing into the same file changes neither.
  {
    // Append keeps the existing inode, and the enclosing block closes the file so the bytes are
    // written out before the checks.
    QFile same(file);
    ASSERT_TRUE(same.open(QIODevice::Append));
    same.write("more");
  }
  EXPECT_EQ(FileIdentity(file), identity);
  EXPECT_EQ(StageIdentity(file), stage);

  // A rename keeps the file and changes the stage.
  const QString renamed = folder + QStringLiteral("/b.txt");
  ASSERT_TRUE(QFile::rename(file, renamed));
  EXPECT_EQ(FileIdentity(renamed), identity);
  EXPECT_NE(StageIdentity(renamed), stage);

  // Another file under the old name changes both, also when the system hands the freed inode
  // number straight back out.
  QFile::remove(hard);
  QFile::remove(link);
  WriteFile(file, "one");
  // b.txt still holds the first inode, so the new a.txt must have another one.
  EXPECT_NE(FileIdentity(file), identity);
  EXPECT_NE(StageIdentity(file), stage);
  const QString reused = FileIdentity(file);
  // This file has a single name, so removing it frees its inode and the next file may get the same
  // number. Device and inode alone could then match, and the identity needs something more to
  // differ.
  QFile::remove(file);
  WriteFile(file, "two");
  EXPECT_NE(FileIdentity(file), reused);
}

TEST(RemoveOwnedFile, DeletesOnlyTheRecordedFile) {
  const QString folder = Scratch();
  const QString file = folder + QStringLiteral("/owned.bin");
  WriteFile(file, "first");
  const StagedItem stage = StageIdentity(file);

  // An empty record matches no file, so nothing is deleted.
  RemoveOwnedFile(file, StagedItem());
  EXPECT_TRUE(QFileInfo::exists(file));

  const QString keep = folder + QStringLiteral("/keep.bin");
  // The extra name keeps the first inode in use, so the replacement cannot receive its number and
  // pass for the recorded file.
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(keep).constData()), 0);
  QFile::remove(file);
  WriteFile(file, "second");  // replaced since the identity was taken
  RemoveOwnedFile(file, stage);
  EXPECT_EQ(ReadFile(file), QByteArray("second"));

  // A record taken from the file now at this path matches, so this time it is deleted.
  RemoveOwnedFile(file, StageIdentity(file));
  EXPECT_FALSE(QFileInfo::exists(file));
  RemoveOwnedFile(file, stage);  // nothing there: no report
}

// ---- Reading a file the user chose --------------------------------------------------------

TEST(ReadSelectedFile, RunsTheReaderOnceAndKeepsWhatItStores) {
  const QString file = Scratch() + QStringLiteral("/doc.json");
  WriteFile(file, "{}");
  Dictionary request{{QStringLiteral("request"), 1}};
  int calls = 0;
  ReadSelectedFile(file, [&](const QString& given, Dictionary& context) {
    ++calls;
    EXPECT_EQ(given, file);
    context.SetValue(QStringLiteral("result"), QStringLiteral("read"));
  }, request);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(request.Value(QStringLiteral("result")).toString(), QStringLiteral("read"));
}

TEST(ReadSelectedFile, ReportsEachRefusalAndPassesTheReadersExceptionOn) {
  const QString folder = Scratch();
  const QString file = folder + QStringLiteral("/doc.json");
  WriteFile(file, "{}");
  Dictionary request;
  int calls = 0;
  // Shared by the refused calls below; the count still being 0 at the end proves that none of them
  // reached the reader.
  const SelectedFileReader counting = [&](const QString&, Dictionary&) { ++calls; };

  EXPECT_THROW(ReadSelectedFile(QString(), counting, request), InvalidArgumentException);
  EXPECT_THROW(ReadSelectedFile(file, SelectedFileReader(), request), InvalidArgumentException);

  // Caught by hand rather than with EXPECT_THROW so the text can be checked too: the reader's
  // exception arrives with its own type and message, not turned into an IOException.
  try {
    ReadSelectedFile(file, [](const QString&, Dictionary& context) {
      context.SetValue(QStringLiteral("partial"), true);
      throw std::out_of_range("reader failed");
    }, request);
    ADD_FAILURE();
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "reader failed");
  }
  // What the reader stored before it threw stays in the caller's dictionary; nothing is rolled
  // back.
  EXPECT_TRUE(request.Value(QStringLiteral("partial")).toBool());

  const QString fifo = folder + QStringLiteral("/pipe");
  // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString item;
    const char* message;
  } refusals[] = {
      {fifo, "The system did not return a readable file."},  // must not hang either
      {folder, "The system did not return a readable file."},
      {folder + QStringLiteral("/missing"), nullptr},  // the system's own description
  };
  for (const auto& refusal : refusals) {
    try {
      ReadSelectedFile(refusal.item, counting, request);
      ADD_FAILURE() << refusal.item.toStdString();
    } catch (const IOException& error) {
      // A null message marks a case whose wording comes from the system, so the text need only be
      // non-empty.
      if (refusal.message)
        EXPECT_EQ(error.Message(), QString::fromUtf8(refusal.message));
      else
        EXPECT_FALSE(error.Message().isEmpty());
    }
  }
  EXPECT_EQ(calls, 0);

  QByteArray bytes;
  QString message;
  // Unlike ReadSelectedFile, this reports a refusal through its return value.
  EXPECT_FALSE(ReadRegularFile(fifo, bytes, message));
  EXPECT_TRUE(ReadRegularFile(file, bytes, message));
  EXPECT_EQ(bytes, QByteArray("{}"));
  const QString link = folder + QStringLiteral("/link.json");
  ASSERT_TRUE(QFile::link(file, link));
  EXPECT_TRUE(ReadRegularFile(link, bytes, message));
  // Links are followed by default; passing true as the last argument refuses a path that is itself
  // a symbolic link.
  EXPECT_FALSE(ReadRegularFile(link, bytes, message, true));
}

TEST(PosixStatus, CarriesInodeAndBothTimesAsIntegerPairs) {
  const QString file = Scratch() + QStringLiteral("/times.txt");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("x");
  }
  // Before 1970, with a fraction: the pair keeps what a double at that range would round away.
  const struct timespec times[2] = {{-2, 250000000}, {-2, 250000000}};
  // Set after the file is closed, since a later write would replace the modification time.
  // Nanoseconds count forward from the whole second, so {-2, 250000000} means 1.75 seconds before
  // 1970, not 2.25.
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  const PosixFile::Status status = PosixFile::StatusOf(file, true);
  ASSERT_TRUE(status.Exists);
  EXPECT_EQ(status.Inode, st.st_ino);
  EXPECT_EQ(status.ModifiedSeconds, -2);
  EXPECT_EQ(status.ModifiedNanoseconds, 250000000);
  // utimensat cannot choose the change time, so it is compared with what stat returned; touching
  // the file between stat and StatusOf would break this.
  EXPECT_EQ(status.ChangedSeconds, st.st_ctim.tv_sec);
  EXPECT_EQ(status.ChangedNanoseconds, st.st_ctim.tv_nsec);
  EXPECT_TRUE(status.Identity.startsWith(DevIno(file)));
}
