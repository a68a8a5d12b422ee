/*
 * Finds icon files by name in the theme folders and turns their bytes into sizes, thumbnails and
 * PNG data. IconForFile derives candidate names from a path, IconNamed answers each from a cache
 * under one mutex, and Search walks the themes on a miss. An icon found this way holds file paths
 * only; ReadIconData loads the bytes, and PropertiesOf and Thumbnail then work on those without
 * the shared state. Until a theme name is set, only hicolor and the pixmaps folders are searched.
 */
#include "platform/IconThemeLookup.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>
#include <QThread>

#include "platform/MimeKindCache.h"

namespace IconThemeLookup {
namespace {

struct ThemeFolder {
  QString Path;
  int Size = 0;
  bool Scalable = false;
};

struct Theme {
  bool Found = false;
  std::vector<ThemeFolder> Folders;
};

// Lock guards all the other members. The helpers that take a Lookup& do not lock, so their caller
// must already hold it.
struct Lookup {
  QMutex Lock;
  QString ThemeName;
  QStringList IconRoots;
  QStringList PixmapRoots;
  bool CustomRoots = false;
  QHash<QString, Theme> Themes;
  QHash<QString, ThemeIconPtr> Icons;  // a null entry remembers that no theme has the name
};

Lookup& State() {
  static Lookup lookup;
  return lookup;
}

const char* const kExtensions[] = {".png", ".svg", ".xpm"};

QStringList DataFolders() {
  QStringList folders;
  QString home = qEnvironmentVariable("XDG_DATA_HOME");
  if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
  folders << home;
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty()) dirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) folders << dir;
  return folders;
}

void DefaultRoots(Lookup& state) {
  // Runs on each lookup but fills the lists only once. Custom roots stay as given even when one
  // list is empty, so a test that sets only icon roots does not reach the system's pixmaps.
  if (state.CustomRoots || !state.IconRoots.isEmpty()) return;
  state.IconRoots << QDir::homePath() + QStringLiteral("/.icons");
  for (const QString& folder : DataFolders()) {
    state.IconRoots << folder + QStringLiteral("/icons");
    state.PixmapRoots << folder + QStringLiteral("/pixmaps");
  }
}

