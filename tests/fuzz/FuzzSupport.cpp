/*
 * Gives the fuzz harnesses one way to stop at a broken property, and a temporary home prepared
 * before the first input.
 */
#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string_view>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

void Fail(const char* harness, const QString& what) {
  std::fprintf(stderr, "\n%s: property failed: %s\n", harness, what.toUtf8().constData());
  std::fflush(stderr);
  std::abort();
}

}  // namespace FuzzSupport

// Run once before the first input, by libFuzzer and by the corpus replay alike.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Static, so the folder lasts as long as the process and is removed at normal exit. The
  // variables are set before the application object exists, so Qt finds the private paths from the
  // start.
  static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/norvalk-fuzz-XXXXXX"));
  if (home.isValid()) {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      const QString folder = name == std::string_view("HOME") ? home.path() : home.path() + u'/' + QString::fromLatin1(name);
      QDir().mkpath(folder);
      qputenv(name, QFile::encodeName(folder));
    }
  }
  static QCoreApplication application(*argc, *argv);
  return 0;
}
