#include <QCryptographicHash>
#include <QDir>
#include <QThread>
#include <QSemaphore>
#include <QTimer>
#include <QMutex>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "common/CaseName.h"
#include "core/RuntimeException.h"
#include "files/FileBytesIO.h"
#include "files/FolderItemExtension.h"
#include "files/FolderItemExtensionSaveLeftovers.h"
#include "files/stage/InPlaceWrite.h"
#include "files/stage/NativeOutputStageLease.h"
#include "files/stage/QuorrinOutputSafety.h"
#include "common/KilledSaveLeftovers.h"
#include "common/SaveSeamForTests.h"
#include "../FilesTestSupport.h"

using namespace FilesTestSupport;

namespace {

// Bytes that tell every MiB apart, so a copy cut short at any chunk shows in the result.
QByteArray Pattern(qint64 size, char seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = char(seed + (i >> 20) * 7 + (i % 251));
  return bytes;
}

struct Look {
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  QString identity;
};

Look LookOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777), QuorrinOutputSafety::FileIdentity(path)};
}

bool operator==(const Look& a, const Look& b) {
  return a.owner == b.owner && a.group == b.group && a.mode == b.mode && a.identity == b.identity;
}

// A staged save of bytes over destination through the lease, as the writers do it.
bool StageAndPublish(const QString& destination, const QByteArray& bytes, QString& message) {
  NativeOutputStageLease lease;
  const QString staging = CoreEngine::NewStagingFile(destination, &lease);
  QFile stream(staging);
  if (!stream.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !lease.CaptureWrittenOutput()) return false;
  stream.write(bytes);
  stream.close();
  if (!lease.CaptureWrittenOutput()) return false;
  const bool published = lease.Publish(destination, true, message);
  lease.Cleanup();
  return published;
}

constexpr int kCrashed = 42;
constexpr int kPublished = 0;

// Runs the save in a child process that dies, as a killed program would (no clean-up of any
// kind), at the stop-th step of the write into the file; before runs in the child first.
int SaveKilledAt(const QString& destination, const QByteArray& bytes, int stop, const std::function<void()>& before) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (before) before();
    int reached = 0;
    SaveTestSeam::Set([&](const QString& step) {
      if ((step.startsWith(QLatin1String("in-place.")) || step == QLatin1String("publish.before-write-through")) &&
          ++reached == stop)
        ::_exit(kCrashed);
    });
    QString message;
    ::_exit(StageAndPublish(destination, bytes, message) ? kPublished : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QStringList WorkFolders(const QString& folder) {
  QStringList found;
  for (const QString& name : Entries(folder))
    if (name.startsWith(QLatin1String(FolderItemExtension::kSaveWorkFolderPrefix))) found.append(name);
  return found;
}

// Why the file itself takes the bytes.
enum class Reason { OtherNames, ReadOnlyFolder, OwnerNotGiven };

struct CrashCase {
  const char* name;
  Reason reason;
  qint64 oldSize;
  qint64 newSize;
};

class InPlaceCrash : public ::testing::TestWithParam<CrashCase> {
 protected:
  void TearDown() override {
    if (!folder.isEmpty()) ::chmod(QFile::encodeName(folder).constData(), 0755);
    SaveTestSeam::Set({});
  }
  QString folder;
};

}  // namespace