// index.theme: the [Icon Theme] group's Directories (and ScaledDirectories), each folder's
// Size, Scale and Type. Lines that do not parse are skipped.
Theme ReadTheme(const QStringList& roots, const QString& name) {
  Theme theme;
  for (const QString& root : roots) {
    QFile file(root + QLatin1Char('/') + name + QStringLiteral("/index.theme"));
    if (!file.open(QIODevice::ReadOnly)) continue;
    QHash<QString, QHash<QString, QString>> groups;
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
      const QString line = QString::fromUtf8(raw).trimmed();
      if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
      if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        group = line.mid(1, line.size() - 2);
        continue;
      }
      const qsizetype equals = line.indexOf(QLatin1Char('='));
      // Skips lines without an equals sign and lines with nothing before it.
      if (equals <= 0) continue;
      groups[group].insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    const auto& head = groups.value(QStringLiteral("Icon Theme"));
    QStringList folders = head.value(QStringLiteral("Directories")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    folders << head.value(QStringLiteral("ScaledDirectories")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    theme.Found = true;
    for (QString folder : folders) {
      folder = folder.trimmed();
      const auto& keys = groups.value(folder);
      bool sizeOk = false;
      const int size = keys.value(QStringLiteral("Size")).toInt(&sizeOk);
      if (!sizeOk || size <= 0) continue;
      // Size 16 with Scale 2 is stored as 32. A missing, unreadable or zero Scale counts as 1, so
      // the product stays positive.
      const int scale = qMax(1, keys.value(QStringLiteral("Scale"), QStringLiteral("1")).toInt());
      theme.Folders.push_back(
          {folder, size * scale, keys.value(QStringLiteral("Type")).compare(QLatin1String("Scalable"), Qt::CaseInsensitive) == 0});
    }
    break;  // the first root that holds the theme's index decides its folders
  }
  return theme;
}

const Theme& ThemeOf(Lookup& state, const QString& name) {
  auto found = state.Themes.find(name);
  // A theme without an index is remembered too, with Found false, so its absence is not checked on
  // disk again until SetSearchRoots clears the map.
  if (found == state.Themes.end()) found = state.Themes.insert(name, ReadTheme(state.IconRoots, name));
  return *found;
}

ThemeIconPtr Search(Lookup& state, const QString& name) {
  // A slash would let the name point outside the theme's folder, so such names find nothing.
  if (name.isEmpty() || name.contains(QLatin1Char('/'))) return nullptr;
  QStringList themes;
  // hicolor is added below in any case; leaving it out here avoids searching it twice.
  if (!state.ThemeName.isEmpty() && state.ThemeName != QLatin1String("hicolor")) themes << state.ThemeName;
  themes << QStringLiteral("hicolor");
  for (const QString& themeName : themes) {
    const Theme& theme = ThemeOf(state, themeName);
    if (!theme.Found) continue;
    auto icon = std::make_shared<ThemeIcon>();
    icon->Name = name;
    for (const ThemeFolder& folder : theme.Folders) {
      // Each theme folder gives at most one file. Earlier roots win over later ones, and within a
      // root .png wins over .svg and .svg over .xpm, so a file under ~/.icons hides its namesake
      // in the same theme folder under /usr/share.
      bool placed = false;
      for (const QString& root : state.IconRoots) {
        for (const char* extension : kExtensions) {
          const QString file = root + QLatin1Char('/') + themeName + QLatin1Char('/') + folder.Path + QLatin1Char('/') +
                               name + QLatin1String(extension);
          if (QFileInfo(file).isFile()) {
            // An .svg counts as scalable even when its folder has a fixed size.
            icon->Representations.push_back({file, folder.Size, folder.Scalable || file.endsWith(QLatin1String(".svg"))});
            placed = true;
            break;
          }
        }
        if (placed) break;
      }
    }
    // Themes are not mixed: the first one with at least one file supplies all the representations,
    // and later themes are not consulted.
    if (!icon->Representations.empty()) return icon;
  }
  for (const QString& root : state.PixmapRoots) {
    for (const char* extension : kExtensions) {
      const QString file = root + QLatin1Char('/') + name + QLatin1String(extension);
      if (QFileInfo(file).isFile()) {
        auto icon = std::make_shared<ThemeIcon>();
        icon->Name = name;
        icon->Representations.push_back({file, 0, file.endsWith(QLatin1String(".svg"))});
        return icon;
      }
    }
  }
  return nullptr;
}

}  // namespace

void CaptureTheme() {
  QString name;
  // QIcon belongs to the GUI thread. Elsewhere, or without a GUI application, the name stays empty
  // and still replaces the one set before.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
      QThread::currentThread() == QCoreApplication::instance()->thread())
    name = QIcon::themeName();
  SetThemeName(name);
}

void SetThemeName(const QString& name) {
  Lookup& state = State();
  QMutexLocker locker(&state.Lock);
  state.ThemeName = name;
  // Found icons depend on the theme name. The parsed indexes are keyed by theme name and stay
  // valid, so they are kept.
  state.Icons.clear();
}

QString ThemeName() {
  Lookup& state = State();
  QMutexLocker locker(&state.Lock);
  return state.ThemeName;
}

void SetSearchRoots(const QStringList& iconRoots, const QStringList& pixmapRoots) {
  Lookup& state = State();
  QMutexLocker locker(&state.Lock);
  state.IconRoots = iconRoots;
  state.PixmapRoots = pixmapRoots;
  state.CustomRoots = !iconRoots.isEmpty() || !pixmapRoots.isEmpty();
  // Parsed indexes and found icons both came from the old roots, so both caches must go.
  state.Themes.clear();
  state.Icons.clear();
}

