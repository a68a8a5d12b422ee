// The store folder, its lock file and the safe identities of store items.

#include "RecoveryTestSupport.h"

#include <sys/file.h>

using namespace RecoveryTest;
using TextRecoveryIO::SafeIdentity;

namespace {

// Tests the recovery store against a real file system: path cleaning, the identity given to store
// items, what INIT accepts or refuses, and when a held store counts as lost. Most tests lay out a
// folder or lock state under a fresh scratch folder, run INIT through the worker, then check its
// error together with the modes and files left on disk. OpenError releases the lock as soon as
// INIT returns, while the Store fixture holds it for its lifetime. Seam hooks change the disk in
// the middle of an INIT to reach states that cannot be set up beforehand.
QString Scratch() { return TestEnvironment::NewScratchFolder(QStringLiteral("store")); }

// mkdir filters its mode through the umask, so the exact mode a case needs is set by a separate
// chmod. With a umask of 022, mkdir alone could not give a group-writable folder.
void MakeFolder(const QString& path, mode_t mode) {
  ASSERT_EQ(::mkdir(Native(path).constData(), 0700), 0) << path.toStdString();
  ASSERT_EQ(::chmod(Native(path).constData(), mode), 0);
}

// Opens the store and releases it at once; the INIT's error, empty when it opened.
QString OpenError(const QString& appRoot, InitResult* out = nullptr) {
  // ErrorOf gives an empty string for a result without an error, which includes a locked one; a
  // caller that needs to tell them apart reads out.
  const InitResult result = RunStep(InitOf(appRoot));
  // The copy keeps its FD value after the release below, so callers may test whether it is set but
  // must not use the descriptor.
  if (out) *out = result;
  if (result.FD) TextRecoveryIO::ReleaseLock(*result.FD);
  return ErrorOf(result);
}

}  // namespace