// A save killed at any step of its write into the file ends, once the next start (or the next
// open of the file) has settled what it left, with the new bytes under every name, the file
// still the same file with its owner, group and mode, and nothing left behind; killed before
// the first byte, with the old bytes.
TEST_P(InPlaceCrash, EndsInTheOldOrTheNewFileAfterTheNextStart) {
  const CrashCase& c = GetParam();
  if (c.reason == Reason::OwnerNotGiven && ::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  const QByteArray oldBytes = Pattern(c.oldSize, 'a');
  const QByteArray newBytes = Pattern(c.newSize, 'A');
  bool published = false;
  int stop = 1;
  for (; !published; ++stop) {
    ASSERT_LT(stop, 40) << "the write never ends";
    folder = Scratch();
    const QString destination = folder + QStringLiteral("/doc.json");
    const QString second = folder + QStringLiteral("/second.json");
    WriteFile(destination, oldBytes);
    ::chmod(QFile::encodeName(destination).constData(), 0640);
    std::function<void()> before;
    switch (c.reason) {
      case Reason::OtherNames:
        ASSERT_EQ(::link(QFile::encodeName(destination).constData(), QFile::encodeName(second).constData()), 0);
        break;
      case Reason::ReadOnlyFolder:
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        break;
      case Reason::OwnerNotGiven:
        ASSERT_EQ(::chown(QFile::encodeName(destination).constData(), 65534, 65534), 0);
        ::chmod(QFile::encodeName(destination).constData(), 0666);
        before = [] { SaveTestSeam::RefuseCall(QStringLiteral("fchown-owner"), true); };
        break;
    }
    const Look look = LookOf(destination);

    const int exit = SaveKilledAt(destination, newBytes, stop, before);
    ASSERT_TRUE(exit == kCrashed || exit == kPublished) << "stop " << stop << ", exit " << exit;
    published = exit == kPublished;
    const QStringList told = FolderItemExtension::SettleStaleSaveWorkFolders(folder);

    const QByteArray now = ReadFile(destination);
    // The first step lies before the record is made and the first byte written.
    const QByteArray& expected = stop == 1 && !published ? oldBytes : newBytes;
    EXPECT_TRUE(now == expected) << "stop " << stop << ": " << now.size() << " bytes";
    if (c.reason == Reason::OtherNames) {
      EXPECT_TRUE(ReadFile(second) == expected) << "stop " << stop;
    }
    EXPECT_TRUE(LookOf(destination) == look) << "stop " << stop;
    EXPECT_LE(told.size(), 1) << "stop " << stop;
    EXPECT_EQ(WorkFolders(folder), QStringList()) << "stop " << stop;
    const QString aside = FolderItemExtension::SetAsideSaveFolder(false);
    if (!aside.isEmpty()) {
      EXPECT_EQ(WorkFolders(aside), QStringList()) << "stop " << stop;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
  }
  // Killed before the record, at each chunk, after the copy and after its check.
  EXPECT_GE(stop, 1 + 1 + int((c.newSize + (1 << 20) - 1) >> 20) + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InPlaceCrash,
    ::testing::Values(CrashCase{"OtherNamesGrowing", Reason::OtherNames, 2621440, 3407872},
                      CrashCase{"OtherNamesShrinking", Reason::OtherNames, 3670016, 1572864},
                      CrashCase{"ReadOnlyFolderGrowing", Reason::ReadOnlyFolder, 1048576, 2621441},
                      CrashCase{"ReadOnlyFolderShrinking", Reason::ReadOnlyFolder, 2621441, 100},
                      CrashCase{"OwnerNotGivenGrowing", Reason::OwnerNotGiven, 300, 2097152}),
    CaseName::By(&CrashCase::name));

// What settling does with a record whose file or kept copy is no longer what was recorded: a copy
// it cannot vouch for stays, and so does one whose file is no longer at its recorded name, until
// an open finds the file by its identity.
TEST(InPlaceSettle, KeepsACopyItCannotVouchForOrWhoseFileMovedUntilTheFileIsFound) {
  const QByteArray oldBytes = Pattern(2621440, 'a');
  const QByteArray newBytes = Pattern(2097152, 'A');
  enum class Disturbance { CopyChanged, FileWrittenSince, FileRemoved, FileReplaced };
  for (Disturbance disturbance : {Disturbance::CopyChanged, Disturbance::FileWrittenSince, Disturbance::FileRemoved,
                                  Disturbance::FileReplaced}) {
    const QString folder = Scratch();
    const QString destination = folder + QStringLiteral("/doc.json");
    const QString second = folder + QStringLiteral("/second.json");
    WriteFile(destination, oldBytes);
    ASSERT_EQ(::link(QFile::encodeName(destination).constData(), QFile::encodeName(second).constData()), 0);
    ASSERT_EQ(SaveKilledAt(destination, newBytes, 3, {}), kCrashed);
    const QStringList left = WorkFolders(folder);
    ASSERT_EQ(left.size(), 1);
    const QString work = folder + QLatin1Char('/') + left.first();
    // The stale sweep of a save keeps what the write still needs.
    EXPECT_EQ(FolderItemExtension::RemoveStaleSaveWorkFolders(folder), 0);
    ASSERT_TRUE(QFileInfo::exists(work + QLatin1Char('/') + QLatin1String(Files::InPlaceWrite::kRecordName)));
    const QByteArray cut = ReadFile(destination);
    switch (disturbance) {
      case Disturbance::CopyChanged: {
        QFile copy(work + QStringLiteral("/output.json"));
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        copy.seek(10);
        copy.write("X");
        break;
      }
      case Disturbance::FileWrittenSince: {
        // Another editor wrote into the old part of the file after the crash.
        QFile file(destination);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(2500000);
        file.write("Y");
        break;
      }
      case Disturbance::FileRemoved:
        QFile::remove(destination);
        break;
      case Disturbance::FileReplaced:
        QFile::remove(destination);
        WriteFile(destination, QByteArray("another file"));
        break;
    }
    const QByteArray disturbed = ReadFile(destination);
    const QStringList told = FolderItemExtension::SettleStaleSaveWorkFolders(folder);
    switch (disturbance) {
      case Disturbance::CopyChanged:
      case Disturbance::FileWrittenSince:
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains(work)) << told.first().toStdString();
        EXPECT_TRUE(QFileInfo::exists(work)) << "the copy stays for the user";
        EXPECT_TRUE(ReadFile(destination) == disturbed) << "nothing unverified is written, no later bytes lost";
        EXPECT_TRUE(FolderItemExtension::SettleStaleSaveWorkFolders(folder).isEmpty()) << "said once";
        break;
      case Disturbance::FileRemoved:
      case Disturbance::FileReplaced: {
        // The file lives on under its other name: the copy stays, and the user is told where.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains(work) && told.first().contains(QStringLiteral("is no longer at")))
            << told.first().toStdString();
        EXPECT_TRUE(QFileInfo::exists(work));
        EXPECT_TRUE(ReadFile(second) == cut) << "nothing is written by the recorded name";
        if (disturbance == Disturbance::FileReplaced) {
          EXPECT_EQ(ReadFile(destination), QByteArray("another file"));
        }
        // An open of the file by the name it still has finds the write by its identity.
        QStringList opened;
        FolderItemExtension::SetMessagePresenter([&](const QString& message) { opened.append(message); });
        FolderItemExtension::SettleSaveLeftovers(second);
        FolderItemExtension::SetMessagePresenter({});
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.first().contains(QStringLiteral("It has been finished"))) << opened.first().toStdString();
        EXPECT_TRUE(ReadFile(second) == newBytes);
        EXPECT_EQ(WorkFolders(folder), QStringList());
        if (disturbance == Disturbance::FileReplaced) {
          EXPECT_EQ(ReadFile(destination), QByteArray("another file"));
        }
        break;
      }
    }
  }
}

// The first open of a file renamed after its save was cut short finishes the save by the file's
// identity, and says only that: not, first, that the file is gone from its old name.
TEST(InPlaceSettle, AnOpenOfTheRenamedFileFinishesItsCutSaveWithoutSayingTheFileIsGone) {
  const QByteArray oldBytes = Pattern(2621440, 'a');
  const QByteArray newBytes = Pattern(2097152, 'A');
  const QString folder = Scratch();
  const QString destination = folder + QStringLiteral("/doc.json");
  const QString second = folder + QStringLiteral("/second.json");
  const QString renamed = folder + QStringLiteral("/renamed.json");
  WriteFile(destination, oldBytes);
  ASSERT_EQ(::link(QFile::encodeName(destination).constData(), QFile::encodeName(second).constData()), 0);
  ASSERT_EQ(SaveKilledAt(destination, newBytes, 3, {}), kCrashed);
  ASSERT_TRUE(QFile::rename(destination, renamed));
  QStringList opened;
  FolderItemExtension::SetMessagePresenter([&](const QString& message) { opened.append(message); });
  FolderItemExtension::SettleSaveLeftovers(renamed);
  FolderItemExtension::SetMessagePresenter({});
  ASSERT_EQ(opened.size(), 1) << opened.join(QStringLiteral("\n--\n")).toStdString();
  EXPECT_TRUE(opened.first().contains(QStringLiteral("It has been finished"))) << opened.first().toStdString();
  EXPECT_TRUE(ReadFile(renamed) == newBytes);
  EXPECT_TRUE(ReadFile(second) == newBytes);
  EXPECT_EQ(WorkFolders(folder), QStringList());
}

// The record names the new bytes and each MiB of the old ones by their SHA-256, in upper-case hex:
// what a later start compares the file and the kept copy against.
TEST(InPlaceRecord, NamesTheBytesByTheirSHA256) {
  const QByteArray empty = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
  const QByteArray abc = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  const QByteArray twoBlocks = "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1";
  const QByteArray millionA = "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0";
  const QByteArray twoBlockText = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  struct Case {
    QByteArray oldBytes;
    QByteArray newBytes;
    QByteArray sha256;
    QByteArray oldChunks;
  };
  const Case cases[] = {
      {"abc", "", empty, abc},
      {"", "abc", abc, ""},
      {twoBlockText, QByteArray(1000000, 'a'), millionA, twoBlocks},
      // Two MiB of old bytes: a whole MiB of 'a's, then the million 'a's.
      {QByteArray(2048576, 'a'), twoBlockText, twoBlocks,
       "9BC1B2A288B26AF7257A36277AE3816A7D4F16E89C1E7E77D0A5C48BAD62B360," + millionA},
  };
  for (const Case& c : cases) {
    const QString folder = Scratch();
    const QString destination = folder + QStringLiteral("/doc.json");
    WriteFile(destination, c.oldBytes);
    ASSERT_EQ(::link(QFile::encodeName(destination).constData(),
                     QFile::encodeName(folder + QStringLiteral("/second.json")).constData()),
              0);
    // Killed at the first step after the record is made.
    ASSERT_EQ(SaveKilledAt(destination, c.newBytes, 2, {}), kCrashed);
    const QStringList left = WorkFolders(folder);
    ASSERT_EQ(left.size(), 1);
    const QByteArray record =
        ReadFile(folder + QLatin1Char('/') + left.first() + QLatin1Char('/') + QLatin1String(Files::InPlaceWrite::kRecordName));
    const QList<QByteArray> lines = record.split('\n');
    EXPECT_TRUE(lines.contains("sha256 " + c.sha256)) << record.toStdString();
    EXPECT_TRUE(lines.contains("old-chunks " + c.oldChunks)) << record.toStdString();
    FolderItemExtension::SettleStaleSaveWorkFolders(folder);
    EXPECT_TRUE(ReadFile(destination) == c.newBytes);
  }
}

// A process numbers its work folders by its id, and a restarted system hands ids out again: a
// record under this process's number that it did not make is finished all the same.
TEST(InPlaceSettle, FinishesARecordUnderThisProcessNumberThatItDidNotMake) {
  const QString folder = Scratch();
  const QString destination = folder + QStringLiteral("/doc.json");
  WriteFile(destination, Pattern(1572864, 'a'));
  ASSERT_EQ(::link(QFile::encodeName(destination).constData(), QFile::encodeName(folder + QStringLiteral("/b.json")).constData()), 0);
  const QByteArray newBytes = Pattern(1048577, 'A');
  ASSERT_EQ(SaveKilledAt(destination, newBytes, 2, {}), kCrashed);
  const QStringList left = WorkFolders(folder);
  ASSERT_EQ(left.size(), 1);
  const QString mine = QLatin1String(FolderItemExtension::kSaveWorkFolderPrefix) + QString::number(::getpid()) +
                       QStringLiteral("-earlier");
  ASSERT_TRUE(QDir(folder).rename(left.first(), mine));
  EXPECT_EQ(FolderItemExtension::SettleStaleSaveWorkFolders(folder).size(), 1);
  EXPECT_TRUE(ReadFile(destination) == newBytes);
}

// The leftovers of a save killed in the link-and-unlink publish (a second name of the new file)
// and of one killed while staging (a partial copy) go in the settling step a save takes before it
// measures the file, so their removal is no change underneath it: the save succeeds at the first
// attempt.
TEST(StaleWorkFolders, AreGoneBeforeTheNextSaveMeasuresItsFile) {
  const QString folder = Scratch();
  const QString destination = folder + QStringLiteral("/doc.bin");
  WriteFile(destination, QByteArray("the published bytes"));
  ASSERT_TRUE(PlantKilledSaveLeftovers(destination, QStringLiteral(".bin")));

  const QByteArray output("the next version");
  FileBytesIO::WriteRequest request;
  request.File = destination;
  request.Output = output;
  request.OutputSignature = FileBytesIO::SignatureOf(output);
  FolderItemExtension::SettleSaveLeftovers(destination);
  request.Before = FileBytesIO::Measure(destination, {});
  FileBytesIO::WriteResult result;
  FileBytesIO::WriteBytes(request, result);
  EXPECT_TRUE(result.Saved) << result.Error.toStdString();
  EXPECT_EQ(ReadFile(destination), output);
  EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("doc.bin")});
  struct stat st {};
  ::stat(QFile::encodeName(destination).constData(), &st);
  EXPECT_EQ(st.st_nlink, 1u);
}

