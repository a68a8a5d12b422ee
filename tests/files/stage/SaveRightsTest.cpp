#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "common/CaseName.h"
#include "files/stage/FileRights.h"
#include "files/FolderItemExtension.h"
#include "files/stage/PosixFile.h"
#include "files/stage/QuorrinOutputSafety.h"
#include "common/SaveSeamForTests.h"
#include "../FilesTestSupport.h"

using namespace FilesTestSupport;

namespace {

// Throw-away ids for the users of the tests that run as root; no account is needed for the
// kernel to act as them. The owner and a second user named in the ACL share a group with a third
// user, whose access through the group must not grow.
constexpr uid_t kOwner = 64721;
constexpr uid_t kNamed = 64722;
constexpr uid_t kMember = 64723;
constexpr gid_t kShare = 64720;

bool Root() { return ::geteuid() == 0; }

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// What a command prints; the tools' own view of the rights is what the user checks with.
QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) return QStringLiteral("<failed>");
  return QString::fromLocal8Bit(process.readAllStandardOutput()) + QString::fromLocal8Bit(process.readAllStandardError());
}

QString Acl(const QString& path) { return Run(QStringLiteral("getfacl"), {QStringLiteral("-n"), QStringLiteral("-p"), path}); }

QString Attributes(const QString& path) {
  return Run(QStringLiteral("getfattr"), {QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("-"),
                                          QStringLiteral("-e"), QStringLiteral("hex"), QStringLiteral("--absolute-names"), path});
}

bool SetAcl(const QString& path, const QString& entries, bool defaults = false) {
  QStringList arguments;
  if (defaults) arguments << QStringLiteral("-d");
  arguments << QStringLiteral("-m") << entries << path;
  return QProcess::execute(QStringLiteral("setfacl"), arguments) == 0;
}

