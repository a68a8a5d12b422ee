#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <climits>
#include <cstdlib>
#include <unistd.h>

#include "files/FileBookmarkProvider.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/stage/PosixFile.h"
#include "files/SmartFolderItemBRV.h"
#include "metadata/AsyncFileMetadata.h"
#include "metadata/MetadataInternal.h"

namespace AsyncFileMetadata {
namespace {

using Internal::HasNul;
using Internal::MessageOf;

bool Usable(const QString& text) { return !text.isEmpty() && !HasNul(text); }

// Asked of the system as named: "a.json/" is no file, and ".." is the system's to resolve.
bool ExistingItem(const QString& file) { return !file.isEmpty() && PosixFile::StatusOf(file, true).Exists; }

// The path with "." and empty steps dropped and each ".." taken by the system from the folder
// before it (after a link to a folder, ".." leads out of the link's target, not back to where
// the link stands). The folders before a ".." come back as the system found them, the others
// stay as named. Empty when a ".." has no folder to leave: the path then names nothing. folderOnly is set when a trailing "/", "." or ".." asks for a
// folder.
QString WithoutDotSteps(const QString& path, bool& folderOnly) {
  const QStringList steps = path.split(QLatin1Char('/'));
  QString item;
  folderOnly = false;
  for (const QString& step : steps) {
    folderOnly = step.isEmpty() || step == QLatin1String(".") || step == QLatin1String("..");
    if (step.isEmpty() || step == QLatin1String(".")) continue;
    if (step == QLatin1String("..")) {
      const QByteArray native = PosixFile::Encode((item.isEmpty() ? QStringLiteral("/") : item) + QStringLiteral("/.."));
      char resolved[PATH_MAX];
      if (!::realpath(native.constData(), resolved)) return QString();
      item = PosixFile::Decode(QByteArray(resolved));
      if (item == QLatin1String("/")) item.clear();
      continue;
    }
    item += QLatin1Char('/') + step;
  }
  if (item.isEmpty()) {
    item = QStringLiteral("/");
    folderOnly = false;  // the root is a folder
  }
  return item;
}

}  // namespace

QString FileItemResolvingAliases(const QString& path, std::optional<PosixFile::Status>* look) {
  if (path.isEmpty() || HasNul(path)) throw RuntimeException(QStringLiteral("The path names no file."));
  if (!path.startsWith(QLatin1Char('/'))) throw RuntimeException(QStringLiteral("The path is not absolute: ") + path);
  bool folderOnly = false;
  QString item = WithoutDotSteps(path, folderOnly);
  // What the system cannot walk is left as given: every look at it finds nothing.
  const auto unwalkable = [&](const QString& given) {
    if (look) *look = PosixFile::StatusOf(given, false);
    return given;
  };
  if (item.isEmpty()) return unwalkable(path);
  // The final link only, as far as a chain of links goes; the folders on the way stay as named.
  for (int hop = 0; hop < 40; ++hop) {
    // One look that does not follow: what is not a link is then known as a followed look would
    // know it.
    const PosixFile::Status status = PosixFile::StatusOf(item, false);
    if (!status.Exists || !S_ISLNK(status.Mode)) {
      // A name that asks for a folder ("a.json/") names no regular file.
      if (folderOnly && status.Exists && !S_ISDIR(status.Mode)) return unwalkable(item + QLatin1Char('/'));
      if (look) *look = status;
      return item;
    }
    const QByteArray native = PosixFile::Encode(item);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(native.constData(), target, sizeof target);
    if (length < 0) return item;  // gone meanwhile
    const QString text = PosixFile::Decode(QByteArray(target, static_cast<int>(length)));
    const QString joined =
        text.startsWith(QLatin1Char('/')) ? text : FolderItemExtension::Parent(item) + QLatin1Char('/') + text;
    bool targetFolderOnly = false;
    const QString next = WithoutDotSteps(joined, targetFolderOnly);
    if (next.isEmpty()) return unwalkable(joined);
    item = next;
    folderOnly = folderOnly || targetFolderOnly;
  }
  return item;
}

QString ResolveFileBookmark(const QString& path, const QByteArray& bookmark, FileScope& scope,
                            QByteArray& renewedBookmark, std::optional<PosixFile::Status>* look) {
  if (look) look->reset();
  scope = FileScope();
  renewedBookmark.clear();
  QString file;
  if (!bookmark.isEmpty()) {
    try {
      const auto provider = FileBookmarkProvider::Current();
      QString location;
      bool stale = false;
      FileBookmarkProvider::Error error;
      // The provider never asks the user and never mounts anything.
      if (!provider->Resolve(bookmark, location, stale, error)) location.clear();
      scope.URL = location;
      if (!location.isEmpty()) {
        scope.Started = provider->StartAccess(location);
        file = FolderItemExtension::NativePath(location);
        if (ExistingItem(file) && stale) {
          QByteArray renewed;
          if (!provider->Create(file, renewed, error)) throw RuntimeException(error.Description);
          renewedBookmark = renewed;
        }
      }
    } catch (...) {
      file.clear();
      renewedBookmark.clear();
    }
  }
  if (!ExistingItem(file)) {
    ReleaseFileScope(scope);
    if (Usable(path)) file = FileItemResolvingAliases(path, look);
  }
  return file;
}

QString LegacyFallback(const QString& file, const SmartFolderItemBRV* reference, std::optional<PosixFile::Status>* look) {
  if (!reference) return file;
  QString item = file;
  if (Usable(reference->LocateURLPath) && !ExistingItem(item)) {
    const QString fromURL = SmartFolderItemBRV::FileFromURLPath(reference->LocateURLPath);
    if (fromURL.isEmpty()) throw RuntimeException(QStringLiteral("The location is not a file URL: ") + reference->LocateURLPath);
    item = FileItemResolvingAliases(fromURL, look);
  }
  if (Usable(reference->LocateShellPath) && !ExistingItem(item)) {
    const QString fromShell = SmartFolderItemBRV::FileFromShellPath(reference->LocateShellPath);
    if (fromShell.isEmpty()) throw RuntimeException(QStringLiteral("The shell path is malformed: ") + reference->LocateShellPath);
    item = FileItemResolvingAliases(fromShell, look);
  }
  return item;
}

void ReleaseFileScope(FileScope& scope) {
  if (!scope.URL.isEmpty() && scope.Started) {
    scope.Started = false;  // before the stop, so a failing stop is never repeated
    FileBookmarkProvider::Current()->StopAccess(scope.URL);
  }
  scope.URL.clear();
}

SnapshotPtr ResolveAction(const QString& path, const QString& referenceText, FileScope& scope) {
  RequireWorker();
  auto result = std::make_shared<ResolveSnapshot>();
  try {
    const auto reference = SmartFromXML(referenceText);
    const QString wanted = path.isEmpty() ? reference->LocatePath : path;
    QByteArray renewed;
    QString file = ResolveFileBookmark(wanted, reference->LocateMacBookmarkData, scope, renewed);
    file = LegacyFallback(file, reference.get());
    if (ExistingItem(file)) {
      result->Exists = true;
      result->File = file;
      result->Path = FolderItemExtension::NativePath(file);
      // Checked again on the main thread before the file is opened or revealed.
      const QString identity = Internal::CurrentDevIno(file);
      if (!identity.isEmpty()) result->Identity = identity;
    } else {
      result->Exists = false;
      result->Error = QStringLiteral("The file is unavailable. Reconnect its drive or choose it again.");
    }
  } catch (const std::exception& error) {
    result->Exists = false;
    result->Error = QStringLiteral("The file could not be resolved. ") + MessageOf(error);
  }
  return result;
}

}  // namespace AsyncFileMetadata