// As an ordinary user: another user's file that the user may write, and the user's own
// writable file in a folder that refuses new files, are saved, and stay the files they were.
TEST(InPlaceAsAnotherUser, KeepsOwnerGroupAndModeAndSavesInAReadOnlyFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  const uid_t user = 65534;
  const gid_t group = 65534;
  // The other user must reach the files: folders in the system's shared /tmp.
  QByteArray pattern("/tmp/norvalk-in-place-XXXXXX");
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const QString root = QFile::decodeName(pattern);
  struct Removal {
    QString path;
    ~Removal() {
      ::chmod(QFile::encodeName(path + QStringLiteral("/locked")).constData(), 0755);
      QDir(path).removeRecursively();
    }
  } removal{root};
  ASSERT_EQ(::chmod(pattern.constData(), 0755), 0);
  const QString open = root + QStringLiteral("/open");
  const QString locked = root + QStringLiteral("/locked");
  const QString data = root + QStringLiteral("/data");
  for (const QString& path : {open, locked, data}) ASSERT_TRUE(QDir().mkdir(path));
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  ASSERT_EQ(::chown(QFile::encodeName(data).constData(), user, group), 0);

  const QString others = open + QStringLiteral("/big.json");
  WriteFile(others, QByteArray("{\"a\": 1}\n"));
  ASSERT_EQ(::chmod(QFile::encodeName(others).constData(), 0666), 0);
  const QString own = locked + QStringLiteral("/notes.txt");
  WriteFile(own, QByteArray("old notes\n"));
  ASSERT_EQ(::chown(QFile::encodeName(own).constData(), user, group), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0644), 0);
  ASSERT_EQ(::chown(QFile::encodeName(locked).constData(), user, group), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
  const Look othersBefore = LookOf(others);
  const Look ownBefore = LookOf(own);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(3);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(data).constData(), 1);
    QString message;
    const bool first = StageAndPublish(others, QByteArray("{\"az\": 1}\n"), message);
    const bool second = StageAndPublish(own, QByteArray("new notes\n"), message);
    ::_exit(first && second ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(others), QByteArray("{\"az\": 1}\n"));
  EXPECT_TRUE(LookOf(others) == othersBefore) << "owner " << LookOf(others).owner << ", mode " << LookOf(others).mode;
  EXPECT_EQ(ReadFile(own), QByteArray("new notes\n"));
  EXPECT_TRUE(LookOf(own) == ownBefore);
  EXPECT_EQ(Entries(open), QStringList{QStringLiteral("big.json")});
  EXPECT_EQ(Entries(locked), QStringList{QStringLiteral("notes.txt")});
}

namespace {

// A save of newBytes over oldBytes (a file with a second name, so the bytes go into the file
// itself) killed once its record is made, before its first byte; the work folder it left.
QString KilledBeforeTheFirstByte(const QString& folder, const QByteArray& oldBytes, const QByteArray& newBytes) {
  const QString destination = folder + QStringLiteral("/doc.json");
  WriteFile(destination, oldBytes);
  if (::link(QFile::encodeName(destination).constData(), QFile::encodeName(folder + QStringLiteral("/second.json")).constData()) != 0)
    return {};
  if (SaveKilledAt(destination, newBytes, 2, {}) != kCrashed) return {};
  const QStringList left = WorkFolders(folder);
  return left.size() == 1 ? folder + QLatin1Char('/') + left.first() : QString();
}

// The first count new bytes written into the file, as the copy does before it is cut short.
void WriteNewBytes(const QString& destination, const QByteArray& newBytes, qint64 count) {
  QFile file(destination);
  if (!file.open(QIODevice::ReadWrite)) return;
  file.write(newBytes.left(count));
}

QByteArray RecordOf(const QString& work) {
  return ReadFile(work + QLatin1Char('/') + QLatin1String(Files::InPlaceWrite::kRecordName));
}

}  // namespace

