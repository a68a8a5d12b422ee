/*
 * Points the process's environment at freshly made temporary folders and deletes them at normal
 * exit. IsolateHome makes the folders and records their paths in two file-level strings, which the
 * other functions and the exit handler read. It has to run before NewScratchFolder: with no home
 * recorded, scratch paths would start at the file system's root.
 */
#include "common/TestEnvironment.h"

#include <QDir>
#include <QUuid>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString gHome;
QString gShared;

void RemoveHome() {
  if (!gHome.isEmpty()) QDir(gHome).removeRecursively();
  if (!gShared.isEmpty()) QDir(gShared).removeRecursively();
}
}  // namespace

namespace TestEnvironment {

void IsolateHome() {
  // A repeated call keeps the first home, so the exit handler is registered just once.
  if (!gHome.isEmpty()) return;
  const std::string temp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  // mkdtemp writes the chosen name over the X's in place, so made points into tmpl.
  std::string tmpl = temp + "/norvalk-test-XXXXXX";
  char* made = mkdtemp(tmpl.data());
  if (!made) std::abort();
  // The folder every user shares for the saves set aside from read-only folders, as /var/tmp is,
  // kept apart from other test programs' and open to the other users some tests act as.
  std::string shared = temp + "/norvalk-shared-XXXXXX";
  // mkdtemp gives access to the owner alone, hence the chmod; the sticky bit keeps users from
  // deleting each other's entries.
  if (!mkdtemp(shared.data()) || chmod(shared.c_str(), 01777) != 0) std::abort();
  gShared = QString::fromLocal8Bit(shared.c_str());
  setenv("NORVALK_SET_ASIDE_ROOT", shared.c_str(), 1);
  gHome = QString::fromLocal8Bit(made);
  const QByteArray home = gHome.toLocal8Bit();
  setenv("HOME", home.constData(), 1);
  for (const char* sub : {"config", "data", "cache", "state", "runtime"}) {
    const QByteArray path = home + "/xdg-" + sub;
    mkdir(path.constData(), 0700);
  }
  setenv("XDG_CONFIG_HOME", (home + "/xdg-config").constData(), 1);
  setenv("XDG_DATA_HOME", (home + "/xdg-data").constData(), 1);
  setenv("XDG_CACHE_HOME", (home + "/xdg-cache").constData(), 1);
  setenv("XDG_STATE_HOME", (home + "/xdg-state").constData(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/xdg-runtime").constData(), 1);
  setenv("TMPDIR", home.constData(), 1);
  // Registered after the path strings were constructed, so it runs before they are destroyed.
  std::atexit(RemoveHome);
}

QString HomeFolder() { return gHome; }

QString NewScratchFolder(const QString& hint) {
  const QString path = gHome + QLatin1Char('/') + hint + QLatin1Char('-') +
                       QUuid::createUuid().toString(QUuid::Id128);
  QDir().mkpath(path);
  return path;
}

}  // namespace TestEnvironment
