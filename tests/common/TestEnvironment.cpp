#include "common/TestEnvironment.h"

#include <QDir>
#include <QUuid>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString gHome;

void RemoveHome() {
  if (!gHome.isEmpty()) QDir(gHome).removeRecursively();
}
}  // namespace

namespace TestEnvironment {

void IsolateHome() {
  if (!gHome.isEmpty()) return;
  std::string tmpl = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/norvalk-test-XXXXXX";
  char* made = mkdtemp(tmpl.data());
  if (!made) std::abort();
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
