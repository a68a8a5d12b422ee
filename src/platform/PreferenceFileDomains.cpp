#include "platform/PreferenceFileDomains.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Dictionary.h"
#include "platform/PreferenceFileFormat.h"
#include "platform/PrivateFileWrite.h"

namespace {

constexpr qint64 kMaximumFileSize = 64 * 1024 * 1024;

QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A regular file of this user that nobody else may read or write; a linked one is judged where it lives.
bool IsPrivateFile(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString CanonicalDomain(const QString& domain) {
  if (domain == PreferenceDomains::kCurrentApplication) return QStringLiteral(NORVALK_BUNDLE_IDENTIFIER);
  // The shared domain answers to its user-defaults name too, so synchronising by either name
  // writes the same file.
  if (domain.compare(QLatin1String("NSGlobalDomain"), Qt::CaseInsensitive) == 0)
    return PreferenceDomains::kAnyApplication;
  return domain;
}

// Busy: the process could not reach the file just now (no descriptor or memory left), which
// says nothing about the file itself.
enum class ReadResult { Missing, Read, Failed, Busy };

bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS; }

// Reads a domain file: never follows into a FIFO or device, never reads unbounded sizes. The
// message names the file, for the log; the reason alone is for the user.
ReadResult ReadDomainFile(const QString& path, Dictionary& values, QString& message, QString& reason) {
  values.Clear();
  const QByteArray native = QFile::encodeName(path);
  int fd = -1;
  do {
    fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    const bool busy = OutOfResources(errno);
    reason = ErrnoText();
    message = QStringLiteral("Cannot open %1: %2").arg(path, reason);
    return busy ? ReadResult::Busy : ReadResult::Failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaximumFileSize) {
    ::close(fd);
    reason = QStringLiteral("It is not a readable preference file.");
    message = QStringLiteral("%1 is not a readable preference file.").arg(path);
    return ReadResult::Failed;
  }
  QByteArray bytes;
  bytes.reserve(qsizetype(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const bool busy = OutOfResources(errno);
      reason = ErrnoText();
      message = QStringLiteral("Cannot read %1: %2").arg(path, reason);
      ::close(fd);
      return busy ? ReadResult::Busy : ReadResult::Failed;
    }
    if (got == 0) break;
    bytes.append(buffer, qsizetype(got));
    if (bytes.size() > kMaximumFileSize) {
      ::close(fd);
      reason = QStringLiteral("It is too large for a preference file.");
      message = QStringLiteral("%1 is too large for a preference file.").arg(path);
      return ReadResult::Failed;
    }
  }
  ::close(fd);
  if (bytes.isEmpty()) return ReadResult::Read;
  QString why;
  if (!PreferenceFileFormat::Read(bytes, values, why)) {
    reason = why;
    message = path + QStringLiteral(": ") + why;
    return ReadResult::Failed;
  }
  return ReadResult::Read;
}

// Replaces the file in one rename so a reader never sees half a file and a failure leaves
// the old file as it was.
bool WriteFileAtomically(const QString& requestedPath, const QByteArray& bytes, QString& message, QString& reason) {
  // A linked preference file (kept with the user's dotfiles) is updated where it really lives.
  QString path = requestedPath;
  const QFileInfo info(requestedPath);
  if (info.isSymLink()) {
    const QString target = info.canonicalFilePath();
    if (!target.isEmpty()) path = target;
  }
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder)) {
    message = QStringLiteral("Cannot create the folder %1.").arg(folder);
    reason = QStringLiteral("Its folder cannot be created.");
    return false;
  }
  const PrivateFile::Outcome written = PrivateFile::Write(path, bytes, true);
  reason = written.detail;
  switch (written.failed) {
    case PrivateFile::Step::None:
      return true;
    case PrivateFile::Step::Create:
      message = QStringLiteral("Cannot create a temporary file beside %1: %2").arg(path, written.detail);
      break;
    case PrivateFile::Step::Write:
      message = QStringLiteral("Cannot write %1: %2").arg(path, written.detail);
      break;
    case PrivateFile::Step::Publish:
      message = QStringLiteral("Cannot replace %1: %2").arg(path, written.detail);
      break;
  }
  return false;
}

