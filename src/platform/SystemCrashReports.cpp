#include "platform/SystemCrashReports.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace SystemCrashReports {

QString ReportsFolder(const QString& bundleIdentifier) {
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty() || !QDir::isAbsolutePath(state)) state = QDir::homePath() + QStringLiteral("/.local/state");
  return QDir::cleanPath(state) + QLatin1Char('/') + bundleIdentifier + QStringLiteral("/DiagnosticReports");
}

FileFacts Look(const QString& path) {
  FileFacts facts;
  struct statx info {};
  if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0) {
    return facts;
  }
  facts.present = true;
  facts.regular = S_ISREG(info.stx_mode);
  facts.folder = S_ISDIR(info.stx_mode);
  facts.fileNumber = qint64(info.stx_ino);
  facts.systemNumber = qint64(makedev(info.stx_dev_major, info.stx_dev_minor));
  facts.size = qint64(info.stx_size);
  if (info.stx_mask & STATX_BTIME) facts.created = info.stx_btime.tv_sec + info.stx_btime.tv_nsec / 1e9;
  if (info.stx_mask & STATX_MTIME) facts.modified = info.stx_mtime.tv_sec + info.stx_mtime.tv_nsec / 1e9;
  return facts;
}

double ReportTime(const FileFacts& facts) { return facts.created != 0 ? facts.created : facts.modified; }

}  // namespace SystemCrashReports