// A record that does not vouch for itself (a line changed, or cut off) may name any file: the
// settling keeps it with the copy and says so, and writes nothing, however far the copy got.
TEST(InPlaceSettle, KeepsAndTellsARecordThatDoesNotVerify) {
  const QByteArray oldBytes = Pattern(2000, 'a');
  const QByteArray newBytes = Pattern(1836, 'A');
  struct Case {
    const char* name;
    std::function<QByteArray(const QByteArray&)> change;
  };
  const auto replaceLine = [](const QByteArray& record, const QByteArray& key, const std::function<QByteArray(QByteArray)>& edit) {
    QList<QByteArray> lines = record.split('\n');
    for (QByteArray& line : lines)
      if (line.startsWith(key + ' ')) line = key + ' ' + edit(line.mid(key.size() + 1));
    return lines.join('\n');
  };
  const Case cases[] = {
      {"a digit of the identity flipped",
       [&](const QByteArray& r) {
         return replaceLine(r, "identity", [](QByteArray v) {
           v[0] = v[0] == '9' ? '8' : char(v[0] + 1);
           return v;
         });
       }},
      {"a destination that names a missing file",
       [&](const QByteArray& r) {
         return replaceLine(r, "destination", [](const QByteArray&) { return QByteArray("/no/such/file.json").toHex(); });
       }},
      {"the checksum changed", [&](const QByteArray& r) {
         return replaceLine(r, "checksum", [](QByteArray v) {
           v[3] = v[3] == 'A' ? 'B' : 'A';
           return v;
         });
       }},
      {"its last line cut off", [](const QByteArray& r) { return r.left(r.lastIndexOf("checksum ")); }},
      // The first form carried no checksum, so nothing vouches for what it names.
      {"the first form, without a checksum",
       [](const QByteArray& r) {
         const QByteArray body = r.left(r.lastIndexOf("checksum "));
         return "norvalk in-place write 1" + body.mid(body.indexOf('\n'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = Scratch();
    const QString destination = folder + QStringLiteral("/doc.json");
    const QString work = KilledBeforeTheFirstByte(folder, oldBytes, newBytes);
    ASSERT_FALSE(work.isEmpty());
    WriteNewBytes(destination, newBytes, 1000);
    const QByteArray cut = ReadFile(destination);
    const QString recordPath = work + QLatin1Char('/') + QLatin1String(Files::InPlaceWrite::kRecordName);
    const QByteArray changed = c.change(RecordOf(work));
    ASSERT_NE(changed, RecordOf(work));
    WriteFile(recordPath, changed);

    const QStringList told = FolderItemExtension::SettleStaleSaveWorkFolders(folder);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains(work)) << told.first().toStdString();
    EXPECT_FALSE(told.first().contains(QStringLiteral("A save of “") + work)) << "the work folder is not the file";
    EXPECT_TRUE(ReadFile(destination) == cut);
    EXPECT_EQ(RecordOf(work), changed);
    EXPECT_TRUE(ReadFile(work + QStringLiteral("/output.json")) == newBytes) << "the complete copy stays";
  }
}

// A file is finished from the copy only while it is what a cut copy leaves: the new bytes, the
// MiB being written, the old bytes after it, and a size between the old one and the larger of
// old and new. Whatever another program made of it since stays as it is, and the user is told.
TEST(InPlaceSettle, FinishesOnlyWhatACutCopyLeaves) {
  constexpr qint64 MiB = 1 << 20;
  struct Case {
    const char* name;
    qint64 oldSize;
    qint64 newSize;
    qint64 cut;                                        // new bytes written before the cut
    std::function<void(QFile&)> change;                // by another program, after it
    bool finished;
  };
  const auto truncateAndWrite = [](const QByteArray& bytes) {
    return [bytes](QFile& file) {
      file.resize(0);
      file.seek(0);
      file.write(bytes);
    };
  };
  const Case cases[] = {
      {"cut, nothing changed since", 5000, 300, 100, {}, true},
      {"cut while growing, nothing changed since", 300, 5000, 1000, {}, true},
      {"cut past the first MiB, nothing changed since", 3 * MiB, 2 * MiB + 500, MiB + 10, {}, true},
      {"truncated and rewritten", 5000, 300, 100, truncateAndWrite("hello\n"), false},
      {"truncated to nothing", 5000, 300, 100, truncateAndWrite({}), false},
      {"rewritten in the span, past the old end", 300, 5000, 1000,
       [](QFile& file) {
         file.seek(500);
         file.write("X");
       },
       false},
      {"grown past the larger size", 5000, 300, 100,
       [](QFile& file) {
         file.seek(5000);
         file.write("more");
       },
       false},
      {"cut short past the first MiB by another program", 3 * MiB, 2 * MiB + 500, MiB + 10,
       [](QFile& file) { file.resize(MiB + MiB / 2); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray oldBytes = Pattern(c.oldSize, 'a');
    const QByteArray newBytes = Pattern(c.newSize, 'A');
    const QString folder = Scratch();
    const QString destination = folder + QStringLiteral("/doc.json");
    const QString work = KilledBeforeTheFirstByte(folder, oldBytes, newBytes);
    ASSERT_FALSE(work.isEmpty());
    WriteNewBytes(destination, newBytes, c.cut);
    if (c.change) {
      QFile file(destination);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      c.change(file);
    }
    const QByteArray before = ReadFile(destination);
    const QStringList told = FolderItemExtension::SettleStaleSaveWorkFolders(folder);
    ASSERT_EQ(told.size(), 1);
    if (c.finished) {
      EXPECT_TRUE(ReadFile(destination) == newBytes);
      EXPECT_EQ(WorkFolders(folder), QStringList());
    } else {
      EXPECT_TRUE(told.first().contains(work)) << told.first().toStdString();
      EXPECT_TRUE(ReadFile(destination) == before) << "their bytes are not overwritten";
      EXPECT_TRUE(ReadFile(work + QStringLiteral("/output.json")) == newBytes);
    }
  }
}

namespace {

// Users and a group the system need not know: the kernel checks their rights by number alone.
constexpr uid_t kSaver = 61001;     // a member of the group, whose save is cut short
constexpr uid_t kOwner = 61002;     // the file's owner, a member too
constexpr uid_t kStranger = 61003;  // in no group of the file's
constexpr uid_t kMember = 61004;    // another member
constexpr gid_t kShare = 61000;

// Turns this (child) process into user, with a primary group of the same number, the shared
// group where member, and a HOME of its own under base.
void Become(uid_t user, bool member, const QString& base) {
  const QString home = base + QStringLiteral("/home-") + QString::number(user);
  QDir().mkpath(home);
  if (::chown(QFile::encodeName(home).constData(), user, user) != 0) ::_exit(3);
  const gid_t groups[] = {kShare};
  if (::setgroups(member ? 1 : 0, groups) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(3);
  ::setenv("HOME", QFile::encodeName(home).constData(), 1);
  ::setenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")).constData(), 1);
}

// What act said, run in a child process as user (root: as root), so what one run was told
// stays its own.
QStringList AsUser(uid_t user, bool member, const QString& base, const std::function<QStringList()>& act) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {QStringLiteral("<no pipe>")};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    if (user != 0) Become(user, member, base);
    const QByteArray told = act().join(QChar(0)).toUtf8();
    ::_exit(PosixFile::WriteAll(pipe[1], told.constData(), told.size()) ? 0 : 1);
  }
  ::close(pipe[1]);
  QByteArray told;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) told.append(buffer, got);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {QStringLiteral("<the child failed>")};
  return told.isEmpty() ? QStringList() : QString::fromUtf8(told).split(QChar(0));
}

// What an open of file was told, as user: what its folder and its identity lead to.
QStringList OpenedAs(uid_t user, bool member, const QString& base, const QString& file) {
  return AsUser(user, member, base, [&] {
    QStringList told;
    FolderItemExtension::SetMessagePresenter([&](const QString& message) { told.append(message); });
    FolderItemExtension::SettleSaveLeftovers(file);
    return told;
  });
}

// Whether user may open path for reading.
bool ReadableAs(uid_t user, bool member, const QString& base, const QString& path) {
  return AsUser(user, member, base, [&] {
           const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
           if (fd >= 0) ::close(fd);
           return fd >= 0 ? QStringList{QStringLiteral("read")} : QStringList();
         }) == QStringList{QStringLiteral("read")};
}

// A folder in the system's shared /tmp that the test users reach, removed at the end.
struct SharedScratch {
  QString path;
  SharedScratch() {
    QByteArray pattern("/tmp/norvalk-users-XXXXXX");
    if (::mkdtemp(pattern.data()) && ::chmod(pattern.constData(), 0755) == 0) path = QFile::decodeName(pattern);
  }
  ~SharedScratch() {
    if (path.isEmpty()) return;
    for (const QString& name : Entries(path)) ::chmod(QFile::encodeName(path + QLatin1Char('/') + name).constData(), 0755);
    QDir(path).removeRecursively();
  }
};

QString RecordIn(const QString& folder) {
  for (const QString& work : WorkFolders(folder)) {
    const QString record = folder + QLatin1Char('/') + work + QLatin1Char('/') + QLatin1String(Files::InPlaceWrite::kRecordName);
    if (QFileInfo::exists(record)) return record;
  }
  return {};
}

}  // namespace

// A member of a file's group whose save of it is cut short leaves it to whoever opens the file
// next. The copy and the record stay private to the saver, however many may read the file: root
// and the saver, each with a HOME of their own, find the work folder beside the file (or, for a
// read-only folder, in the saver's set-aside folder), finish the file from the copy and say whose
// save it was; once the file changed since, it is left as it is and the message says where the
// copy is, which stays. The owner and another member are told from the saver's lead, which holds
// no content, who can finish it; the file and the copy stay as they are.
TEST(InPlaceAcrossUsers, ACutSaveOfASharedFileIsFinishedOrToldByWhoeverOpensItNext) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  SharedScratch scratch;
  ASSERT_FALSE(scratch.path.isEmpty());
  const QByteArray oldBytes = Pattern(3 << 20, 'a');
  const QByteArray newBytes = Pattern((5 << 19) + 3, 'A');
  enum class Then { Finished, KeptAndTold, Told };
  struct Case {
    const char* name;
    uid_t opener;
    bool readOnlyFolder;
    bool changedSince;
    Then then;
  };
  const Case cases[] = {
      {"the owner", kOwner, false, false, Then::Told},
      {"another member", kMember, false, false, Then::Told},
      {"root", 0, false, false, Then::Finished},
      {"the saver", kSaver, false, false, Then::Finished},
      {"the owner, read-only folder", kOwner, true, false, Then::Told},
      {"root, read-only folder", 0, true, false, Then::Finished},
      {"the saver, read-only folder", kSaver, true, false, Then::Finished},
      {"root, file changed since", 0, false, true, Then::KeptAndTold},
      {"the owner, file changed since", kOwner, false, true, Then::Told},
      // Its copy stays in the saver's set-aside folder, where the saver's next start tells of it.
      {"the saver, read-only folder, file changed since", kSaver, true, true, Then::KeptAndTold},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = scratch.path + QStringLiteral("/d") + QString::number(index++);
    const QString file = folder + QStringLiteral("/f.json");
    ASSERT_TRUE(QDir().mkdir(folder));
    WriteFile(file, oldBytes);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOwner, kShare), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kOwner, kShare), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.readOnlyFolder ? 0555 : 0775), 0);
    const Look look = LookOf(file);

    // Killed with the first MiB of the new bytes in the file.
    ASSERT_EQ(SaveKilledAt(file, newBytes, 3, [&] { Become(kSaver, true, scratch.path); }), kCrashed);
    const QString aside = qEnvironmentVariable("NORVALK_SET_ASIDE_ROOT") + QStringLiteral("/norvalk-set-aside-") +
                          QString::number(kSaver);
    const QString record = RecordIn(c.readOnlyFolder ? aside : folder);
    ASSERT_FALSE(record.isEmpty());
    const QString work = FolderItemExtension::Parent(record);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(record).constData(), &st), 0);
    EXPECT_EQ(st.st_gid, kShare) << "the record takes the file's group";
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "and is the saver's alone";
    for (const QString& item : {work, work + QStringLiteral("/output.json")}) {
      ASSERT_EQ(::stat(QFile::encodeName(item).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0077, 0u) << item.toStdString();
    }
    if (c.changedSince) {
      QFile outside(file);
      ASSERT_TRUE(outside.open(QIODevice::ReadWrite));
      outside.seek(oldBytes.size() - 10);
      outside.write("changed");
    }
    const QByteArray cut = ReadFile(file);
    ASSERT_TRUE(cut != oldBytes && cut != newBytes);
    const QString lead = aside + QLatin1Char('/') + FolderItemExtension::OtherNamesEntry(look.identity);
    ASSERT_TRUE(QFileInfo::exists(lead));
    EXPECT_FALSE(ReadableAs(kMember, true, scratch.path, lead)) << "the lead is the saver's alone";

    const QStringList told = OpenedAs(c.opener, true, scratch.path, file);
    ASSERT_EQ(told.size(), 1) << told.join(QStringLiteral(" | ")).toStdString();
    if (c.opener != kSaver) {
      EXPECT_TRUE(told.first().contains(QStringLiteral("by another user (61001)"))) << told.first().toStdString();
    }
    switch (c.then) {
      case Then::Finished:
        EXPECT_TRUE(ReadFile(file) == newBytes);
        EXPECT_FALSE(QFileInfo::exists(work)) << Entries(work).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(WorkFolders(folder), QStringList());
        EXPECT_FALSE(QFileInfo::exists(lead)) << "the lead goes too";
        break;
      case Then::KeptAndTold:
      case Then::Told:
        EXPECT_TRUE(ReadFile(file) == cut);
        if (c.then == Then::KeptAndTold) {
          EXPECT_TRUE(told.first().contains(work)) << told.first().toStdString();
        } else {
          EXPECT_FALSE(told.first().contains(work)) << "where the copy lies is the saver's own";
          EXPECT_TRUE(told.first().contains(QStringLiteral("61001 (or an administrator) can open the file")))
              << told.first().toStdString();
        }
        EXPECT_TRUE(QFileInfo::exists(record)) << "the record and copy stay while the file is neither version";
        EXPECT_TRUE(ReadFile(work + QStringLiteral("/output.json")) == newBytes);
        if (c.then == Then::Told && !c.changedSince) {
          // Whom they were told of finishes it.
          EXPECT_EQ(OpenedAs(kSaver, true, scratch.path, file).size(), 1);
          EXPECT_TRUE(ReadFile(file) == newBytes);
        }
        break;
    }
    EXPECT_TRUE(LookOf(file) == look);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
  }
}

