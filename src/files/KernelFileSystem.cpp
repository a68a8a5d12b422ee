/*
 * Asks the kernel for a file system's type number and looks it up in a fixed table. One entry
 * point takes an open descriptor; the other takes a path and climbs it until something exists. An
 * empty answer covers an ordinary file system, a failed call and a build for another platform
 * alike, so callers cannot tell these apart.
 */
#include "files/KernelFileSystem.h"

#include "files/stage/PosixFile.h"

#include <QByteArray>

#include <cerrno>

#if defined(__linux__)
#include <sys/vfs.h>
#endif

namespace {

#if defined(__linux__)
struct Kind {
  unsigned long magic;
  const char* name;
};

// The magic numbers of <linux/magic.h>, spelled out: that header is not everywhere.
constexpr Kind kKinds[] = {
    {0x9fa0UL, "proc"},          {0x62656572UL, "sysfs"},    {0x64626720UL, "debugfs"},
    {0x74726163UL, "tracefs"},   {0x73636673UL, "securityfs"}, {0x27e0ebUL, "cgroup"},
    {0x63677270UL, "cgroup2"},   {0xcafe4a11UL, "bpf"},      {0x62656570UL, "configfs"},
    {0xde5e81e4UL, "efivarfs"},  {0x6165676cUL, "pstore"},   {0xf97cff8cUL, "selinuxfs"},
    {0x43415d53UL, "smackfs"},   {0x65735543UL, "fusectl"},  {0x42494e4dUL, "binfmt_misc"},
    {0x6e736673UL, "nsfs"},
};

// Without the mask, a signed 32-bit f_type of 0xcafe4a11 would widen to 0xffffffffcafe4a11 in a
// 64-bit unsigned long and match no row.
QString NameOf(const struct statfs& info) {
  // f_type is signed on some targets: the magic is compared as its 32 bits.
  const unsigned long magic = static_cast<unsigned long>(info.f_type) & 0xffffffffUL;
  for (const Kind& kind : kKinds)
    if (kind.magic == magic) return QString::fromLatin1(kind.name);
  return QString();
}
#endif

}  // namespace

namespace Files {

QString KernelFileSystemOf(int fd) {
#if defined(__linux__)
  struct statfs info {};
  int status = 0;
  do {
    status = ::fstatfs(fd, &info);
  } while (status != 0 && errno == EINTR);
  if (status == 0) return NameOf(info);
#else
  (void)fd;
#endif
  return QString();
}

QString KernelFileSystemAt(const QString& path) {
#if defined(__linux__)
  if (path.isEmpty()) return QString();
  QByteArray native = PosixFile::Encode(path);
  // A name not yet there is judged by the folder it would be made in.
  for (int depth = 0; depth < 4096 && !native.isEmpty(); ++depth) {
    struct statfs info {};
    int status = 0;
    do {
      status = ::statfs(native.constData(), &info);
    } while (status != 0 && errno == EINTR);
    if (status == 0) return NameOf(info);
    // Any other error, such as EACCES, ends the search unanswered: the folder above may lie on a
    // different file system.
    if (errno != ENOENT && errno != ENOTDIR) return QString();
    while (native.size() > 1 && native.endsWith('/')) native.chop(1);
    // With no x in /proc, /proc/x/y is cut to /proc/x, then to /proc, which answers "proc"; a bare
    // name falls back to the current folder.
    const qsizetype slash = native.lastIndexOf('/');
    if (slash < 0) native = QByteArray(".");
    else if (slash == 0) native = QByteArray("/");
    else native.truncate(slash);
    // Nothing is left to cut here: a failing "/" would otherwise be retried until the depth limit.
    if (native == "/" || native == ".") {
      status = ::statfs(native.constData(), &info);
      return status == 0 ? NameOf(info) : QString();
    }
  }
#else
  (void)path;
#endif
  return QString();
}

QString KernelFileSystemSaveRefused(const QString& name) {
  return QStringLiteral("This file is part of the system's ") + name +
         QStringLiteral(" file system: saving would change the system itself, not a file. Nothing was written; "
                        "choose another location to keep your edits.");
}

}  // namespace Files
