/*
 * Finds the user's real home folder and obtains lasting access to it when the process runs in a
 * sandbox. EnsureHomeFolderScope first tries the remembered or computed home, then a stored
 * bookmark, then the system home when unsandboxed, and finally a dialog. The results live in one
 * shared state, which StopHomeFolderAccess reads to end an access that was started. All system
 * calls go through a replaceable platform object, so the order of these steps does not depend on
 * the system.
 */
#include "core/HomeFolderAccess.h"

#include <QDir>
#include <QFileInfo>

namespace {

std::shared_ptr<HomeFolderPlatform>& Platform() {
  static std::shared_ptr<HomeFolderPlatform> platform = std::make_shared<LinuxHomeFolderPlatform>();
  return platform;
}

bool IsFolder(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  return info.exists() && info.isDir();
}

// Outside a sandbox an existing folder is enough. Inside one, the folder and its Library must also
// be readable, since a path may be known while access to it is not granted.
bool IsUsableHome(const QString& folder, bool sandboxed) {
  if (!IsFolder(folder)) return false;
  if (!sandboxed) return true;
  const QString library = QDir(folder).filePath(QStringLiteral("Library"));
  return QFileInfo(folder).isReadable() && IsFolder(library) && QFileInfo(library).isReadable();
}

// The root has no parent here: the empty result ends the climb in UserHomeActualBRV.
QString ParentOf(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  if (clean == QLatin1String("/") || clean.isEmpty()) return QString();
  return QFileInfo(clean).path();
}

}  // namespace

namespace GlobalMethods {

HomeFolderState& HomeState() {
  static HomeFolderState state;
  return state;
}

void ResetHomeFolderState() { HomeState() = HomeFolderState(); }

// Replacing the platform may destroy the previous one, so a reference from
// CurrentHomeFolderPlatform must not be kept across this call. A null pointer brings back the
// Linux layer.
void SetHomeFolderPlatform(std::shared_ptr<HomeFolderPlatform> platform) {
  Platform() = platform ? std::move(platform) : std::make_shared<LinuxHomeFolderPlatform>();
}

HomeFolderPlatform& CurrentHomeFolderPlatform() { return *Platform(); }

// A platform that throws counts as unsandboxed.
bool IsSandboxed() {
  try {
    return Platform()->IsSandboxed();
  } catch (...) {
    return false;
  }
}

QString UserHomeActualBRV() {
  HomeFolderState& state = HomeState();
  // An empty path means undetermined, so a failed lookup is tried again on the next call.
  if (!state.xHomeStatic.isEmpty()) return state.xHomeStatic;
  HomeFolderPlatform& platform = *Platform();
  if (!IsSandboxed()) {
    state.xHomeStatic = platform.SystemHome();
    return state.xHomeStatic;
  }
  QString candidate = platform.SystemHome();
  // Climbs from the container towards the real home, recognised by its Library/Containers folder.
  // From /Users/u/Library/Containers/app/Data, four steps up reach /Users/u. At most eleven
  // folders are tested.
  for (int i = 0; i < 11 && !candidate.isEmpty(); ++i) {
    const QString library = QDir(candidate).filePath(QStringLiteral("Library"));
    if (IsFolder(library) && IsFolder(QDir(library).filePath(QStringLiteral("Containers")))) {
      state.xHomeStatic = candidate;
      return candidate;
    }
    candidate = ParentOf(candidate);
  }
  const QString users = QDir(platform.FirstVolume()).filePath(QStringLiteral("Users"));
  const QString name = platform.ShortUserName();
  // Last resort: the home is put together from the Users folder and the short name. The path
  // itself is not tested here; EnsureHomeFolderScope does that with IsUsableHome.
  state.xHomeStatic = IsFolder(users) && !name.isEmpty() ? QDir(users).filePath(name) : QString();
  return state.xHomeStatic;
}

void StopHomeFolderAccess() {
  HomeFolderState& state = HomeState();
  // Clearing the flag keeps a second call from stopping the same access twice.
  if (state.xHomeWasAccessed && !state.xHomeURL.isEmpty()) {
    Platform()->StopAccess(state.xHomeURL);
    state.xHomeWasAccessed = false;
  }
}

bool EnsureHomeFolderScope(QObject* window, bool mayAsk) {
  HomeFolderPlatform& platform = *Platform();
  HomeFolderState& state = HomeState();
  const bool sandboxed = IsSandboxed();
  if (state.xHomeStatic.isEmpty()) state.xHomeStatic = UserHomeActualBRV();
  if (IsUsableHome(state.xHomeStatic, sandboxed)) return true;

  const QByteArray bookmark = platform.ReadBookmarkPreference();
  if (!bookmark.isEmpty()) {
    // The earlier access has to end before xHomeURL is overwritten, because that path is what
    // StopAccess needs.
    StopHomeFolderAccess();
    QString path;
    bool isStale = false;
    if (platform.ResolveBookmark(bookmark, path, isStale)) {
      state.xHomeURL = path;
      state.xHomeWasAccessed = platform.StartAccess(path);
      if (!path.isEmpty()) {
        state.xHomeStatic = QFileInfo(path).isAbsolute() ? QDir::cleanPath(path) : QString();
      }
      // A stale bookmark still resolved, so it is replaced while the folder can be reached. If no
      // new one can be made, the stored one stays.
      if (isStale && IsFolder(state.xHomeStatic)) {
        const QByteArray renewed = platform.CreateBookmark(state.xHomeStatic);
        if (!renewed.isEmpty()) platform.WriteBookmarkPreference(renewed);
      }
      if (IsUsableHome(state.xHomeStatic, sandboxed)) return true;
    }
    // A bookmark that leads nowhere usable is dropped; access started above stays on.
    platform.WriteBookmarkPreference(QByteArray());
  }

  if (!sandboxed) {
    state.xHomeStatic = platform.SystemHome();
    return IsFolder(state.xHomeStatic);
  }
  if (!mayAsk) return false;

  const QString chosen = platform.ChooseFolder(
      window, QStringLiteral("Grant Home Folder Access"),
      QStringLiteral("Select your Home folder to allow scanning and cleaning."),
      QStringLiteral("Grant Access"), QStringLiteral("Cancel"), platform.SystemHome());
  if (chosen.isEmpty()) return false;
  // The chosen folder must equal the known home apart from letter case and redundant path parts.
  // With no known home there is nothing to compare, and the choice is taken as it is.
  const QString real = UserHomeActualBRV();
  if (!real.isEmpty() &&
      QDir::cleanPath(chosen).compare(QDir::cleanPath(real), Qt::CaseInsensitive) != 0) {
    platform.ShowMessage(QStringLiteral("Please select your Home folder."));
    return false;
  }
  // Nothing is stored or recorded until the bookmark exists, so a failure here leaves the earlier
  // preference and state as they were.
  const QByteArray created = platform.CreateBookmark(chosen);
  if (created.isEmpty()) {
    platform.ShowMessage(QStringLiteral("Failed to create Home folder permission bookmark."));
    return false;
  }
  platform.WriteBookmarkPreference(created);
  state.xHomeStatic = chosen;
  state.xHomeURL = chosen;
  state.xHomeWasAccessed = platform.StartAccess(chosen);
  return IsUsableHome(state.xHomeStatic, sandboxed);
}

}  // namespace GlobalMethods
