/*
 * Gets generic icons by making a throwaway sample item on disk, asking the icon service for its
 * picture at several sizes and deleting the sample. Icon does this once for each kind, then
 * renders the requested size from the kept sources as three bitmaps and caches the result. Artwork
 * and the PictureBRV builders at the end are thin layers over Icon. The two services are functions
 * passed to the constructor, so they can be replaced without touching the rest.
 */
#include "graphics/GenericItemIcons.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <algorithm>
#include <sys/stat.h>

#include "core/IOException.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "graphics/ItemIcons.h"

// An empty function selects the default, so mIconOf and mFreeItem are callable in either case.
GenericItemIcons::GenericItemIcons(IconOfFn iconOf, FreeItemFn freeItem)
    : mIconOf(iconOf ? std::move(iconOf) : IconOfFn(&ItemIcons::IconOf)),
      mFreeItem(freeItem ? std::move(freeItem) : FreeItemFn([] { return FolderItemExtension::GetTempFolderItemBRV(false); })) {}

GenericItemIcons& GenericItemIcons::Shared() {
  static GenericItemIcons shared;
  return shared;
}

// The largest size equals 3 × 128, the most pixels Icon can ask for after clamping.
const QList<int>& GenericItemIcons::SourcePixelSizes() {
  static const QList<int> sizes{16, 32, 48, 64, 96, 128, 192, 256, 384};
  return sizes;
}

QByteArray GenericItemIcons::SampleInfoPlist() {
  return QByteArrayLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
      "<key>CFBundlePackageType</key><string>APPL</string>"
      "<key>CFBundleName</key><string>Application</string>"
      "<key>CFBundleIdentifier</key><string>com.brevantco.generic-application-icon</string>"
      "</dict></plist>");
}

QString GenericItemIcons::NormalKind(const QString& kind) {
  const QString lower = kind.toLower();
  if (lower == QLatin1String("app") || lower == QLatin1String("folder")) return lower;
  return QStringLiteral("file");
}

// value() does not add a missing kind. That matters because Icon takes the presence of a key as
// proof that the build has run.
QList<int> GenericItemIcons::SourceSizes(const QString& kind) const {
  return kindSources.value(NormalKind(kind)).keys();
}

// Expects a kind already passed through NormalKind, as it compares the names exactly. Failures do
// not reach the caller: the result just holds fewer sizes, or none.
QMap<int, PicturePtr> GenericItemIcons::Build(const QString& kind) {
  QMap<int, PicturePtr> sources;
  const QString temp = mFreeItem();
  if (temp.isEmpty()) return sources;

  bool tempMade = false;
  QString target;
  QString contents;
  QString plist;
  try {
    // A private folder of our own, made exclusively: nothing else can be in it.
    if (::mkdir(QFile::encodeName(temp).constData(), 0700) != 0)
      throw IOException(QStringLiteral("The temporary folder could not be made."));
    tempMade = true;
    if (kind == QLatin1String("app")) {
      target = temp + QStringLiteral("/Test.app");
      contents = target + QStringLiteral("/Contents");
      if (!QDir().mkdir(target) || !QDir().mkdir(contents)) throw IOException(QStringLiteral("The sample application could not be made."));
      plist = contents + QStringLiteral("/Info.plist");
      QFile file(plist);
      if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw IOException(file.errorString());
      file.write(SampleInfoPlist());
      file.close();
    } else if (kind == QLatin1String("folder")) {
      target = temp + QStringLiteral("/Folder");
      if (!QDir().mkdir(target)) throw IOException(QStringLiteral("The sample folder could not be made."));
    } else {
      target = temp + QStringLiteral("/File");
      QFile file(target);
      if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw IOException(file.errorString());
      file.close();
    }
    // Sizes for which the service returns nothing are left out, so the map never holds a null
    // picture.
    for (int size : SourcePixelSizes())
      if (PicturePtr icon = mIconOf(target, size)) sources.insert(size, icon);
  } catch (const RuntimeException&) {
    // Keep what was taken before the failure.
  } catch (const std::exception&) {
  }

  // Clean-up in the reverse order of making; a leftover stays in the temporary folder.
  if (!plist.isEmpty() && QFile::exists(plist)) QFile::remove(plist);
  if (!contents.isEmpty()) QDir().rmdir(contents);
  if (!target.isEmpty()) {
    if (QFileInfo(target).isDir()) QDir().rmdir(target);
    else QFile::remove(target);
  }
  // rmdir removes empty folders only, so this works only after the sample is gone.
  if (tempMade) QDir().rmdir(temp);
  return sources;
}

PicturePtr GenericItemIcons::Icon(const QString& requestedKind, int size) {
  const QString kind = NormalKind(requestedKind);
  const int s = std::max(1, std::min(128, size));
  // An empty result is stored as well, so a kind whose build failed is not tried again by this
  // object and keeps giving null.
  if (!kindSources.contains(kind)) {
    kindSources.insert(kind, Build(kind));
    kindRendered.insert(kind, {});
  }
  // These references are taken after the inserts, because adding to a QHash can move its values.
  const QMap<int, PicturePtr>& sources = kindSources[kind];
  QHash<int, PicturePtr>& rendered = kindRendered[kind];
  if (auto found = rendered.find(s); found != rendered.end()) return found.value();
  if (sources.isEmpty()) return nullptr;

  std::vector<PicturePtr> bitmaps;
  for (int i = 1; i <= 3; ++i) {
    const int p = i * s;
    // The smallest held size of at least p pixels, else the largest held.
    PicturePtr candidate;
    // QMap runs through its keys in ascending order, so the first match is the smallest. For s =
    // 20 the wanted 20, 40 and 60 pixels are met by 32, 48 and 64. If nothing matches, candidate
    // is left at the last and largest entry.
    for (auto it = sources.begin(); it != sources.end(); ++it) {
      candidate = it.value();
      if (it.key() >= p) break;
    }
    PicturePtr bitmap = Picture::Create(p, p);
    QPainter painter(&bitmap->Pixels());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0, 0, p, p), candidate->ToImage());
    painter.end();
    bitmaps.push_back(bitmap);
  }
  PicturePtr icon = Picture::CreateMultiRepresentation(s, s, std::move(bitmaps));
  rendered.insert(s, icon);
  return icon;
}

// Takes two of the three representations that Icon makes. The pair is new on each call, while the
// icon behind it comes from the cache.
PictureBRVPtr GenericItemIcons::Artwork(const QString& kind, int size) {
  PicturePtr icon = Icon(kind, size);
  if (!icon) return nullptr;
  return std::make_shared<PictureBRV>(icon->Representation(0), icon->Representation(1));
}

PicturePtr PictureBRV::GenericItemIcon(const QString& kind, int size) { return GenericItemIcons::Shared().Icon(kind, size); }
PicturePtr PictureBRV::GenericApplicationIcon(int size) { return GenericItemIcon(QStringLiteral("app"), size); }
PictureBRVPtr PictureBRV::GenericItemArtwork(const QString& kind, int size) {
  return GenericItemIcons::Shared().Artwork(kind, size);
}
PictureBRVPtr PictureBRV::GenericApplicationArtwork(int size) {
  PicturePtr icon = GenericApplicationIcon(size);
  if (!icon) return nullptr;
  return std::make_shared<PictureBRV>(icon->Representation(0), icon->Representation(1));
}
