/*
 * Checks where protection keys are kept: in files under a folder, and in a store that puts a
 * service in front of a second store. The file tests work on real scratch folders and read modes,
 * links and folder listings back from the file system. The last test puts two scripted in-memory
 * stores behind SystemKeyStore and looks at which of them received the key. The key argument of
 * Add goes in and comes out, so a caller has to use what it holds afterwards.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/TestEnvironment.h"
#include "platform/KeyFileStore.h"
#include "platform/SystemKeyStore.h"

namespace {

const QByteArray kTag = QByteArrayLiteral("com.example.app.protected-preferences.v2");

// Gives the permission bits alone, and 0 when stat fails, so a missing path can never pass for the
// 0600 or 0700 a test expects. stat follows links, so a linked path reports the mode of its
// target.
mode_t ModeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

TEST(KeyFileStore, StoresAPrivateFileInAPrivateFolderAndNeverReplacesAKey) {
  const QString folder = TestEnvironment::NewScratchFolder() + QStringLiteral("/keys");
  KeyFileStore store(folder);
  QByteArray key;
  QString message;
  EXPECT_EQ(store.Find(kTag, key, message), ProtectedKeyStore::Result::NotFound);

  QByteArray first("first key bytes");
  ASSERT_EQ(store.Add(kTag, first, message), ProtectedKeyStore::Result::Found) << message.toStdString();
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(ModeOf(store.FilePath(kTag)), 0600u);

  // A second process that lost the race gets the key that is already there.
  QByteArray second("second key bytes");
  // Found here does not mean that the bytes passed in were stored; the caller has to go on with
  // what second holds now, or it would seal data under a key that nobody can find again.
  ASSERT_EQ(store.Add(kTag, second, message), ProtectedKeyStore::Result::Found);
  EXPECT_EQ(second, first);
  // A new object on the same folder has nothing in memory, so the key has to come from the file.
  ASSERT_EQ(KeyFileStore(folder).Find(kTag, key, message), ProtectedKeyStore::Result::Found);
  EXPECT_EQ(key, first);
  // Hidden files are counted as well, so a leftover helper file would raise the count.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(KeyFileStore, RefusesTagsThatNameNoFileAndDamagedFiles) {
  const QString folder = TestEnvironment::NewScratchFolder();
  KeyFileStore store(folder);
  QByteArray key("k");
  QString message;
  // The tag becomes the file name, so a separator or a leading dot has to be refused. The answer
  // is Failed and not NotFound, which would tell the caller that the tag is usable and merely has
  // no key yet.
  EXPECT_EQ(store.Add("../escape", key, message), ProtectedKeyStore::Result::Failed);
  EXPECT_EQ(store.Find(".protected-preferences.v2", key, message), ProtectedKeyStore::Result::Failed);

  QFile damaged(store.FilePath(kTag));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("*** not base64 ***");
  damaged.close();
  // A key that is there but cannot be decoded must not look like a missing one: on NotFound a
  // caller would make a new key, and data sealed with the old one would stay closed.
  EXPECT_EQ(store.Find(kTag, key, message), ProtectedKeyStore::Result::Failed);
  EXPECT_FALSE(message.isEmpty());
}

// The key folder may be linked in from elsewhere; a link at the key file itself is never written
// through, whether it leads somewhere or nowhere.
TEST(KeyFileStore, TakesALinkedFolderAsItIsButNeverFollowsALinkAtTheKeyFile) {
  const QString scratch = TestEnvironment::NewScratchFolder();
  const QString real = scratch + QStringLiteral("/real");
  ASSERT_TRUE(QDir().mkpath(real));
  ASSERT_TRUE(QFile::link(real, scratch + QStringLiteral("/keys")));
  KeyFileStore linked(scratch + QStringLiteral("/keys"));
  QByteArray key("linked folder key");
  QString message;
  ASSERT_EQ(linked.Add(kTag, key, message), ProtectedKeyStore::Result::Found) << message.toStdString();
  // Spelled out through the real folder instead of FilePath, so it also pins the file name: the
  // tag followed by ".key".
  const QString stored = real + QLatin1Char('/') + QString::fromLatin1(kTag) + QStringLiteral(".key");
  EXPECT_EQ(ModeOf(stored), 0600u);
  EXPECT_EQ(QDir(real).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);

  const QString elsewhere = scratch + QStringLiteral("/elsewhere");
  QFile existing(elsewhere + QStringLiteral("-existing"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("untouched");
  existing.close();
  // The first target does not exist, so creating through the link would make it; the second does,
  // so writing through the link would change it.
  for (const QString& target : {elsewhere + QStringLiteral("-missing"), existing.fileName()}) {
    const QString folder = TestEnvironment::NewScratchFolder();
    KeyFileStore store(folder);
    ASSERT_TRUE(QFile::link(target, store.FilePath(kTag)));
    QByteArray other("must not land behind the link");
    EXPECT_EQ(store.Add(kTag, other, message), ProtectedKeyStore::Result::Failed) << target.toStdString();
    EXPECT_TRUE(QFileInfo(store.FilePath(kTag)).isSymLink());
    // QDir::System is needed because Qt lists a broken link only with that filter. The one entry
    // is the link itself, so nothing staged is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
  }
  EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("-missing")));
  ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
  EXPECT_EQ(existing.readAll(), QByteArray("untouched"));
}

// A key store that answers as told and remembers what it holds.
class ScriptedStore : public ProtectedKeyStore {
 public:
  // With answers false both calls return Failed, as from a service out of reach. That differs from
  // NotFound, the reply of a working store that holds no key.
  explicit ScriptedStore(bool answers) : mAnswers(answers) {}
  Result Find(const QByteArray&, QByteArray& key, QString&) override {
    if (!mAnswers) return Result::Failed;
    if (mKey.isEmpty()) return Result::NotFound;
    key = mKey;
    return Result::Found;
  }
  // Unlike the file store this replaces the key it holds, and it ignores the tag, so one object
  // stands for one key.
  Result Add(const QByteArray&, QByteArray& key, QString&) override {
    if (!mAnswers) return Result::Failed;
    mKey = key;
    return Result::Found;
  }
  bool mAnswers;
  QByteArray mKey;
};

TEST(SystemKeyStore, UsesTheServiceWhenItAnswersAndTheFileOtherwise) {
  auto service = std::make_shared<ScriptedStore>(false);
  auto file = std::make_shared<ScriptedStore>(true);
  SystemKeyStore store(service, file);
  QByteArray key("made while the service was away");
  QString message;
  ASSERT_EQ(store.Add(kTag, key, message), ProtectedKeyStore::Result::Found);
  EXPECT_EQ(file->mKey, key);

  // The service comes back: the key in the file is still the one found.
  service->mAnswers = true;
  QByteArray found;
  // The service answers now but was never given the key, so it says NotFound. Stopping there would
  // lose sight of the key made while it was away; the search has to go on to the file.
  ASSERT_EQ(store.Find(kTag, found, message), ProtectedKeyStore::Result::Found);
  EXPECT_EQ(found, key);

  auto freshFile = std::make_shared<ScriptedStore>(true);
  SystemKeyStore withService(service, freshFile);
  QByteArray other("service key");
  ASSERT_EQ(withService.Add("other", other, message), ProtectedKeyStore::Result::Found);
  EXPECT_EQ(service->mKey, other);
  // A key the service accepted is not copied into the file store as well.
  EXPECT_TRUE(freshFile->mKey.isEmpty());
}

}  // namespace