namespace {

QByteArray UpperSha256(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper();
}

// A record as a save writes it, with a checksum that verifies, of newBytes for the file at
// destination that holds oldBytes: what anyone can write who knows the file's identity.
QByteArray RecordFor(const QString& destination, const QByteArray& oldBytes, const QByteArray& newBytes) {
  QList<QByteArray> chunks;
  for (qsizetype at = 0; at < oldBytes.size(); at += 1 << 20) chunks.append(UpperSha256(oldBytes.mid(at, 1 << 20)));
  QByteArray text = "norvalk in-place write 2\n";
  text += "destination " + QFile::encodeName(destination).toHex() + '\n';
  text += "identity " + PosixFile::StatusOf(destination, false).Identity.toLatin1() + '\n';
  text += "size " + QByteArray::number(newBytes.size()) + '\n';
  text += "sha256 " + UpperSha256(newBytes) + '\n';
  text += "staging " + QByteArray("output.json").toHex() + '\n';
  text += "old-size " + QByteArray::number(oldBytes.size()) + '\n';
  text += "old-chunks " + chunks.join(',') + '\n';
  return text + "checksum " + UpperSha256(text) + '\n';
}

void Own(const QString& path, uid_t user, gid_t group, mode_t mode) {
  ::lchown(QFile::encodeName(path).constData(), user, group);
  if (!QFileInfo(path).isSymLink()) ::chmod(QFile::encodeName(path).constData(), mode);
}

void Link(const QString& from, const QString& to) { ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()); }

// A lead of user's in that user's set-aside folder from file's identity to work.
// The lead takes the shared group, as a member's lead does.
void PlantLead(const QString& aside, const QString& file, const QString& work, uid_t user) {
  const QString lead = aside + QLatin1Char('/') + FolderItemExtension::OtherNamesEntry(PosixFile::StatusOf(file, true).Identity);
  WriteFile(lead, QFile::encodeName(work));
  Own(lead, user, kShare, 0600);
}

}  // namespace

