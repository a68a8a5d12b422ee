/*
 * Carries one save at a time from a private folder to its destination. NewStagingFile makes the
 * folder and names a file in it, the caller writes that file, CaptureWrittenOutput notes its
 * device and inode, Publish moves it into place, and Cleanup removes what is left. Publish refuses
 * to run until a capture has recorded an identity, and Cleanup deletes nothing that doesn't match
 * the stored ones.
 */
#include "LocalOutputStage.h"

#include "core/IOException.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

// A rename changes the folder's entries, so the folder itself is flushed to make the new name last
// through a crash.
void SyncFolder(const QString& folder) {
  const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

QString LocalOutputStage::NewStagingFile(const QString& destination) {
  if (!mWorkFolder.isEmpty()) throw IOException(QStringLiteral("A temporary output is already in use."));
  if (destination.isEmpty()) throw IOException(QStringLiteral("The output location is unavailable."));
  const QFileInfo info(destination);
  // mkdtemp fills in the X characters in place, so the path needs a writable buffer. Working
  // beside the destination keeps the later rename within one file system, which rename requires.
  QByteArray pattern = Native(info.absolutePath() + QStringLiteral("/.norvalk-save-XXXXXX"));
  if (!::mkdtemp(pattern.data()))
    throw IOException(QStringLiteral("A private temporary folder could not be prepared on the selected volume."));
  mWorkFolder = QFile::decodeName(pattern);
  struct stat st {};
  ::lstat(pattern.constData(), &st);
  mFolderDevice = st.st_dev;
  mFolderInode = st.st_ino;
  // section returns the whole name when there is no dot, hence the test below: notes.txt stages as
  // output.txt, README and .profile as output.tmp.
  QString extension = info.fileName().section(QLatin1Char('.'), -1);
  if (!info.fileName().contains(QLatin1Char('.')) || info.fileName().startsWith(QLatin1Char('.')) ||
      extension.isEmpty() || extension.size() > 16)
    extension = QStringLiteral("tmp");
  mStaging = mWorkFolder + QStringLiteral("/output.") + extension;
  return mStaging;
}

// lstat doesn't follow links, so a link or another folder put at the same path fails the
// comparison.
bool LocalOutputStage::OwnsWorkFolder() const {
  if (mWorkFolder.isEmpty()) return false;
  struct stat st {};
  return ::lstat(Native(mWorkFolder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_dev == mFolderDevice && st.st_ino == mFolderInode;
}

QString LocalOutputStage::StagingIdentity() const {
  struct stat st {};
  if (mStaging.isEmpty() || ::lstat(Native(mStaging).constData(), &st) != 0 || !S_ISREG(st.st_mode))
    return QString();
  return QString::number(st.st_dev) + QLatin1Char(':') + QString::number(st.st_ino);
}

// The first successful call records the identity and later calls compare with it, so a different
// file renamed over the staging path in between makes the next call return false.
bool LocalOutputStage::CaptureWrittenOutput() {
  ++mCaptureCalls;
  if (onCapture) onCapture(mCaptureCalls, mStaging);
  if (!OwnsWorkFolder()) return false;
  const QString identity = StagingIdentity();
  if (identity.isEmpty()) return false;
  if (mRecordedIdentity.isEmpty()) mRecordedIdentity = identity;
  return identity == mRecordedIdentity;
}

bool LocalOutputStage::Publish(const QString& destination, bool replace, QString& message) {
  message.clear();
  if (destination.isEmpty() || !OwnsWorkFolder() || mRecordedIdentity.isEmpty()) {
    message = QStringLiteral("The temporary output ownership could not be verified.");
    return false;
  }
  if (StagingIdentity() != mRecordedIdentity) {
    message = QStringLiteral("The temporary output changed during conversion.");
    return false;
  }
  if (beforePublish) beforePublish(mStaging);
  const QByteArray from = Native(mStaging);
  const QByteArray to = Native(destination);
  struct stat existing {};
  const bool exists = ::stat(to.constData(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    message = QStringLiteral("A folder already occupies the output location.");
    return false;
  }
  int result;
  if (replace && exists) {
    ::chmod(from.constData(), existing.st_mode & 07777);
    result = ::rename(from.constData(), to.constData());
  } else {
    // The flag makes the kernel refuse a name taken since the stat above, even when replace is
    // true; link, the fallback, refuses an existing name too.
    result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = ::link(from.constData(), to.constData());
      if (result == 0) ::unlink(from.constData());
    }
  }
  if (result != 0) {
    message = QStringLiteral("The completed output could not be saved.\n") +
              QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  SyncFolder(QFileInfo(destination).absolutePath());
  mStaging.clear();
  return true;
}

void LocalOutputStage::Cleanup() {
  // rmdir fails on a folder that isn't empty, so a file that doesn't match the recorded identity
  // stays on disk along with its folder.
  if (OwnsWorkFolder()) {
    if (!mStaging.isEmpty() && !mRecordedIdentity.isEmpty() && StagingIdentity() == mRecordedIdentity)
      ::unlink(Native(mStaging).constData());
    ::rmdir(Native(mWorkFolder).constData());
  }
  mWorkFolder.clear();
  mStaging.clear();
  mRecordedIdentity.clear();
  mCaptureCalls = 0;
}