bool SetAttribute(const QString& path, const char* name, const QByteArray& value) {
  return ::setxattr(Native(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

// Why the folder cannot show the rights these tests are about; empty when it can.
QString MissingSupport(const QString& folder) {
  for (const char* tool : {"getfacl", "setfacl", "getfattr"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
      ADD_FAILURE() << tool << " is missing: scripts/install-deps.sh installs it";
      return QString::fromLatin1(tool) + QStringLiteral(" is missing");
    }
  }
  const QString probe = folder + QStringLiteral("/probe");
  WriteFile(probe, QByteArray("probe"));
  QString missing;
  if (!SetAcl(probe, QStringLiteral("u:%1:r").arg(kNamed))) missing = QStringLiteral("the file system keeps no ACLs");
  else if (!SetAttribute(probe, "user.probe", "1")) missing = QStringLiteral("the file system keeps no user attributes");
  QFile::remove(probe);
  return missing;
}

// Runs work as user (and group, with the shared group beside) in a child process, or here when
// the user is this process's own; the child's answer is work's.
bool As(uid_t user, gid_t group, const QString& home, const std::function<bool()>& work) {
  if (user == ::geteuid()) return work();
  const pid_t child = ::fork();
  if (child == 0) {
    const gid_t groups[] = {kShare};
    if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) ::_exit(3);
    ::setenv("HOME", Native(home).constData(), 1);
    ::setenv("XDG_DATA_HOME", Native(home).constData(), 1);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Save(const QString& destination, const QByteArray& bytes) {
  return FolderItemExtension::SaveInfoToFileBRV(destination, {bytes, QString()}, false, true);
}

bool MayWrite(uid_t user, const QString& path, const QString& home) {
  return As(user, kShare, home, [&] {
    const int fd = ::open(Native(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  });
}

// A folder the throw-away users can reach (the test's own HOME is private to root): in the
// system's shared /tmp, removed with everything in it at the end.
class SharedFolder {
 public:
  SharedFolder() {
    QByteArray pattern("/tmp/norvalk-rights-XXXXXX");
    if (::mkdtemp(pattern.data())) {
      mRoot = QFile::decodeName(pattern);
      ::chmod(pattern.constData(), 0755);
    }
  }
  ~SharedFolder() {
    if (!mRoot.isEmpty()) QDir(mRoot).removeRecursively();
  }
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;
  const QString& Path() const { return mRoot; }

 private:
  QString mRoot;
};

struct RightsCase {
  const char* name;
  bool throughLink;    // the document is opened and saved by a symbolic link to it
  bool rootSaves;      // root saves the owner's file; otherwise the owner saves it
  mode_t mode;
  const char* entries;  // setfacl entries, %1 the named user, %2 the shared group
};

class SavedRights : public ::testing::TestWithParam<RightsCase> {};

}  // namespace

// The new file that replaces the document by a rename carries its ACL, its group's bits and its
// extended attributes exactly (user.*; security.* and trusted.* where root saves): getfacl and
// getfattr show what they showed before, the named user may still write and a member of the
// file's group gains nothing. As root, the owner's own saves run as that owner.
TEST_P(SavedRights, ARenamedSaveKeepsTheAclTheGroupsBitsAndTheAttributes) {
  const RightsCase& c = GetParam();
  if (c.rootSaves && !Root()) GTEST_SKIP() << "needs root to save another user's file";
  SharedFolder shared;
  const QString folder = Root() ? shared.Path() + QStringLiteral("/d") : Scratch();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString missing = MissingSupport(folder);
  if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  const uid_t owner = Root() ? kOwner : ::geteuid();
  const gid_t group = Root() ? kShare : ::getegid();
  const QString home = Root() ? shared.Path() + QStringLiteral("/home") : Scratch();
  ASSERT_TRUE(QDir().mkpath(home));
  if (Root()) {
    ASSERT_EQ(::chown(Native(folder).constData(), owner, group), 0);
    ASSERT_EQ(::chown(Native(home).constData(), owner, group), 0);
  }

  const QString file = folder + QStringLiteral("/f.txt");
  WriteFile(file, QByteArray("one\ntwo\n"));
  ASSERT_EQ(::chown(Native(file).constData(), owner, group), 0);
  ASSERT_EQ(::chmod(Native(file).constData(), c.mode), 0);
  const QString entries = QString::fromLatin1(c.entries)
                              .replace(QLatin1String("%1"), QString::number(kNamed))
                              .replace(QLatin1String("%2"), QString::number(kShare));
  ASSERT_TRUE(SetAcl(file, entries));
  ASSERT_TRUE(SetAttribute(file, "user.x", "kept"));
  if (c.rootSaves) {
    ASSERT_TRUE(SetAttribute(file, "security.norvalk", "label"));
    ASSERT_TRUE(SetAttribute(file, "trusted.norvalk", "t"));
  }
  QString opened = file;
  if (c.throughLink) {
    opened = (Root() ? shared.Path() : Scratch()) + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(file, opened));
  }
  struct stat before {};
  ASSERT_EQ(::stat(Native(file).constData(), &before), 0);
  const QString acl = Acl(file);
  const QString attributes = Attributes(file);
  const QString identity = QuorrinOutputSafety::FileIdentity(file);
  ASSERT_TRUE(acl.contains(QStringLiteral("mask::"))) << acl.toStdString();
  const bool memberMayWrite = Root() && MayWrite(kMember, file, home);

  const uid_t saver = c.rootSaves ? ::geteuid() : owner;
  ASSERT_TRUE(As(saver, group, home, [&] { return Save(opened, QByteArray("one\ntwo\nthree\n")); }));

  EXPECT_EQ(ReadFile(file), QByteArray("one\ntwo\nthree\n"));
  EXPECT_NE(QuorrinOutputSafety::FileIdentity(file), identity) << "the save was expected to replace the file";
  EXPECT_EQ(Acl(file).toStdString(), acl.toStdString());
  EXPECT_EQ(Attributes(file).toStdString(), attributes.toStdString());
  struct stat st {};
  ASSERT_EQ(::stat(Native(file).constData(), &st), 0);
  // With an ACL the group's bits are its mask, which grants no more than it did.
  EXPECT_EQ(st.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  if (c.throughLink) {
    struct stat link {};
    ASSERT_EQ(::lstat(Native(opened).constData(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
  }
  if (Root()) {
    EXPECT_TRUE(MayWrite(kNamed, file, home)) << "the named user lost write access";
    EXPECT_EQ(MayWrite(kMember, file, home), memberMayWrite) << "the group's access changed";
  }
  EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("f.txt")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedRights,
    ::testing::Values(RightsCase{"OwnFileWithANamedUser", false, false, 0640, "u:%1:rw"},
                      RightsCase{"ThroughASymbolicLink", true, false, 0640, "u:%1:rw"},
                      RightsCase{"SetGroupIdWithANamedGroup", false, false, 02640, "u:%1:rw,g:%2:r"},
                      RightsCase{"RootSavesAnotherUsersFile", false, true, 0640, "u:%1:rw"},
                      RightsCase{"RootSavesThroughALink", true, true, 0600, "u:%1:rw"}),
    CaseName::By(&RightsCase::name));

// A new file takes the folder's default ACL, as any file made there does; a file that replaces
// one made before that default was set keeps the old file's ACL and gains none of the default's
// entries.
TEST(SavedRightsInAFolder, ANewFileTakesTheDefaultAclAndAReplacedOneOnlyItsOwn) {
  const QString folder = Scratch();
  const QString missing = MissingSupport(folder);
  if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  const QString older = folder + QStringLiteral("/older.txt");
  WriteFile(older, QByteArray("old\n"));
  ASSERT_EQ(::chmod(Native(older).constData(), 0640), 0);
  const QString acl = Acl(older);
  ASSERT_TRUE(SetAcl(folder, QStringLiteral("u:%1:rw").arg(kNamed), true));

  const QString fresh = folder + QStringLiteral("/new.txt");
  ASSERT_TRUE(Save(fresh, QByteArray("new\n")));
  EXPECT_TRUE(Acl(fresh).contains(QStringLiteral("user:%1:rw-").arg(kNamed))) << Acl(fresh).toStdString();

  ASSERT_TRUE(Save(older, QByteArray("old and new\n")));
  EXPECT_EQ(ReadFile(older), QByteArray("old and new\n"));
  EXPECT_EQ(Acl(older).toStdString(), acl.toStdString());
}

namespace {

struct NotGivenCase {
  const char* name;
  const char* refused;  // the call a file system or the process's rights refuse, or none
  bool securityLabel;   // root labels the owner's file, which the owner may not label
};

class NotGiven : public ::testing::TestWithParam<NotGivenCase> {
 protected:
  void TearDown() override {
    if (GetParam().refused) SaveTestSeam::RefuseCall(QString::fromLatin1(GetParam().refused), false);
  }
};

}  // namespace

// Where the new file cannot be given the old one's ACL or an attribute, the bytes go into the
// file itself, which stays the same file with every right it had.
TEST_P(NotGiven, WhatANewFileCannotBeGivenIsKeptByWritingTheFileItself) {
  const NotGivenCase& c = GetParam();
  if (c.securityLabel && !Root()) GTEST_SKIP() << "needs root to label a user's file";
  SharedFolder shared;
  const QString folder = c.securityLabel ? shared.Path() + QStringLiteral("/d") : Scratch();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString missing = MissingSupport(folder);
  if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  const uid_t owner = c.securityLabel ? kOwner : ::geteuid();
  const gid_t group = c.securityLabel ? kShare : ::getegid();
  const QString home = c.securityLabel ? shared.Path() + QStringLiteral("/home") : Scratch();
  ASSERT_TRUE(QDir().mkpath(home));
  ASSERT_EQ(::chown(Native(folder).constData(), owner, group), 0);
  ASSERT_EQ(::chown(Native(home).constData(), owner, group), 0);
  const QString file = folder + QStringLiteral("/f.txt");
  WriteFile(file, QByteArray("one\ntwo\n"));
  ASSERT_EQ(::chown(Native(file).constData(), owner, group), 0);
  ASSERT_EQ(::chmod(Native(file).constData(), 0640), 0);
  ASSERT_TRUE(SetAcl(file, QStringLiteral("u:%1:rw").arg(kNamed)));
  ASSERT_TRUE(SetAttribute(file, "user.x", "kept"));
  if (c.securityLabel) {
    ASSERT_TRUE(SetAttribute(file, "security.norvalk", "label"));
  }
  const QString acl = Acl(file);
  const QString attributes = Attributes(file);
  const QString identity = QuorrinOutputSafety::FileIdentity(file);

  if (c.refused) SaveTestSeam::RefuseCall(QString::fromLatin1(c.refused), true);
  ASSERT_TRUE(As(owner, group, home, [&] { return Save(file, QByteArray("one\ntwo\nthree\n")); }));
  EXPECT_EQ(ReadFile(file), QByteArray("one\ntwo\nthree\n"));
  EXPECT_EQ(QuorrinOutputSafety::FileIdentity(file), identity);
  EXPECT_EQ(Acl(file).toStdString(), acl.toStdString());
  EXPECT_EQ(Attributes(file).toStdString(), attributes.toStdString());
  EXPECT_EQ(Entries(folder), QStringList{QStringLiteral("f.txt")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotGiven,
    ::testing::Values(NotGivenCase{"AnAclTheFileSystemRefuses", "acl_set_fd", false},
                      NotGivenCase{"AttributesTheFileSystemRefuses", "fsetxattr", false},
                      NotGivenCase{"ASecurityLabelTheOwnerMayNotSet", nullptr, true}),
    CaseName::By(&NotGivenCase::name));

// The copy says what the new file would lack, and nothing when it lacks nothing.
TEST(FileRightsCopy, NamesWhatTheNewFileWouldLack) {
  const QString folder = Scratch();
  const QString missing = MissingSupport(folder);
  if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  const QString old = folder + QStringLiteral("/old");
  WriteFile(old, QByteArray("old"));
  ASSERT_EQ(::chmod(Native(old).constData(), 0640), 0);
  ASSERT_TRUE(SetAcl(old, QStringLiteral("u:%1:rw").arg(kNamed)));
  ASSERT_TRUE(SetAttribute(old, "user.a", "1"));
  ASSERT_TRUE(SetAttribute(old, "user.b", ""));
  struct Row {
    const char* refused;
    QStringList notKept;
  };
  for (const Row& row : {Row{nullptr, {}}, Row{"acl_set_fd", {QStringLiteral("access ACL")}},
                         Row{"fsetxattr", {QStringLiteral("user.a"), QStringLiteral("user.b")}}}) {
    const QString fresh = folder + QStringLiteral("/fresh");
    QFile::remove(fresh);
    WriteFile(fresh, QByteArray("new"));
    ::chmod(Native(fresh).constData(), 0660);
    PosixFile::Descriptor from(::open(Native(old).constData(), O_RDONLY | O_CLOEXEC));
    PosixFile::Descriptor to(::open(Native(fresh).constData(), O_RDONLY | O_CLOEXEC));
    if (row.refused) SaveTestSeam::RefuseCall(QString::fromLatin1(row.refused), true);
    QStringList notKept;
    const bool kept = FileRights::Copy(from.Get(), Native(old), to.Get(), Native(fresh), notKept);
    if (row.refused) SaveTestSeam::RefuseCall(QString::fromLatin1(row.refused), false);
    notKept.sort();
    EXPECT_EQ(kept, row.notKept.isEmpty()) << (row.refused ? row.refused : "none");
    EXPECT_EQ(notKept, row.notKept) << notKept.join(QLatin1Char(',')).toStdString();
    if (!row.refused) {
      EXPECT_EQ(Acl(fresh).section(QLatin1Char('\n'), 1).toStdString(),
                Acl(old).section(QLatin1Char('\n'), 1).toStdString());
    }
  }
}