ThemeIconPtr IconNamed(const QString& name) {
  Lookup& state = State();
  // Held during the disk search as well, so a second thread asking for the same name waits and
  // then gets the cached answer.
  QMutexLocker locker(&state.Lock);
  DefaultRoots(state);
  const auto found = state.Icons.constFind(name);
  if (found != state.Icons.constEnd()) return *found;
  ThemeIconPtr icon = Search(state, name);
  state.Icons.insert(name, icon);
  return icon;
}

ThemeIconPtr IconForFile(const QString& path) {
  if (path.isEmpty()) return nullptr;
  const QFileInfo info(path);
  const bool folder = info.isDir();
  const MimeKindCache::Kind kind = MimeKindCache::KindOf(info.fileName(), folder);
  // Goes from the most specific name to the plainest. An unknown type leaves the first two empty,
  // Search returns null for them, and the fallback name decides.
  QStringList names{kind.IconName, kind.GenericIconName};
  names << (folder ? QStringLiteral("folder") : QStringLiteral("application-x-generic"));
  for (const QString& name : names) {
    if (ThemeIconPtr icon = IconNamed(name)) return icon;
  }
  return nullptr;
}

IconData ReadIconData(const ThemeIcon& icon) {
  IconData data;
  for (const Representation& representation : icon.Representations) {
    QFile file(representation.File);
    if (!file.open(QIODevice::ReadOnly)) continue;
    ImageData image{file.readAll(), representation.NominalSize, representation.Scalable};
    // Unreadable and empty files are dropped, so an index into the result need not match one in
    // icon.Representations.
    if (!image.Bytes.isEmpty()) data.push_back(std::move(image));
  }
  return data;
}

ImageProperties PropertiesOf(const ImageData& image) {
  ImageProperties properties;
  if (image.Scalable) {
    // A drawing has no pixels of its own: it counts at its folder's size.
    const QSvgRenderer renderer(image.Bytes);
    if (!renderer.isValid()) return properties;
    // A drawing from a folder of size 48 reports 48 by 48 whatever its proportions. A pixmaps file
    // has nominal size 0 and reports the drawing's default size instead.
    const QSize size = image.NominalSize > 0 ? QSize(image.NominalSize, image.NominalSize) : renderer.defaultSize();
    return {true, size.width(), size.height()};
  }
  // QBuffer needs a non-const array. The copy shares its data with the image, and reading does not
  // detach it.
  QByteArray bytes = image.Bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid()) return properties;
  return {true, size.width(), size.height()};
}

QImage Thumbnail(const ImageData& image, int maxPixelSize) {
  if (maxPixelSize <= 0) return {};
  if (image.Scalable) {
    QSvgRenderer renderer(image.Bytes);
    if (!renderer.isValid()) return {};
    QSize size = renderer.defaultSize();
    if (size.isEmpty()) size = QSize(maxPixelSize, maxPixelSize);
    // Fits the drawing inside a square, enlarging it if needed: 100 by 50 with a bound of 64
    // becomes 64 by 32.
    size.scale(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio);
    // Integer scaling can bring a thin side to 0: 1000 by 1 with a bound of 64 gives 64 by 0.
    // Raising it to 1 keeps the image from being null.
    QImage drawn(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, and the drawing need not cover them all.
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    renderer.render(&painter);
    return drawn;
  }
  QImage decoded = QImage::fromData(image.Bytes);
  if (decoded.isNull()) return {};
  // A bitmap of 200 by 100 with a bound of 64 becomes 64 by 32; one already within the bound is
  // returned at its own size.
  if (qMax(decoded.width(), decoded.height()) > maxPixelSize)
    decoded = decoded.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return decoded;
}

QByteArray PNGData(const QImage& image) {
  QByteArray bytes;
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed save may leave part of a file in the buffer; clearing it makes an empty result mean
  // failure.
  if (!image.save(&buffer, "PNG")) bytes.clear();
  return bytes;
}

}  // namespace IconThemeLookup
