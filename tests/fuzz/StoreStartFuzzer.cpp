// Start-up on hostile folders: the text-recovery store's INIT (its folder, the lock, the lock's
// repair) and a preference domain read, changed and synchronised, each over a folder the input
// lays out (missing, open, foreign kinds, links out of it, FIFOs, a second link, unreadable
// bytes). INIT either fails with a message, finds the store locked, or holds a private folder
// and a lock that is a plain file of the user's, and a second INIT then finds it locked; it
// changes nothing but what it creates and the lock's mode. The preferences keep every value the
// file held beside the one set, and an unreadable file is set aside byte for byte, never lost.
// The first five bytes pick the layout; the rest is the preference file's content.
#include "FuzzSupport.h"

#include "core/Dictionary.h"
#include "platform/PreferenceFileDomains.h"
#include "platform/PreferenceFileFormat.h"
#include "text/recovery/TextRecoveryIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kName = "store_start";

// What one item of the folder is, links not followed.
struct Item {
  mode_t mode = 0;
  nlink_t links = 0;
  ino_t inode = 0;
  QByteArray bytes;
  std::string target;
  bool operator==(const Item& o) const {
    return mode == o.mode && links == o.links && inode == o.inode && bytes == o.bytes && target == o.target;
  }
};

using Snapshot = std::map<std::string, Item>;

Snapshot* gSnapshot = nullptr;
std::string gBase;

int Take(const char* path, const struct stat* info, int, struct FTW*) {
  Item item;
  item.mode = info->st_mode;
  item.links = S_ISDIR(info->st_mode) ? 0 : info->st_nlink;  // a folder's grows with new folders in it
  item.inode = info->st_ino;
  if (S_ISREG(info->st_mode)) {
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::ReadOnly)) item.bytes = file.readAll();
  } else if (S_ISLNK(info->st_mode)) {
    char target[4096];
    const ssize_t n = ::readlink(path, target, sizeof target);
    if (n > 0) item.target.assign(target, size_t(n));
  }
  (*gSnapshot)[std::string(path).substr(gBase.size())] = item;
  return 0;
}

Snapshot Look(const std::string& base) {
  Snapshot snapshot;
  gSnapshot = &snapshot;
  gBase = base;
  ::nftw(base.c_str(), Take, 16, FTW_PHYS);
  return snapshot;
}