// Nothing another user plants is trusted: whatever a planter (61003, a member of the shared
// group) makes of records, copies, work folders and leads, with hard links of other files, in its
// own set-aside folder or beside the file, the file keeps its bytes, and no one who opens it, its
// owner or root, is shown a word, but for what the planter may write itself: its own file, a copy
// root cannot vouch for. The last set-up shows the same planting counts where the planter may
// write the file.
TEST(InPlaceAcrossUsers, NothingAnotherUserPlantsIsTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  SharedScratch scratch;
  ASSERT_FALSE(scratch.path.isEmpty());
  const QString root = qEnvironmentVariable("NORVALK_SET_ASIDE_ROOT");
  const QByteArray oldBytes = Pattern(5000, 'a');
  const QByteArray planted = Pattern(7000, 'M');
  const QString planterAside = root + QStringLiteral("/norvalk-set-aside-") + QString::number(kStranger);
  // What a set-up made: the file that must keep its bytes and the one that is opened.
  struct Made {
    QString target;
    QString opened;
  };
  // Each set-up in a folder of its own: the target, 0644 its owner's, in a folder only its owner
  // may write, and a folder everyone may write.
  using SetUp = std::function<Made(const QString& base)>;
  auto target = [&](const QString& base, uid_t owner, gid_t group, mode_t mode) {
    const QString file = base + QStringLiteral("/own/notes.txt");
    QDir().mkpath(base + QStringLiteral("/own"));
    Own(base + QStringLiteral("/own"), owner, owner, 0755);
    WriteFile(file, oldBytes);
    Own(file, owner, group, mode);
    QDir().mkpath(base + QStringLiteral("/shared"));
    Own(base + QStringLiteral("/shared"), 0, 0, 01777);
    return file;
  };
  // The planter's work folder in its set-aside folder, or where given; mode as given.
  auto workFolder = [&](const QString& in, mode_t mode) {
    QDir().mkpath(planterAside);
    Own(planterAside, kStranger, kStranger, 0755);
    const QString work = in + QStringLiteral("/.norvalk-save-999999-planted");
    QDir().mkpath(work);
    Own(work, kStranger, kStranger, mode);
    return work;
  };
  // A record and copy of the planter's own, one name each, private, for file.
  auto ownRecord = [&](const QString& work, const QString& file, gid_t group) {
    WriteFile(work + QStringLiteral("/in-place-write"), RecordFor(file, oldBytes, planted));
    WriteFile(work + QStringLiteral("/output.json"), planted);
    Own(work + QStringLiteral("/in-place-write"), kStranger, group, 0600);
    Own(work + QStringLiteral("/output.json"), kStranger, group, 0600);
  };
  // Another user's two group-writable files in the shared folder, linked in as record and copy
  // and written by the planter.
  auto linkedRecord = [&](const QString& base, const QString& work, const QString& file, uid_t owner, mode_t mode) {
    const QString record = base + QStringLiteral("/shared/r.txt");
    const QString copy = base + QStringLiteral("/shared/c.txt");
    WriteFile(record, RecordFor(file, oldBytes, planted));
    WriteFile(copy, planted);
    Own(record, owner, kShare, mode);
    Own(copy, owner, kShare, mode);
    Link(record, work + QStringLiteral("/in-place-write"));
    Link(copy, work + QStringLiteral("/output.json"));
  };
  enum class Root { SaysNothing, Tells, Finishes };
  struct Case {
    const char* name;
    SetUp setUp;
    QList<uid_t> openers;
    int ownerTold;  // what the owner of the file is told
    Root root;
  };
  const Case cases[] = {
      {"another user's files hard-linked as record and copy, the work folder open to all",
       [&](const QString& base) {
         const QString file = target(base, kOwner, kOwner, 0644);
         const QString work = workFolder(planterAside, 0777);
         linkedRecord(base, work, file, kOwner, 0664);
         PlantLead(planterAside, file, work, kStranger);
         return Made{file, file};
       },
       {kOwner, 0}, 0, Root::SaysNothing},
      {"the same in a private work folder, led to from a hard-linked file of the planter's own",
       [&](const QString& base) {
         const QString file = target(base, kOwner, kOwner, 0644);
         const QString work = workFolder(planterAside, 0700);
         linkedRecord(base, work, file, kOwner, 0664);
         const QString mine = base + QStringLiteral("/shared/mine.txt");
         WriteFile(mine, "mine");
         Own(mine, kStranger, kStranger, 0644);
         Link(mine, base + QStringLiteral("/shared/mine-too.txt"));
         PlantLead(planterAside, mine, work, kStranger);
         return Made{file, mine};
       },
       // The planter may write its own file: a save of it may have been cut short.
       {kOwner, 0}, 1, Root::SaysNothing},
      {"root's 0666 files as record and copy, for a file only root may write",
       [&](const QString& base) {
         const QString file = target(base, 0, 0, 0644);
         const QString work = workFolder(planterAside, 0700);
         linkedRecord(base, work, file, 0, 0666);
         PlantLead(planterAside, file, work, kStranger);
         return Made{file, file};
       },
       {0}, 0, Root::SaysNothing},
      {"a record of the planter's own for a file it may not write",
       [&](const QString& base) {
         const QString file = target(base, kOwner, kOwner, 0644);
         const QString work = workFolder(planterAside, 0700);
         ownRecord(work, file, kShare);
         PlantLead(planterAside, file, work, kStranger);
         return Made{file, file};
       },
       {kOwner, 0}, 0, Root::SaysNothing},
      {"a record beside a group file whose ACL lets the planter, a member, only read",
       [&](const QString& base) {
         const QString file = target(base, kOwner, kShare, 0664);
         Own(base + QStringLiteral("/own"), kOwner, kOwner, 01777);
         QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:%1:r").arg(kStranger), file});
         const QString work = workFolder(base + QStringLiteral("/own"), 0700);
         ownRecord(work, file, kShare);
         PlantLead(planterAside, file, work, kStranger);
         return Made{file, file};
       },
       {kOwner, 0}, 0, Root::SaysNothing},
      {"a record of the planter's own and a symbolic link as its copy",
       [&](const QString& base) {
         const QString file = target(base, kOwner, kShare, 0664);
         const QString work = workFolder(planterAside, 0700);
         ownRecord(work, file, kShare);
         QFile::remove(work + QStringLiteral("/output.json"));
         WriteFile(base + QStringLiteral("/shared/c.txt"), planted);
         Own(base + QStringLiteral("/shared/c.txt"), kOwner, kShare, 0664);
         QFile::link(base + QStringLiteral("/shared/c.txt"), work + QStringLiteral("/output.json"));
         Own(work + QStringLiteral("/output.json"), kStranger, kStranger, 0);
         PlantLead(planterAside, file, work, kStranger);
         return Made{file, file};
       },
       // The planter may write the file: root is told the copy does not verify.
       {0}, 0, Root::Tells},
      {"three records that do not verify, and a lead for no file",
       [&](const QString& base) {
         const QString file = target(base, kOwner, kOwner, 0644);
         for (const char* name : {"a", "b", "c"}) {
           const QString work = workFolder(planterAside, 0700) + QLatin1String(name);
           QDir().mkpath(work);
           Own(work, kStranger, kStranger, 0700);
           WriteFile(work + QStringLiteral("/in-place-write"), QByteArray("garbage ") + name);
           Own(work + QStringLiteral("/in-place-write"), kStranger, kStranger, 0600);
         }
         WriteFile(planterAside + QStringLiteral("/in-place-of-1-2"), "/nowhere/.norvalk-save-1-x");
         Own(planterAside + QStringLiteral("/in-place-of-1-2"), kStranger, kStranger, 0600);
         return Made{file, file};
       },
       {kOwner, 0}, 0, Root::SaysNothing},
      // The same records, where the planter may write the file: they count.
      {"a record of the planter's own for a group file it may write",
       [&](const QString& base) {
         const QString file = target(base, kOwner, kShare, 0664);
         const QString work = workFolder(planterAside, 0700);
         ownRecord(work, file, kShare);
         PlantLead(planterAside, file, work, kStranger);
         return Made{file, file};
       },
       {kOwner, 0}, 1, Root::Finishes},
  };
  int index = 0;
  for (const Case& c : cases) {
    for (const uid_t opener : c.openers) {
      SCOPED_TRACE(std::string(c.name) + ", opened by " + std::to_string(opener));
      const QString base = scratch.path + QStringLiteral("/p") + QString::number(index++);
      QDir(planterAside).removeRecursively();
      const Made made = c.setUp(base);
      const Look look = LookOf(made.target);
      const QStringList told = OpenedAs(opener, true, scratch.path, made.opened);
      const int expected = opener != 0 ? c.ownerTold : c.root == Root::SaysNothing ? 0 : 1;
      EXPECT_EQ(told.size(), expected) << told.join(QStringLiteral(" | ")).toStdString();
      for (const QString& message : told)
        EXPECT_TRUE(message.contains(QStringLiteral("by another user (61003)"))) << message.toStdString();
      const bool finished = opener == 0 && c.root == Root::Finishes;
      EXPECT_TRUE(ReadFile(made.target) == (finished ? planted : oldBytes)) << "the file keeps its bytes";
      EXPECT_TRUE(LookOf(made.target) == look);
    }
  }
  QDir(planterAside).removeRecursively();
}

// Whom the file's ACL names, to read or to write, is told of a cut save of it, with the saver's
// name, from the saver's lead; the copy, the record and the lead are the saver's alone, so the
// file stays as it is for the saver or root to finish, and the named user cannot read a byte of
// the copy.
TEST(InPlaceAcrossUsers, AUserTheFilesAclNamesIsToldOfACutSaveOfIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty()) FAIL() << "setfacl is missing";
  SharedScratch scratch;
  ASSERT_FALSE(scratch.path.isEmpty());
  const QByteArray oldBytes = Pattern(3 << 20, 'a');
  const QByteArray newBytes = Pattern((5 << 19) + 3, 'A');
  for (const bool writes : {true, false}) {
    SCOPED_TRACE(writes ? "the ACL lets the stranger write" : "the ACL lets the stranger read");
    const QString folder = scratch.path + (writes ? QStringLiteral("/writes") : QStringLiteral("/reads"));
    const QString file = folder + QStringLiteral("/f.json");
    ASSERT_TRUE(QDir().mkdir(folder));
    WriteFile(file, oldBytes);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOwner, kShare), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0660), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kOwner, kShare), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
    const QString entry = QStringLiteral("u:%1:%2").arg(kStranger).arg(writes ? QStringLiteral("rw") : QStringLiteral("r"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), entry, file}), 0);

    ASSERT_EQ(SaveKilledAt(file, newBytes, 3, [&] { Become(kSaver, true, scratch.path); }), kCrashed);
    const QString record = RecordIn(folder);
    ASSERT_FALSE(record.isEmpty());
    const QString work = FolderItemExtension::Parent(record);
    const QByteArray cut = ReadFile(file);
    ASSERT_TRUE(cut != oldBytes && cut != newBytes);

    const QStringList told = OpenedAs(kStranger, false, scratch.path, file);
    ASSERT_EQ(told.size(), 1) << "the stranger is not shown the cut file without a word";
    EXPECT_TRUE(told.first().contains(QStringLiteral("by another user (61001)"))) << told.first().toStdString();
    EXPECT_TRUE(ReadFile(file) == cut);
    EXPECT_TRUE(QFileInfo::exists(record));
    EXPECT_TRUE(ReadFile(work + QStringLiteral("/output.json")) == newBytes);
    for (const QString& item : {work + QStringLiteral("/output.json"), record})
      EXPECT_FALSE(ReadableAs(kStranger, false, scratch.path, item)) << item.toStdString();
  }
}

