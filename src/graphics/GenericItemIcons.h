#pragma once

#include <QHash>
#include <QMap>
#include <QString>

#include <functional>

#include "graphics/Picture.h"
#include "graphics/PictureBRV.h"

// The desktop's generic application, folder and file icons. The first request of a kind makes
// a sample item of that kind in a private temporary folder, takes its icon at nine pixel sizes,
// removes the sample again and keeps the icons; every result is cached by kind and size.
// Main thread only: no lock, and a build touches the disk.
class GenericItemIcons {
 public:
  using IconOfFn = std::function<PicturePtr(const QString& path, int pixels)>;
  using FreeItemFn = std::function<QString()>;

  // The services default to the desktop's icons and the files area's private temporary folder.
  explicit GenericItemIcons(IconOfFn iconOf = {}, FreeItemFn freeItem = {});

  // The process-wide instance that PictureBRV's builders use.
  static GenericItemIcons& Shared();

  // Kind "app", "folder", anything else "file"; size clamped to 1…128.
  PicturePtr Icon(const QString& kind, int size);
  PictureBRVPtr Artwork(const QString& kind, int size);

  // The source sizes kept for a kind after its build (empty before).
  QList<int> SourceSizes(const QString& kind) const;
  static const QList<int>& SourcePixelSizes();
  // The property list the sample application carries.
  static QByteArray SampleInfoPlist();

 private:
  static QString NormalKind(const QString& kind);
  QMap<int, PicturePtr> Build(const QString& kind);

  IconOfFn mIconOf;
  FreeItemFn mFreeItem;
  QHash<QString, QMap<int, PicturePtr>> kindSources;
  QHash<QString, QHash<int, PicturePtr>> kindRendered;
};
