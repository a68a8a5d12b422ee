/*
 * Stores each key as a Base64 text file named after its tag and reads it back after checking the
 * file's kind and size. FilePath maps a tag to a path, and Find and Add both refuse a tag for
 * which it returns an empty one. Add never replaces a file: if one is already there, it calls Find
 * and hands back the stored key. Find reports an absent file as NotFound, separate from the
 * failures that carry a message.
 */
#include "platform/KeyFileStore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Base64.h"
#include "platform/PrivateFileWrite.h"

namespace {

constexpr qint64 kMaximumKeyFile = 16 * 1024;

// Reads errno at the time of the call, so it must come before any call that could change it.
QString ErrnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool EnsurePrivateFolder(const QString& folder, QString& message) {
  const QFileInfo info(folder);
  if (!info.exists()) {
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent)) {
      message = QStringLiteral("Cannot create the folder %1.").arg(parent);
      return false;
    }
    // Another process may create the folder after the exists() check, so EEXIST is not a failure.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
      message = QStringLiteral("Cannot create the folder %1: %2").arg(folder, ErrnoText());
      return false;
    }
  }
  return true;
}

}  // namespace

KeyFileStore::KeyFileStore(QString folder) : mFolder(std::move(folder)) {}

QString KeyFileStore::Folder() const {
  if (!mFolder.isEmpty()) return mFolder;
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/') +
         QStringLiteral(NORVALK_BUNDLE_IDENTIFIER);
}

QString KeyFileStore::FilePath(const QByteArray& tag) const {
  static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,200}$"));
  const QString name = QString::fromUtf8(tag);
  // A name with a slash, a leading dot or two dots in a row gives an empty path, so the file stays
  // directly inside Folder(): "a.b-1" becomes "a.b-1.key", while "../x" is refused.
  if (!valid.match(name).hasMatch() || name.contains(QStringLiteral(".."))) return {};
  return Folder() + QLatin1Char('/') + name + QStringLiteral(".key");
}

ProtectedKeyStore::Result KeyFileStore::Find(const QByteArray& tag, QByteArray& key, QString& message) {
  // Cleared first, so the key is empty on every result but Found.
  key.clear();
  const QString path = FilePath(tag);
  if (path.isEmpty()) {
    message = QStringLiteral("The key tag cannot name a key file.");
    return Result::Failed;
  }
  // O_NOFOLLOW refuses a symbolic link as the last path component. O_NONBLOCK keeps the open from
  // waiting on a FIFO, which the file type check then rejects.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return Result::NotFound;
    message = QStringLiteral("Cannot open the key file %1: %2").arg(path, ErrnoText());
    return Result::Failed;
  }
  struct stat info {};
  // Checks the opened descriptor rather than the path, so the answer concerns the very file that
  // is read. The size limit also bounds the buffer allocated next.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaximumKeyFile) {
    ::close(fd);
    message = QStringLiteral("%1 is not a key file.").arg(path);
    return Result::Failed;
  }
  QByteArray text(qsizetype(info.st_size), '\0');
  qsizetype got = 0;
  // A read may deliver fewer bytes than asked for, so the loop continues up to the size from fstat
  // and retries after a signal.
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  text.resize(got);
  // Trimming removes the newline that Add writes after the Base64 text.
  const std::optional<QByteArray> decoded = Base64::DecodeStrict(text.trimmed());
  if (!decoded || decoded->isEmpty()) {
    message = QStringLiteral("The key file %1 cannot be read.").arg(path);
    return Result::Failed;
  }
  key = *decoded;
  return Result::Found;
}

ProtectedKeyStore::Result KeyFileStore::Add(const QByteArray& tag, QByteArray& key, QString& message) {
  const QString path = FilePath(tag);
  if (path.isEmpty()) {
    message = QStringLiteral("The key tag cannot name a key file.");
    return Result::Failed;
  }
  if (!EnsurePrivateFolder(Folder(), message)) return Result::Failed;
  // Published without replacing: when another process got there first, its key wins.
  const PrivateFile::Outcome written = PrivateFile::Write(path, key.toBase64() + '\n', false);
  switch (written.failed) {
    case PrivateFile::Step::None:
      break;
    case PrivateFile::Step::Create:
      message = QStringLiteral("Cannot create the key file %1: %2").arg(path, written.detail);
      return Result::Failed;
    case PrivateFile::Step::Write:
      message = QStringLiteral("Cannot write the key file %1: %2").arg(path, written.detail);
      return Result::Failed;
    case PrivateFile::Step::Publish:
      if (written.taken) {
        QByteArray existing;
        const Result found = Find(tag, existing, message);
        // The caller's key is overwritten with the stored one, so it must use the key as it stands
        // after the call.
        if (found == Result::Found) key = existing;
        // NotFound, possible when the file was removed in between, is turned into Failed.
        return found == Result::Found ? Result::Found : Result::Failed;
      }
      message = QStringLiteral("Cannot store the key file %1: %2").arg(path, written.detail);
      return Result::Failed;
  }
  return Result::Found;
}