// A copy kept for a write into a file itself is the saver's alone, during the save and after a
// kill, whoever may read the file: no one else may read the copy, the record or the lead, nor
// list the set-aside folder, where the path of a private folder would show.
TEST(InPlaceAcrossUsers, KeptCopiesArePrivateToTheSaver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty()) FAIL() << "setfacl is missing";
  SharedScratch scratch;
  ASSERT_FALSE(scratch.path.isEmpty());
  const QByteArray oldBytes = Pattern(2 << 20, 'a');
  const QByteArray newBytes = Pattern((3 << 19) + 5, 'A');
  const QString aside = qEnvironmentVariable("NORVALK_SET_ASIDE_ROOT") + QStringLiteral("/norvalk-set-aside-") +
                        QString::number(kOwner);
  struct Case {
    const char* name;
    bool readOnlyFolder;  // else a second name, and a user the ACL denies
  };
  for (const Case& c : {Case{"a 0644 file in a read-only folder inside a private folder", true},
                        Case{"a 0644 file with a second name that the ACL keeps from one user", false}}) {
    SCOPED_TRACE(c.name);
    const QString base = scratch.path + (c.readOnlyFolder ? QStringLiteral("/private") : QStringLiteral("/denied"));
    const QString folder = base + QStringLiteral("/docs");
    const QString file = folder + QStringLiteral("/f.json");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteFile(file, oldBytes);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    for (const QString& item : {base, folder}) ASSERT_EQ(::chown(QFile::encodeName(item).constData(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(base).constData(), c.readOnlyFolder ? 0700 : 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.readOnlyFolder ? 0555 : 0755), 0);
    if (!c.readOnlyFolder) {
      ASSERT_EQ(QProcess::execute(QStringLiteral("setfacl"), {QStringLiteral("-m"), QStringLiteral("u:%1:-").arg(kStranger), file}), 0);
      ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(base + QStringLiteral("/other.json")).constData()), 0);
    }

    ASSERT_EQ(SaveKilledAt(file, newBytes, 3, [&] { Become(kOwner, false, scratch.path); }), kCrashed);
    const QString record = RecordIn(c.readOnlyFolder ? aside : folder);
    ASSERT_FALSE(record.isEmpty());
    const QString work = FolderItemExtension::Parent(record);
    const QString lead = aside + QLatin1Char('/') + FolderItemExtension::OtherNamesEntry(LookOf(file).identity);
    for (const QString& item : {work + QStringLiteral("/output.json"), record, lead}) {
      ASSERT_TRUE(QFileInfo::exists(item)) << item.toStdString();
      EXPECT_FALSE(ReadableAs(kStranger, true, scratch.path, item)) << item.toStdString();
      EXPECT_FALSE(ReadableAs(kMember, true, scratch.path, item)) << item.toStdString();
      struct stat st {};
      ASSERT_EQ(::stat(QFile::encodeName(item).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u) << item.toStdString();
    }
    const QStringList listed = AsUser(kStranger, true, scratch.path, [&] {
      DIR* dir = ::opendir(QFile::encodeName(aside).constData());
      if (dir) ::closedir(dir);
      return dir ? QStringList{QStringLiteral("listed")} : QStringList();
    });
    EXPECT_EQ(listed, QStringList()) << "the set-aside folder shows no one else what it holds";
    EXPECT_EQ(OpenedAs(kOwner, false, scratch.path, file).size(), 1);
    EXPECT_TRUE(ReadFile(file) == newBytes);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
  }
}

// A cut save is told to the next opener who may write the file, however the saver's set-up
// differs: a umask that keeps others out of new folders, a saver outside the file's group. Where
// another user holds the saver's set-aside folder, the write into the file is refused before it
// starts, and the message says who holds it.
TEST(InPlaceAcrossUsers, ACutSaveIsToldToTheNextOpenerWhoMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  SharedScratch scratch;
  ASSERT_FALSE(scratch.path.isEmpty());
  const QString root = qEnvironmentVariable("NORVALK_SET_ASIDE_ROOT");
  const QByteArray oldBytes = Pattern(2 << 20, 'a');
  const QByteArray newBytes = Pattern((3 << 19) + 5, 'A');
  enum class Place { SecondName, ReadOnlyFolder };
  struct Case {
    const char* name;
    uid_t saver;
    bool saverMember;
    mode_t fileMode;
    Place place;
    bool umask077;
    bool squatted;  // another user made the saver's set-aside folder first
  };
  const Case cases[] = {
      {"umask 077, read-only folder", kSaver, true, 0664, Place::ReadOnlyFolder, true, false},
      {"umask 077, a second name", kSaver, true, 0664, Place::SecondName, true, false},
      {"the owner outside the file's group", kOwner, false, 0660, Place::SecondName, false, false},
      {"a squatted set-aside folder, a second name", kSaver, true, 0664, Place::SecondName, false, true},
      {"a squatted set-aside folder, read-only folder", kSaver, true, 0664, Place::ReadOnlyFolder, false, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString aside = root + QStringLiteral("/norvalk-set-aside-") + QString::number(c.saver);
    QDir(aside).removeRecursively();
    if (c.squatted) {
      ASSERT_TRUE(QDir().mkdir(aside));
      ASSERT_EQ(::chown(QFile::encodeName(aside).constData(), kStranger, kStranger), 0);
    }
    const QString folder = scratch.path + QStringLiteral("/c") + QString::number(index++);
    const QString file = folder + QStringLiteral("/f.json");
    ASSERT_TRUE(QDir().mkdir(folder));
    WriteFile(file, oldBytes);
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOwner, kShare), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.fileMode), 0);
    if (c.place == Place::SecondName) {
      ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(folder + QStringLiteral("/g.json")).constData()), 0);
    }
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kOwner, kShare), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.place == Place::ReadOnlyFolder ? 0555 : 0775), 0);
    const auto asSaver = [&] {
      Become(c.saver, c.saverMember, scratch.path);
      if (c.umask077) ::umask(077);
    };

    if (c.squatted) {
      const QStringList said = AsUser(0, false, scratch.path, [&] {
        asSaver();
        QString message;
        try {
          if (StageAndPublish(file, newBytes, message)) message = QStringLiteral("saved");
        } catch (const std::exception& error) {
          // A save refused before its work folder is made.
          message = RuntimeException::MessageOf(error);
        }
        return QStringList{message};
      });
      ASSERT_EQ(said.size(), 1);
      EXPECT_TRUE(said.first().contains(QStringLiteral("belongs to another user (61003)"))) << said.first().toStdString();
      EXPECT_TRUE(said.first().contains(aside)) << said.first().toStdString();
      EXPECT_TRUE(ReadFile(file) == oldBytes);
      EXPECT_EQ(WorkFolders(folder), QStringList());
    } else {
      ASSERT_EQ(SaveKilledAt(file, newBytes, 3, asSaver), kCrashed);
      const QByteArray cut = ReadFile(file);
      ASSERT_TRUE(cut != oldBytes && cut != newBytes);
      const QStringList told = OpenedAs(kMember, true, scratch.path, file);
      ASSERT_EQ(told.size(), 1) << "a member who may write the file is not shown it mixed without a word";
      EXPECT_TRUE(told.first().contains(QStringLiteral("by another user (") + QString::number(c.saver) + QLatin1Char(')')))
          << told.first().toStdString();
      EXPECT_TRUE(ReadFile(file) == cut);
      EXPECT_EQ(OpenedAs(c.saver, c.saverMember, scratch.path, file).size(), 1);
      EXPECT_TRUE(ReadFile(file) == newBytes);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QDir(aside).removeRecursively();
  }
}