int Open(const char* path, const struct stat* info, int, struct FTW*) {
  if (S_ISDIR(info->st_mode)) ::chmod(path, 0700);
  return 0;
}
int Remove(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void Clear(const std::string& base) {
  ::nftw(base.c_str(), Open, 16, FTW_PHYS);
  ::nftw(base.c_str(), Remove, 16, FTW_PHYS | FTW_DEPTH);
}

void Write(const std::string& path, const QByteArray& bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (!bytes.isEmpty() && ::write(fd, bytes.constData(), size_t(bytes.size())) < 0) {
  }
  ::close(fd);
  ::chmod(path.c_str(), mode);
}

// Lays out an item of the kind asked for at path; outside is a folder beside the tested one
// that links may point into.
void Make(const std::string& path, unsigned kind, const std::string& outside, const QByteArray& bytes) {
  switch (kind) {
    case 1: ::mkdir(path.c_str(), 0700); break;
    case 2: ::mkdir(path.c_str(), 0755); break;
    case 3: Write(path, bytes, 0600); break;
    case 4: ::symlink(outside.c_str(), path.c_str()); break;
    case 5: ::mkfifo(path.c_str(), 0600); break;
    case 6: ::mkdir(path.c_str(), 0); break;
    default: break;  // missing
  }
}

void Recovery(const std::string& base, const uint8_t* layout) {
  const std::string outside = base + "/outside";
  ::mkdir(outside.c_str(), 0700);
  Write(outside + "/kept", "outside bytes", 0644);
  const std::string app = base + "/app";
  const std::string root = app + "/TextRecovery";
  const std::string lock = root + "/.recovery.lock";
  Make(app, layout[0] % 7, outside, "a file");
  if (layout[0] % 7 == 1 || layout[0] % 7 == 2) {
    Make(root, layout[1] % 7, outside, "a file");
    if (layout[1] % 7 == 1 || layout[1] % 7 == 2) {
      Write(root + "/0123456789ABCDEF0123456789ABCDEF.qrtext", "{}", 0600);
      switch (layout[2] % 9) {
        case 1: Write(lock, QByteArray(), 0600); break;
        case 2: Write(lock, QByteArray(), 0); break;
        case 3: Write(lock, "held", 0); break;
        case 4: ::symlink((outside + "/kept").c_str(), lock.c_str()); break;
        case 5: ::mkdir(lock.c_str(), 0700); break;
        case 6: ::mkfifo(lock.c_str(), 0600); break;
        case 7: ::link((outside + "/kept").c_str(), lock.c_str()); break;
        case 8: Write(lock, QByteArray(), 0644); break;
        default: break;
      }
    }
  }
  const Snapshot before = Look(base);

  TextRecoveryWork::Init request;
  request.AppRoot = QString::fromStdString(app);
  TextRecoveryWork::InitResult first;
  TextRecoveryIO::InitializeStore(request, first);
  const bool failed = first.Error.has_value();
  const bool locked = first.Locked;
  const bool held = first.FD.has_value();
  FUZZ_CHECK(int(failed) + int(locked) + int(held) == 1, kName, QStringLiteral("INIT gave no one outcome"));
  if (failed) FUZZ_CHECK(!first.Error->isEmpty(), kName, QStringLiteral("an empty error"));
  FUZZ_CHECK(!locked, kName, QStringLiteral("a store nobody holds was found locked"));

  const Snapshot after = Look(base);
  for (const auto& [path, item] : before) {
    const auto now = after.find(path);
    FUZZ_CHECK(now != after.end(), kName, QStringLiteral("INIT removed ") + QString::fromStdString(path));
    if (now->second == item) continue;
    // Only the lock's mode may change, and only to the user's read and write.
    Item repaired = item;
    repaired.mode = (item.mode & ~mode_t(07777)) | 0600;
    FUZZ_CHECK(path == "/app/TextRecovery/.recovery.lock" && S_ISREG(item.mode) && item.links == 1 &&
                   now->second == repaired,
               kName, QStringLiteral("INIT changed ") + QString::fromStdString(path));
  }
  for (const auto& [path, item] : after) {
    if (before.count(path)) continue;
    FUZZ_CHECK(path == "/app" || path == "/app/TextRecovery" || path == "/app/TextRecovery/.recovery.lock", kName,
               QStringLiteral("INIT left ") + QString::fromStdString(path));
    if (S_ISDIR(item.mode))
      FUZZ_CHECK((item.mode & 07777) == 0700, kName, QStringLiteral("a new folder open to others"));
  }
  if (!held) return;

  const int fd = *first.FD;
  FUZZ_CHECK(first.Root == QString::fromStdString(root), kName,
             QStringLiteral("the store is elsewhere"));
  const auto folder = after.find("/app/TextRecovery");
  const auto file = after.find("/app/TextRecovery/.recovery.lock");
  FUZZ_CHECK(folder != after.end() && S_ISDIR(folder->second.mode) && (folder->second.mode & 077) == 0, kName,
             QStringLiteral("a store folder that is not private"));
  FUZZ_CHECK(file != after.end() && S_ISREG(file->second.mode) && file->second.links == 1 &&
                 (file->second.mode & 07777) == 0600,
             kName, QStringLiteral("a lock that is not a private plain file"));
  struct stat info {};
  FUZZ_CHECK(::fstat(fd, &info) == 0 && info.st_ino == file->second.inode, kName,
             QStringLiteral("the held lock is not the lock file"));

  TextRecoveryWork::InitResult second;
  TextRecoveryIO::InitializeStore(request, second);
  FUZZ_CHECK(second.Locked && !second.FD, kName, QStringLiteral("a second INIT took the lock that is held"));
  TextRecoveryIO::ReleaseLock(fd);
  TextRecoveryWork::InitResult third;
  TextRecoveryIO::InitializeStore(request, third);
  FUZZ_CHECK(third.FD && third.RootIdentity == first.RootIdentity && third.LockIdentity == first.LockIdentity, kName,
             QStringLiteral("the store released does not open again as it was"));
  TextRecoveryIO::ReleaseLock(*third.FD);
}

void Preferences(const std::string& base, const uint8_t* layout, const QByteArray& content) {
  const std::string outside = base + "/outside-prefs";
  ::mkdir(outside.c_str(), 0700);
  Write(outside + "/linked.plist", content, 0600);
  const std::string folder = base + "/config";
  ::mkdir(folder.c_str(), 0700);
  const QString domain = QStringLiteral("com.example.fuzz");
  const std::string path = folder + "/com.example.fuzz.plist";
  switch (layout[3] % 5) {
    case 1: Write(path, content, 0600); break;
    case 2: ::mkdir(path.c_str(), 0700); break;
    case 3: ::mkfifo(path.c_str(), 0600); break;
    case 4: ::symlink((outside + "/linked.plist").c_str(), path.c_str()); break;
    default: break;
  }
  switch (layout[4] % 3) {
    case 1: ::mkdir((path + ".lock").c_str(), 0700); break;
    case 2: ::mkfifo((path + ".lock").c_str(), 0600); break;
    default: break;
  }
  Write(path + ".unreadable", "an earlier unreadable file", 0600);
  const bool plain = layout[3] % 5 == 1 || layout[3] % 5 == 4;
  Dictionary held;
  QString why;
  const bool readable = plain && (content.isEmpty() || PreferenceFileFormat::Read(content, held, why));

  PreferenceFileDomains preferences(QString::fromStdString(folder));
  for (qsizetype i = 0; readable && i < held.Count(); ++i)
    FUZZ_CHECK(preferences.CopyValue(held.Key(i), domain) == held.ValueAt(i), kName,
               QStringLiteral("a stored value reads otherwise"));
  preferences.SetValue(QStringLiteral("fuzz.key"), QStringLiteral("set"), domain);
  const bool synchronised = preferences.Synchronize(domain, false, false);

  const QString file = QString::fromStdString(path);
  if (!synchronised) {
    // Nothing written: a plain file stays as it was.
    if (layout[3] % 5 == 1) {
      QFile again(file);
      FUZZ_CHECK(again.open(QIODevice::ReadOnly) && again.readAll() == content, kName,
                 QStringLiteral("a failed save changed the file"));
    }
    return;
  }
  if (plain && !readable) {
    // Set aside where it was read: beside the link's name, the link itself.
    const QString aside = file + QStringLiteral(".unreadable");
    QFile kept(aside);
    if (layout[3] % 5 == 1) {
      FUZZ_CHECK(kept.open(QIODevice::ReadOnly) && kept.readAll() == content, kName,
                 QStringLiteral("an unreadable file was not kept aside as it was"));
    } else {
      FUZZ_CHECK(QFileInfo(aside).isSymLink() || (kept.open(QIODevice::ReadOnly) && kept.readAll() == content), kName,
                 QStringLiteral("an unreadable linked file was not kept aside"));
    }
  }
  PreferenceFileDomains fresh(QString::fromStdString(folder));
  FUZZ_CHECK(fresh.CopyValue(QStringLiteral("fuzz.key"), domain) == QVariant(QStringLiteral("set")), kName,
             QStringLiteral("the value set is not in the file"));
  for (qsizetype i = 0; readable && i < held.Count(); ++i) {
    if (held.Key(i) == QLatin1String("fuzz.key")) continue;
    FUZZ_CHECK(fresh.CopyValue(held.Key(i), domain) == held.ValueAt(i), kName,
               QStringLiteral("a value the file held was lost"));
  }
}

// A folder of this process's own for the layouts, removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    QByteArray name = QFile::encodeName(QDir::tempPath()) + "/norvalk-store-fuzz-XXXXXX";
    if (!::mkdtemp(name.data())) std::abort();
    std::atexit([] { Clear(Folder()); });
    return name.toStdString();
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const std::string base = Folder() + "/run";
  Clear(base);
  ::mkdir(base.c_str(), 0700);
  Recovery(base, data);
  Preferences(base, data, QByteArray(reinterpret_cast<const char*>(data + 5), qsizetype(size - 5)));
  Clear(base);
  return 0;
}