TEST(RecoveryCleanPath, TrailingSlashes) {
  // Trailing slashes go, but a path made only of slashes keeps one: "///" becomes "/", not an
  // empty string.
  const struct { const char* in; const char* out; } cases[] = {
      {"", ""}, {"/", "/"}, {"///", "/"}, {"/a/b/", "/a/b"}, {"/a/b///", "/a/b"}, {"a", "a"}};
  for (const auto& c : cases)
    EXPECT_EQ(TextRecoveryIO::CleanPath(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(RecoverySafeIdentity, KindsModesLinksAndPaths) {
  const QString dir = Scratch();
  const QString folder = dir + QStringLiteral("/TextRecovery");
  MakeFolder(folder, 0700);
  const QString file = folder + QStringLiteral("/A.qrtext");
  WriteBytes(file, "x");
  const QString hardLinked = folder + QStringLiteral("/B.qrtext");
  WriteBytes(hardLinked, "y");
  // The second name raises the link count of B.qrtext to 2, which is the only thing that sets it
  // apart from the accepted A.qrtext.
  ASSERT_EQ(::link(Native(hardLinked).constData(), Native(folder + QStringLiteral("/B2")).constData()), 0);
  const QString fileLink = dir + QStringLiteral("/file-link");
  const QString folderLink = dir + QStringLiteral("/folder-link");
  ASSERT_EQ(::symlink(Native(file).constData(), Native(fileLink).constData()), 0);
  ASSERT_EQ(::symlink(Native(folder).constData(), Native(folderLink).constData()), 0);
  // Opening a FIFO for reading without O_NONBLOCK waits for a writer, so a check that opened it
  // that way would hang here instead of refusing.
  const QString fifo = folder + QStringLiteral("/F.qrtext");
  ASSERT_EQ(::mkfifo(Native(fifo).constData(), 0600), 0);

  const struct {
    QString path;
    bool directory;
    bool isPrivate;
    bool expected;
    const char* what;
  } cases[] = {
      {folder, true, true, true, "private folder"},
      {folder + QStringLiteral("/"), true, true, true, "trailing slash"},
      {file, false, false, true, "record file"},
      {file, true, false, false, "file asked as folder"},
      {folder, false, false, false, "folder asked as file"},
      {fileLink, false, false, false, "link to a file"},
      {folderLink, true, false, false, "link to a folder"},
      {hardLinked, false, false, false, "second hard link"},
      {fifo, false, false, false, "FIFO"},
      {dir + QStringLiteral("/missing"), false, false, false, "missing"},
      {QString(), false, false, false, "none"},
  };
  // An empty identity is the refusal, so expected only says whether some identity came back; its
  // content is checked further down.
  for (const auto& c : cases)
    EXPECT_EQ(!SafeIdentity(c.path, c.directory, c.isPrivate).isEmpty(), c.expected) << c.what;

  // Extra slashes must not enter the identity, or one folder spelled in two ways would look like
  // two.
  EXPECT_EQ(SafeIdentity(folder, true, true), SafeIdentity(folder + QStringLiteral("//"), true, true));
  EXPECT_EQ(SafeIdentity(file, false, false), SafeIdentity(file, false, false));
  // The identity starts with the path's UTF-8 bytes in uppercase hex, then a colon: "/a" would
  // start with "2F61:".
  EXPECT_TRUE(SafeIdentity(folder, true, false).startsWith(QString::fromLatin1(folder.toUtf8().toHex().toUpper()) + ':'));

  // Open to the group: private refused, the same identity when privacy is not asked.
  const QString before = SafeIdentity(folder, true, false);
  ASSERT_EQ(::chmod(Native(folder).constData(), 0750), 0);
  EXPECT_TRUE(SafeIdentity(folder, true, true).isEmpty());
  // The chmod also moved the folder's ctime, so equal identities show that neither the mode nor
  // the ctime of a folder is part of it.
  EXPECT_EQ(SafeIdentity(folder, true, false), before);

  // A rename and a recreation at the same path both change the identity.
  const QString first = SafeIdentity(file, false, false);
  const QString renamed = folder + QStringLiteral("/C.qrtext");
  ASSERT_EQ(::rename(Native(file).constData(), Native(renamed).constData()), 0);
  // The inode is still the same after a rename; the path part is what differs.
  EXPECT_NE(SafeIdentity(renamed, false, false), first);
  WriteBytes(file, "x");
  // The renamed file still holds the old inode, so the new file at this path must get another one.
  // Here the path part is equal and the rest has to differ.
  EXPECT_NE(SafeIdentity(file, false, false), first);

  const QString accented = dir + QString::fromUtf8("/\xC3\xA9");
  WriteBytes(accented, "z");
  // The two bytes end the path, so their hex stands right before the colon. The scratch folder's
  // own hex comes first, hence contains and not startsWith.
  EXPECT_TRUE(SafeIdentity(accented, false, false).contains(QStringLiteral("C3A9:")));
}

TEST(RecoverySafeIdentity, ForeignOwnerRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
  const QString file = Scratch() + QStringLiteral("/foreign");
  WriteBytes(file, "x");
  // The file stays a regular file with one link, so its owner is the only ground for refusing it.
  ASSERT_EQ(::chown(Native(file).constData(), 65534, 65534), 0);
  EXPECT_TRUE(SafeIdentity(file, false, false).isEmpty());
}

TEST(RecoveryInit, FolderStates) {
  struct Case {
    const char* what;
    // Gets the application folder, not the store folder, and must create it itself where the case
    // needs it to exist.
    std::function<void(const QString& appRoot)> prepare;
    QString error;
  };
  const QString privateFolder =
      QStringLiteral("The recovery folder must be a private folder owned by your account. Existing contents were preserved.");
  const Case cases[] = {
      {"fresh folders", [](const QString&) {}, QString()},
      {"store 0700", [](const QString& a) { MakeFolder(a, 0755); MakeFolder(a + "/TextRecovery", 0700); }, QString()},
      {"store 0750", [](const QString& a) { MakeFolder(a, 0755); MakeFolder(a + "/TextRecovery", 0750); }, privateFolder},
      {"store 0755", [](const QString& a) { MakeFolder(a, 0755); MakeFolder(a + "/TextRecovery", 0755); }, privateFolder},
      {"store is a link to a private folder",
       [](const QString& a) {
         // The folder behind the link is private and owned by the user, so the link itself is the
         // only reason to refuse. The target "real" is relative and resolves inside the
         // application folder.
         MakeFolder(a, 0755);
         MakeFolder(a + "/real", 0700);
         ASSERT_EQ(::symlink("real", Native(a + "/TextRecovery").constData()), 0);
       },
       privateFolder},
      {"store is a file",
       [](const QString& a) { MakeFolder(a, 0755); WriteBytes(a + "/TextRecovery", "x"); }, privateFolder},
      {"support folder is a file", [](const QString& a) { WriteBytes(a, "x"); },
       QStringLiteral("The application support folder is unavailable or unsafe.")},
  };
  for (const Case& c : cases) {
    const QString appRoot = Scratch() + QStringLiteral("/missing/parents/com.brevantco.norvalk");
    // Makes the parents but not the last component, so each prepare decides whether the
    // application folder is missing, a folder or a file.
    ASSERT_EQ(::system(("mkdir -p " + Native(appRoot).left(Native(appRoot).lastIndexOf('/'))).constData()), 0);
    c.prepare(appRoot);
    // Read after prepare and before INIT, to show that a refusal leaves the mode alone. ModeOf
    // uses lstat, so for a link this is the link's own mode, and with no entry both readings are
    // mode_t(-1).
    const mode_t storeMode = ModeOf(appRoot + "/TextRecovery");
    InitResult result;
    EXPECT_EQ(OpenError(appRoot, &result), c.error) << c.what;
    if (c.error.isEmpty()) {
      EXPECT_EQ(ModeOf(appRoot + "/TextRecovery"), mode_t(0700)) << c.what;
      EXPECT_EQ(ModeOf(appRoot + "/TextRecovery/.recovery.lock"), mode_t(0600)) << c.what;
      EXPECT_EQ(result.Root, appRoot + "/TextRecovery");
    } else {
      EXPECT_FALSE(result.FD) << c.what;
      EXPECT_EQ(ModeOf(appRoot + "/TextRecovery"), storeMode) << c.what << " was changed";
      // The path resolves through the linked store too, so this also shows that no lock was made
      // in the folder behind the link.
      EXPECT_FALSE(Exists(appRoot + "/TextRecovery/.recovery.lock")) << c.what;
    }
  }
}

TEST(RecoveryInit, MissingParentsMadePrivateAndTrailingSlash) {
  const QString base = Scratch();
  const QString appRoot = base + QStringLiteral("/share/com.brevantco.norvalk");
  InitResult result;
  // The slashes are gone from result.Root below: the store path is built from the cleaned
  // application folder.
  EXPECT_EQ(OpenError(appRoot + QStringLiteral("//"), &result), QString());
  EXPECT_EQ(ModeOf(base + QStringLiteral("/share")), mode_t(0700));
  EXPECT_EQ(ModeOf(appRoot), mode_t(0700));
  EXPECT_EQ(result.Root, appRoot + QStringLiteral("/TextRecovery"));
  // An existing parent keeps its mode.
  ASSERT_EQ(::chmod(Native(base).constData(), 0755), 0);
  // INIT makes missing folders 0700, so a base set to 0755 would show it if INIT also changed a
  // parent that was already there.
  EXPECT_EQ(OpenError(base + QStringLiteral("/other/com.brevantco.norvalk")), QString());
  EXPECT_EQ(ModeOf(base), mode_t(0755));
}

TEST(RecoveryInit, StoreSwappedBeforeOpen) {
  const QString appRoot = Scratch() + QStringLiteral("/com.brevantco.norvalk");
  // The replacement is an equally private folder at the same path, so checks of type, owner and
  // mode pass for it. Only a comparison with the identity taken before the open can tell the two
  // apart.
  Seam seam("recovery.init.before-open", [&] {
    const QString root = appRoot + QStringLiteral("/TextRecovery");
    ASSERT_EQ(::rename(Native(root).constData(), Native(appRoot + "/moved").constData()), 0);
    MakeFolder(root, 0700);
  });
  EXPECT_EQ(OpenError(appRoot), QStringLiteral("The recovery folder changed while opening. Existing files were preserved."));
}

TEST(RecoveryLock, LockFileStates) {
  const QString cannotOpen = QStringLiteral("Recovery could not open its lock. Existing recovery files were preserved.");
  struct Case {
    const char* what;
    std::function<void(const QString& root)> prepare;
    QString error;
    bool rootOnly;  // needs a non-root user
    // The mode the lock must have after INIT; mode_t(-1) leaves it unchecked.
    mode_t modeAfter;
  };
  // A lock with mode 0000 is repaired only while it is empty. With a single byte in it, INIT
  // refuses and the mode stays 0.
  const Case cases[] = {
      {"absent", [](const QString&) {}, QString(), false, 0600},
      {"0644", [](const QString& r) { WriteBytes(r + "/.recovery.lock", ""); ::chmod(Native(r + "/.recovery.lock").constData(), 0644); }, QString(), false, 0600},
      {"0000 empty, repaired",
       [](const QString& r) { WriteBytes(r + "/.recovery.lock", ""); ::chmod(Native(r + "/.recovery.lock").constData(), 0); },
       QString(), false, 0600},
      {"0000 not empty",
       [](const QString& r) { WriteBytes(r + "/.recovery.lock", "x"); ::chmod(Native(r + "/.recovery.lock").constData(), 0); },
       cannotOpen, true, 0},
      {"symbolic link",
       [](const QString& r) { WriteBytes(r + "/target", ""); ::symlink("target", Native(r + "/.recovery.lock").constData()); },
       cannotOpen, false, mode_t(-1)},
      {"two links",
       [](const QString& r) { WriteBytes(r + "/.recovery.lock", ""); ::link(Native(r + "/.recovery.lock").constData(), Native(r + "/other").constData()); },
       QStringLiteral("The recovery folder or lock changed while opening."), false, mode_t(-1)},
      {"a folder", [](const QString& r) { MakeFolder(r + "/.recovery.lock", 0700); }, cannotOpen, false, mode_t(-1)},
  };
  for (const Case& c : cases) {
    if (c.rootOnly && ::geteuid() == 0) continue;  // as root the open of a 0000 file succeeds
    const QString appRoot = Scratch() + QStringLiteral("/com.brevantco.norvalk");
    MakeFolder(appRoot, 0700);
    const QString root = appRoot + QStringLiteral("/TextRecovery");
    // Both folders are made here with modes INIT accepts, so that prepare can place the lock first
    // and the outcome depends on the lock alone.
    MakeFolder(root, 0700);
    c.prepare(root);
    InitResult result;
    EXPECT_EQ(OpenError(appRoot, &result), c.error) << c.what;
    if (c.modeAfter != mode_t(-1)) {
      EXPECT_EQ(ModeOf(root + "/.recovery.lock"), c.modeAfter) << c.what;
    }
    if (!c.error.isEmpty()) {
      EXPECT_FALSE(result.FD) << c.what;
    }
    // No stage is ever left behind.
    const QStringList left = QDir(root).entryList({QStringLiteral(".recovery-lock.*")}, QDir::Hidden | QDir::Files);
    // The stage names begin with a dot, so QDir lists them only with Hidden in the filter; without
    // it the list would be empty whatever was left.
    EXPECT_TRUE(left.isEmpty()) << c.what;
  }
}

TEST(RecoveryLock, RepairKeepsInodeAndDiagnostic) {
  if (::geteuid() == 0) GTEST_SKIP() << "as root a 0000 lock opens without a repair";
  const QString appRoot = Scratch() + QStringLiteral("/com.brevantco.norvalk");
  MakeFolder(appRoot, 0700);
  MakeFolder(appRoot + "/TextRecovery", 0700);
  const QString lock = appRoot + "/TextRecovery/.recovery.lock";
  WriteBytes(lock, "");
  struct stat before {};
  ::stat(Native(lock).constData(), &before);
  ::chmod(Native(lock).constData(), 0);
  InitResult result;
  EXPECT_EQ(OpenError(appRoot, &result), QString());
  EXPECT_TRUE(result.Diagnostic.startsWith("Repaired unreadable permissions"));
  struct stat after {};
  ::stat(Native(lock).constData(), &after);
  // The repair must change the mode in place. flock works on the inode, so a lock file replaced by
  // a new one would no longer conflict with a process holding the old one.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(RecoveryLock, SecondCopyIsToldLockedAndTheFileStays) {
  Store first;
  ASSERT_TRUE(first.Opened.FD) << ErrorOf(first.Opened).toStdString();
  // A store held elsewhere is reported by Locked alone, with neither an error nor a descriptor.
  const InitResult second = RunStep(InitOf(first.AppRoot));
  EXPECT_TRUE(second.Locked);
  EXPECT_FALSE(second.Error);
  EXPECT_FALSE(second.FD);
  // Another descriptor holding the lock, as another process would.
  TextRecoveryIO::ReleaseLock(*first.Opened.FD);
  // Without the reset, the Store destructor would release the number again, and the open below may
  // have been given that same number.
  first.Opened.FD.reset();
  // A separate open has its own open file description, so its flock conflicts with other
  // descriptors even inside one process. LOCK_EX does not need write access.
  const int holder = ::open(Native(first.Root() + "/.recovery.lock").constData(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_TRUE(RunStep(InitOf(first.AppRoot)).Locked);
  ::close(holder);
  InitResult third;
  EXPECT_EQ(OpenError(first.AppRoot, &third), QString());
  // The empty error above would also fit a locked result, so this is checked by itself.
  EXPECT_FALSE(third.Locked);
}

TEST(RecoveryLock, LockAppearingBeforePublishIsOpenedInstead) {
  const QString appRoot = Scratch() + QStringLiteral("/com.brevantco.norvalk");
  QString root;
  // The hook runs when INIT is about to put its own lock file in place and creates one under that
  // name first. INIT has to take the existing file and remove its stage.
  Seam seam("recovery.lock.before-publish", [&] {
    root = appRoot + QStringLiteral("/TextRecovery");
    WriteBytes(root + "/.recovery.lock", "");
  });
  EXPECT_EQ(OpenError(appRoot), QString());
  EXPECT_TRUE(QDir(root).entryList({QStringLiteral(".recovery-lock.*")}, QDir::Hidden | QDir::Files).isEmpty());
}

TEST(RecoveryLock, CancelledInitReleasesItsLock) {
  const QString appRoot = Scratch() + QStringLiteral("/com.brevantco.norvalk");
  const TextIOCancelTokenRef token = TextFileIO::NewToken();
  TextFileIO::Cancel(token);
  Init init = InitOf(appRoot);
  // Replaces the live token from InitOf with one that is cancelled before the request starts.
  init.Token = token;
  const InitResult cancelled = RunStep(init);
  EXPECT_TRUE(cancelled.Cancelled);
  EXPECT_FALSE(cancelled.FD);
  EXPECT_EQ(OpenError(appRoot), QString());  // nothing still holds it
}

TEST(RecoveryOwnership, ChangesThatLoseTheStore) {
  struct Case {
    const char* what;
    std::function<void(Store&)> change;
  };
  const Case cases[] = {
      {"nothing changed", [](Store&) {}},
      {"store folder moved and replaced",
       [](Store& s) {
         ::rename(Native(s.Root()).constData(), Native(s.AppRoot + "/old").constData());
         ::mkdir(Native(s.Root()).constData(), 0700);
       }},
      {"lock recreated",
       [](Store& s) {
         ::unlink(Native(s.Root() + "/.recovery.lock").constData());
         // The new lock matches the old in path, content and mode. The descriptor still open on
         // the unlinked file keeps its inode in use, so the new file cannot get the same number.
         WriteBytes(s.Root() + "/.recovery.lock", "");
         ::chmod(Native(s.Root() + "/.recovery.lock").constData(), 0600);
       }},
      {"store opened to the group", [](Store& s) { ::chmod(Native(s.Root()).constData(), 0740); }},
      {"lock hard-linked", [](Store& s) { ::link(Native(s.Root() + "/.recovery.lock").constData(), Native(s.AppRoot + "/l").constData()); }},
      {"descriptor closed",
       [](Store& s) {
         // Handle.FD was copied when the store was opened and is not reset here, so later requests
         // still carry the closed number.
         TextRecoveryIO::ReleaseLock(*s.Opened.FD);
         s.Opened.FD.reset();
       }},
  };
  for (const Case& c : cases) {
    Store store;
    ASSERT_TRUE(store.Opened.FD);
    EXPECT_TRUE(TextRecoveryIO::OwnsStore(store.Request()));
    c.change(store);
    // The first case is the control and is recognised by its text, so changing that text there
    // means changing it here too.
    const bool kept = std::string(c.what) == "nothing changed";
    EXPECT_EQ(TextRecoveryIO::OwnsStore(store.Request()), kept) << c.what;
    // Asking must not alter the answer: a lost store stays lost on the second call.
    EXPECT_EQ(TextRecoveryIO::OwnsStore(store.Request()), kept) << c.what << " (asked again)";
    if (!kept) {
      // Request builds a Scan by default. On a lost store it leaves Records unset, which differs
      // from an empty list of records.
      const ScanResult lost = RunStep(store.Request());
      EXPECT_TRUE(lost.StoreLost) << c.what;
      EXPECT_FALSE(lost.Records) << c.what;
    }
  }
}

TEST(RecoveryOwnership, DescriptorChecks) {
  Store store;
  const int fd = store.Opened.FD.value_or(-1);
  const QString lock = store.Root() + "/.recovery.lock";
  EXPECT_TRUE(TextRecoveryIO::DescriptorMatchesPath(fd, lock, false));
  EXPECT_FALSE(TextRecoveryIO::DescriptorMatchesPath(-1, lock, false));
  // The lock is a regular file, so asking for a folder at the same path must fail.
  EXPECT_FALSE(TextRecoveryIO::DescriptorMatchesPath(fd, lock, true));
  const QString link = store.AppRoot + "/lock-link";
  ASSERT_EQ(::symlink(Native(lock).constData(), Native(link).constData()), 0);
  // Following the link would lead to the very inode the descriptor has open, so a match would mean
  // that the link was followed.
  EXPECT_FALSE(TextRecoveryIO::DescriptorMatchesPath(fd, link, false));
}
