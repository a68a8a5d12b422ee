/*
 * Turns path strings into one absolute, cleaned form and builds the path and file name helpers on
 * it. NativePath is the base: the comparing, splitting, joining and testing functions pass their
 * input through it, so relative paths count from the current directory at the time of the call.
 * ResolveSaveDestination combines these with link reading to find the real place a save writes to.
 * The name helpers at the end work on bare text and never touch the disk. An empty string is the
 * answer for failure throughout the path functions.
 */
#include "files/stage/FolderItemExtensionStage.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "files/stage/PosixFile.h"

namespace FolderItemExtension {

// ---- Paths -------------------------------------------------------------------------------

QString NativePath(const QString& item) {
  // Without this, an empty item would turn into the current directory.
  if (item.isEmpty()) return {};
  if (QDir::isAbsolutePath(item)) return QDir::cleanPath(item);
  return QDir::cleanPath(QDir::current().absoluteFilePath(item));
}

bool SameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  // Equal text settles it without the disk, so two equal paths match even when nothing exists
  // there; otherwise device and inode decide, which also matches hard links.
  if (NativePath(a) == NativePath(b)) return true;
  const PosixFile::Status first = PosixFile::StatusOf(a, true);
  if (!first.Exists) return false;
  const PosixFile::Status second = PosixFile::StatusOf(b, true);
  return second.Exists && first.Device == second.Device && first.Inode == second.Inode;
}

QString Parent(const QString& item) {
  const QString path = NativePath(item);
  if (path.isEmpty() || path == QLatin1String("/")) return {};
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return {};
  // "/a" has its only slash at 0, where left(0) would give an empty string instead of the root.
  if (slash == 0) return QStringLiteral("/");
  return path.left(slash);
}

QString Name(const QString& item) {
  const QString path = NativePath(item);
  if (path == QLatin1String("/")) return {};
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString Child(const QString& folder, const QString& name) {
  // The result must lie directly inside folder, and a NUL would cut the path short in system
  // calls.
  if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") ||
      name == QLatin1String("..") || name.contains(QLatin1Char('/')) ||
      name.contains(QChar(u'\0')))
    return {};
  const QString base = NativePath(folder);
  return base == QLatin1String("/") ? base + name : base + QLatin1Char('/') + name;
}

bool Exists(const QString& item) {
  struct stat st {};
  // stat follows links, so a dangling link counts as absent.
  return !item.isEmpty() && ::stat(PosixFile::Encode(NativePath(item)).constData(), &st) == 0;
}

bool IsFolder(const QString& item) {
  struct stat st {};
  return !item.isEmpty() && ::stat(PosixFile::Encode(NativePath(item)).constData(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

QString ResolveSaveDestination(const QString& destination) {
  QString path = NativePath(destination);
  if (path.isEmpty()) return {};
  // Follow a link at the destination to what it names, hop by hop, so a dangling link is
  // followed as well; the kernel's own hop limit bounds a loop.
  for (int hop = 0; hop < 40; ++hop) {
    const QByteArray native = PosixFile::Encode(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(native.constData(), target.data(), target.size());
    // readlink adds no terminator and cuts silently, so a full buffer may hold a shortened target.
    if (length <= 0 || length >= target.size()) return {};
    target.truncate(length);
    const QString next = PosixFile::Decode(target);
    path = QDir::isAbsolutePath(next) ? QDir::cleanPath(next)
                                      : QDir::cleanPath(Parent(path) + QLatin1Char('/') + next);
    // Reached only when the 40th item in the chain is still a link.
    if (hop == 39) return {};
  }
  const QString folder = Parent(path);
  const QString name = Name(path);
  if (folder.isEmpty() || name.isEmpty()) return {};
  // Only the folder is resolved, since the file itself need not exist yet.
  char* real = ::realpath(PosixFile::Encode(folder).constData(), nullptr);
  if (!real) return {};
  const QString realFolder = PosixFile::Decode(QByteArray(real));
  std::free(real);
  return Child(realFolder, name);
}

// ---- Names and extensions ----------------------------------------------------------------

QString FileExtension(const QString& name, bool withDot) {
  if (!name.contains(QLatin1Char('.'))) return {};
  const QStringList parts = name.split(QLatin1Char('.'));
  // A lone leading dot marks a hidden name: ".profile" has no extension, "a.tar.gz" gives "gz".
  if (parts.size() == 2 && parts.first().isEmpty()) return {};
  return withDot ? QLatin1Char('.') + parts.last() : parts.last();
}

QString FileNameWithoutExtension(const QString& name) {
  QStringList parts = name.split(QLatin1Char('.'));
  if (parts.size() < 2) return name;
  if (parts.size() == 2 && parts.first().isEmpty()) return name;
  parts.removeLast();
  return parts.join(QLatin1Char('.'));
}

QString FileNameWithNewExtension(const QString& name, const QString& newExtension) {
  const QString base = FileNameWithoutExtension(name);
  // The base gives way, not the extension: with ".txt" it keeps at most 251 UTF-16 units. No dot
  // is added, so newExtension must bring its own.
  const qsizetype keep = qMax<qsizetype>(0, 255 - newExtension.size());
  return base.left(keep) + newExtension;
}

QString CleanFileName(const QString& name) {
  // Each replacement is one for one, so "a/b:c" becomes "a_b_c" at the same length.
  QString cleaned = name;
  cleaned.replace(QLatin1Char(':'), QLatin1Char('_'));
  cleaned.replace(QLatin1Char('/'), QLatin1Char('_'));
  cleaned.replace(QLatin1Char('\\'), QLatin1Char('_'));
  return cleaned;
}

}  // namespace FolderItemExtension