// A save is refused as read-only where neither the bits nor the ACL let the user write: a named
// entry that grants writing counts as the group's bits do.
TEST(InPlaceAcrossUsers, AUserANamedAclEntryLetsWriteIsNotToldTheFileIsReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  if (QStandardPaths::findExecutable(QStringLiteral("setfacl")).isEmpty()) FAIL() << "setfacl is missing";
  SharedScratch scratch;
  ASSERT_FALSE(scratch.path.isEmpty());
  struct Case {
    const char* name;
    const char* entry;  // for the stranger; none: the bits alone
    bool member;
    bool refused;
  };
  const Case cases[] = {
      {"a named entry that grants writing", "rw", false, false},
      {"a named entry that grants reading", "r", false, true},
      {"a named entry that denies a member", "r", true, true},
      {"a member, by the group's bits", nullptr, true, false},
      {"a stranger, by the bits", nullptr, false, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = scratch.path + QStringLiteral("/r") + QString::number(index++) + QStringLiteral(".json");
    WriteFile(file, "{}");
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOwner, kShare), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
    if (c.entry) {
      ASSERT_EQ(QProcess::execute(QStringLiteral("setfacl"),
                                  {QStringLiteral("-m"), QStringLiteral("u:%1:%2").arg(kStranger).arg(QLatin1String(c.entry)), file}),
                0);
    }
    const QStringList said =
        AsUser(kStranger, c.member, scratch.path, [&] { return QStringList{FolderItemExtension::SaveRefusal(file)}; });
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said.first().startsWith(QStringLiteral("The file is read-only.")), c.refused) << said.first().toStdString();
  }
}

// A file with a second name in another folder is found by either name: a save by one name cut
// short is finished by the open of the other, whose folder holds no work folder, and a save that
// ends leaves nothing behind for the other name to find.
TEST(InPlaceSettle, AnOpenByANameInAnotherFolderFindsTheCutWrite) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/other-names");
  const QString saved = base + QStringLiteral("/a");
  const QString other = base + QStringLiteral("/b");
  ASSERT_TRUE(QDir().mkpath(saved) && QDir().mkpath(other));
  const QString file = saved + QStringLiteral("/doc.json");
  const QString name = other + QStringLiteral("/doc.json");
  const QByteArray oldBytes = Pattern(3 << 20, 'a');
  const QByteArray newBytes = Pattern((5 << 19) + 3, 'A');
  WriteFile(file, oldBytes);
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(name).constData()), 0);
  const QString aside = qEnvironmentVariable("NORVALK_SET_ASIDE_ROOT") + QStringLiteral("/norvalk-set-aside-") +
                        QString::number(::geteuid());
  const QString lead =
      aside + QLatin1Char('/') + FolderItemExtension::OtherNamesEntry(PosixFile::StatusOf(file, true).Identity);
  auto leads = [&] { return QFileInfo(lead).exists() || QFileInfo(lead).isSymLink(); };
  QStringList told;
  FolderItemExtension::SetMessagePresenter([&](const QString& message) { told.append(message); });

  ASSERT_EQ(SaveKilledAt(file, newBytes, 3, {}), kCrashed);
  ASSERT_TRUE(ReadFile(name) != oldBytes && ReadFile(name) != newBytes);
  FolderItemExtension::SettleSaveLeftovers(name);
  ASSERT_EQ(told.size(), 1) << "the open of the other name is not shown the cut file without a word";
  EXPECT_TRUE(told.first().contains(QStringLiteral("was cut short. It has been finished"))) << told.first().toStdString();
  EXPECT_TRUE(ReadFile(name) == newBytes);
  EXPECT_EQ(WorkFolders(saved), QStringList());
  EXPECT_FALSE(leads());

  told.clear();
  ASSERT_EQ(SaveKilledAt(file, oldBytes, 0, {}), kPublished);
  EXPECT_TRUE(ReadFile(name) == oldBytes);
  EXPECT_FALSE(leads()) << "a save that ends takes its lead with it";
  FolderItemExtension::SettleSaveLeftovers(name);
  EXPECT_EQ(told, QStringList());
  FolderItemExtension::SetMessagePresenter({});
}

// The launch sweep settles on a thread of its own, so finishing a large copy holds no window;
// what it says arrives on the main thread once it is done.
TEST(InPlaceSettle, TheLaunchSweepRunsBesideTheWindows) {
  const QString folder = Scratch();
  const QString file = folder + QStringLiteral("/doc.json");
  const QByteArray oldBytes = Pattern(3 << 20, 'a');
  const QByteArray newBytes = Pattern((5 << 19) + 3, 'A');
  WriteFile(file, oldBytes);
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(folder + QStringLiteral("/second.json")).constData()), 0);
  ASSERT_EQ(SaveKilledAt(file, newBytes, 3, {}), kCrashed);

  QMutex lock;
  QList<QThread*> listedOn;
  SaveTestSeam::Set([&](const QString& step) {
    if (step != QLatin1String("work-folders.listed")) return;
    QMutexLocker locker(&lock);
    listedOn.append(QThread::currentThread());
  });
  QStringList shown;
  QThread* shownOn = nullptr;
  FolderItemExtension::SettleSaveLeftoversAside({folder}, [&](const QStringList& messages) {
    shown = messages;
    shownOn = QThread::currentThread();
  });
  QElapsedTimer waited;
  waited.start();
  while (!shownOn && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  SaveTestSeam::Set({});

  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.first().contains(QStringLiteral("It has been finished"))) << shown.first().toStdString();
  EXPECT_EQ(shownOn, QThread::currentThread()) << "told on the main thread";
  ASSERT_FALSE(listedOn.isEmpty());
  for (QThread* thread : listedOn) EXPECT_NE(thread, QThread::currentThread()) << "settled beside it";
  EXPECT_TRUE(ReadFile(file) == newBytes);
}


// An open's settling runs beside the windows too: while a write is being finished from its kept
// copy the main thread goes on, and the open goes on, in its turn, once the file holds the saved
// version; with nothing left for the file it goes on at once.
TEST(InPlaceSettle, AnOpenGoesOnOnceItsSettlingIsDoneAndTheMainThreadDoesNotWait) {
  const QString folder = Scratch();
  const QString file = folder + QStringLiteral("/doc.json");
  const QString untouched = Scratch() + QStringLiteral("/clean.json");
  WriteFile(untouched, "{}");
  bool ranAtOnce = false;
  FolderItemExtension::SettleSaveLeftoversThen(untouched, [&] { ranAtOnce = true; });
  EXPECT_TRUE(ranAtOnce) << "nothing to settle: no wait";

  const QByteArray oldBytes = Pattern(3 << 20, 'a');
  const QByteArray newBytes = Pattern((5 << 19) + 3, 'A');
  WriteFile(file, oldBytes);
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(folder + QStringLiteral("/second.json")).constData()), 0);
  ASSERT_EQ(SaveKilledAt(file, newBytes, 3, {}), kCrashed);

  QSemaphore release;
  QSemaphore held;
  SaveTestSeam::Set([&](const QString& step) {
    if (step != QLatin1String("work-folders.listed") || QThread::currentThread() == qApp->thread()) return;
    held.release();
    release.tryAcquire(1, 10000);
  });
  QStringList told;
  QThread* toldOn = nullptr;
  FolderItemExtension::SetMessagePresenter([&](const QString& message) {
    told.append(message);
    toldOn = QThread::currentThread();
  });
  QStringList order;
  QByteArray readAtOpen;
  QThread* openedOn = nullptr;
  FolderItemExtension::SettleSaveLeftoversThen(file, [&] {
    order.append(QStringLiteral("first"));
    readAtOpen = ReadFile(file);
    openedOn = QThread::currentThread();
  });
  // A second open behind it, with nothing of its own to settle, keeps its turn.
  FolderItemExtension::SettleSaveLeftoversThen(untouched, [&] { order.append(QStringLiteral("second")); });
  EXPECT_TRUE(order.isEmpty()) << "neither open reads while the settling runs";

  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  QElapsedTimer waited;
  waited.start();
  while (!(timerRan && held.available() > 0) && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(timerRan) << "the main thread answers while the settling is held";
  EXPECT_TRUE(order.isEmpty());
  release.release(16);
  waited.restart();
  while (order.size() < 2 && waited.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  SaveTestSeam::Set({});
  FolderItemExtension::SetMessagePresenter({});

  EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  EXPECT_TRUE(readAtOpen == newBytes) << "the open reads the finished file";
  EXPECT_EQ(openedOn, QThread::currentThread());
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told.first().contains(QStringLiteral("It has been finished"))) << told.first().toStdString();
  EXPECT_EQ(toldOn, QThread::currentThread()) << "told on the main thread";
}