// Serialises read-merge-write of one domain file between processes.
class FileLock {
 public:
  explicit FileLock(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    mFd = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                 O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (mFd >= 0) {
      while (::flock(mFd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (mFd >= 0) ::close(mFd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int mFd = -1;
};

}  // namespace

PreferenceFileDomains::PreferenceFileDomains(QString folder) : mFolder(std::move(folder)) {}

QString PreferenceFileDomains::Folder() const {
  if (!mFolder.isEmpty()) return mFolder;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString PreferenceFileDomains::FilePath(const QString& domain) const {
  const QString name = CanonicalDomain(domain);
  if (name == kAnyApplication) return Folder() + QStringLiteral("/.GlobalPreferences.plist");
  // Domains are reverse-DNS names; anything that could step out of the folder names no file.
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,200}$"));
  if (!valid.match(name).hasMatch() || name.contains(QStringLiteral(".."))) return {};
  return Folder() + QLatin1Char('/') + name + QStringLiteral(".plist");
}

QStringList PreferenceFileDomains::ApplicationDomains() const {
  QStringList domains;
  const QDir folder(Folder());
  for (const QString& name : folder.entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name)) {
    if (name.startsWith(u'.')) continue;
    const QString domain = name.left(name.size() - 6);
    if (FilePath(domain) == folder.filePath(name)) domains.append(domain);
  }
  return domains;
}

PreferenceFileDomains::Domain* PreferenceFileDomains::Open(const QString& domain) {
  const QString path = FilePath(domain);
  if (path.isEmpty()) return nullptr;
  Domain& entry = mDomains[path];
  if (!entry.loaded) {
    entry.loaded = true;
    QString message;
    QString reason;
    const ReadResult read = ReadDomainFile(path, entry.values, message, reason);
    if (read == ReadResult::Failed || read == ReadResult::Busy) {
      entry.readable = false;
      Log(QStringLiteral("Preferences: ") + message);
    }
  }
  return &entry;
}

void PreferenceFileDomains::Apply(Domain& entry, const QString& key, const QVariant& value) {
  if (value.isValid()) {
    entry.values.SetValue(key, value);
  } else {
    entry.values.Remove(key);
  }
  entry.pending.push_back({key, value});
}

QVariant PreferenceFileDomains::CopyValue(const QString& key, const QString& domain) {
  QMutexLocker locker(&mLock);
  Domain* entry = Open(domain);
  if (!entry) return {};
  return entry->values.Value(key);
}

void PreferenceFileDomains::SetValue(const QString& key, const QVariant& value, const QString& domain) {
  const QVariant stored = PreferenceFileFormat::Normalize(value);
  if (!stored.isValid()) {
    Log(QStringLiteral("Preferences: the value for \"%1\" cannot be stored and was not changed.").arg(key));
    return;
  }
  QMutexLocker locker(&mLock);
  Domain* entry = Open(domain);
  if (!entry) return;
  Apply(*entry, key, stored);
}

void PreferenceFileDomains::SetMultiple(const Dictionary& keysToSet, const QStringList& keysToRemove,
                                        const QString& domain) {
  QMutexLocker locker(&mLock);
  Domain* entry = Open(domain);
  if (!entry) return;
  for (qsizetype i = 0; i < keysToSet.Count(); ++i) {
    const QVariant stored = PreferenceFileFormat::Normalize(keysToSet.ValueAt(i));
    if (stored.isValid()) Apply(*entry, keysToSet.Key(i), stored);
  }
  for (const QString& key : keysToRemove) Apply(*entry, key, QVariant());
}

std::optional<Dictionary> PreferenceFileDomains::CopyMultiple(const QStringList& keys,
                                                              const QString& domain) {
  QMutexLocker locker(&mLock);
  Domain* entry = Open(domain);
  if (!entry || !entry->readable) return std::nullopt;
  Dictionary out;
  for (const QString& key : keys) {
    if (entry->values.HasKey(key)) out.SetValue(key, entry->values.Value(key));
  }
  return out;
}

bool PreferenceFileDomains::Synchronize(const QString& domain, bool anyUser, bool anyHost) {
  Q_UNUSED(anyHost);  // one machine, one file: every host reads the same values
  if (anyUser) return false;  // other users' settings are not this process's to write
  QMutexLocker locker(&mLock);
  return SyncLocked(domain);
}

bool PreferenceFileDomains::SyncLocked(const QString& domain) {
  const QString path = FilePath(domain);
  if (path.isEmpty()) return false;
  Domain* entry = Open(domain);
  FileLock lock(path);

  Dictionary onDisk;
  QString message;
  QString reason;
  const ReadResult read = ReadDomainFile(path, onDisk, message, reason);
  if (read == ReadResult::Busy) {
    // The file may be perfectly good: it is neither set aside nor written over a guess of it,
    // and the changes wait for the next synchronisation.
    Log(QStringLiteral("Preferences: ") + message);
    if (!entry->pending.empty()) {
      mLastWriteFailure = message;
      Tell({Notice::Kind::NotWritten, path, reason, QString()});
    }
    return false;
  }
  if (read == ReadResult::Failed) {
    if (entry->pending.empty()) {
      // Keep what this process knows; the file stays as it is until there is something to write.
      entry->readable = false;
      return false;
    }
    // An unreadable file is kept aside, never silently overwritten.
    const QString aside = path + QStringLiteral(".unreadable");
    QFile::remove(aside);
    if (!QFile::rename(path, aside)) {
      Log(QStringLiteral("Preferences: ") + message);
      Tell({Notice::Kind::Unreadable, path, reason, QString()});
      return false;
    }
    Log(QStringLiteral("Preferences: ") + message + QStringLiteral(" It was kept as ") + aside + QLatin1Char('.'));
    Tell({Notice::Kind::Unreadable, path, reason, aside});
    onDisk = entry->values;
  }
  entry->readable = true;
  if (entry->pending.empty()) {
    entry->values = onDisk;
    return true;
  }
  const Dictionary before = read == ReadResult::Read ? onDisk : Dictionary();
  for (const Change& change : entry->pending) {
    if (change.value.isValid()) {
      onDisk.SetValue(change.key, change.value);
    } else {
      onDisk.Remove(change.key);
    }
  }
  // Changes that leave a private file's values as they are need no write: a launch sets some
  // values to what they already are, and each write is a synced replacement of the file.
  if (read == ReadResult::Read && onDisk == before && IsPrivateFile(path)) {
    entry->pending.clear();
    entry->values = onDisk;
    return true;
  }
  QByteArray text;
  reason.clear();
  if (!PreferenceFileFormat::Write(onDisk, text, message) || !WriteFileAtomically(path, text, message, reason)) {
    Log(QStringLiteral("Preferences: ") + message);
    mLastWriteFailure = message;
    // Only changes of a value are lost: a write that would have made the file private alone is not.
    if (read != ReadResult::Read || onDisk != before)
      Tell({Notice::Kind::NotWritten, path, reason.isEmpty() ? message : reason, QString()});
    return false;  // the changes stay pending for the next synchronisation
  }
  mLastWriteFailure.clear();
  entry->pending.clear();
  entry->values = onDisk;
  return true;
}

QString PreferenceFileDomains::LastWriteFailure() {
  QMutexLocker locker(&mLock);
  return mLastWriteFailure;
}

bool PreferenceFileDomains::SynchronizeAll() {
  QMutexLocker locker(&mLock);
  bool ok = true;
  const QStringList paths = mDomains.keys();
  for (const QString& path : paths) {
    const QString name = QFileInfo(path).completeBaseName();
    const QString domain = name == QLatin1String(".GlobalPreferences") ? kAnyApplication : name;
    if (!SyncLocked(domain)) ok = false;
  }
  return ok;
}
