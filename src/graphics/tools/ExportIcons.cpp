// Writes the application icon, as the program draws it for its windows, into an icon-theme
// folder: <folder>/<size>x<size>/apps/<name>.png for every size the icon holds.
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <cstdio>

#include "graphics/ProjectImages.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER NAME\n", argv[0]);
    return 2;
  }
  // Drawing needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  const QIcon icon = ProjectImages::ApplicationIcon();
  const QList<QSize> sizes = icon.availableSizes();
  if (sizes.isEmpty()) {
    std::fprintf(stderr, "the application icon could not be drawn\n");
    return 1;
  }
  for (const QSize& size : sizes) {
    const QString dir = folder + QStringLiteral("/%1x%2/apps").arg(size.width()).arg(size.height());
    const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(dir) || !icon.pixmap(size).save(file, "PNG")) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
