/*
 * Produces a file's icon as PNG bytes on a worker thread. ReadIconSource resolves the path,
 * ReadIconPNG finds the theme icon, copies its image data under the shared icon lock, picks the
 * best size and encodes a thumbnail. Having no icon is an ordinary outcome, passed up as an empty
 * optional.
 */
#include <QMutex>
#include <QMutexLocker>

#include "metadata/AsyncFileMetadata.h"
#include "core/RuntimeException.h"
#include "metadata/MetadataInternal.h"
#include "prefs/CorePreferences.h"

namespace AsyncFileMetadata {

// Clamps to 8 through 512: 4 becomes 8, 64 stays and 2000 becomes 512.
double LimitedPixels(qint64 pixels) { return static_cast<double>(qMax<qint64>(8, qMin<qint64>(512, pixels))); }

// With sizes 16, 32 and 128, a request for 48 moves from 16 to 32 and then to 128, the first that
// covers it; a request for 200 also ends at 128. An empty list, or one without a valid image,
// gives 0.
int ChooseRepresentation(const std::vector<IconThemeLookup::ImageProperties>& images, qint64 pixels) {
  int bestIndex = 0;
  qint64 bestSize = 0;
  for (int index = 0; index < static_cast<int>(images.size()); ++index) {
    const IconThemeLookup::ImageProperties& image = images[static_cast<size_t>(index)];
    if (!image.Valid) continue;
    const qint64 size = qMax(image.PixelWidth, image.PixelHeight);
    // Once the best size covers the request, only a smaller covering one replaces it. The strict
    // comparisons keep the first index among equals.
    const bool covers = size >= pixels && (bestSize < pixels || size < bestSize);
    const bool larger = size < pixels && size > bestSize && bestSize < pixels;
    if (covers || larger) {
      bestIndex = index;
      bestSize = size;
    }
  }
  return bestIndex;
}

std::optional<IconThemeLookup::IconData> CopyIconTIFF(const IconThemeLookup::ThemeIconPtr& image) {
  RequireWorker();
  if (!image || image->Representations.empty()) return std::nullopt;
  // Null until Initialize has run on the main thread.
  QMutex* lock = Module().mIconSnapshotLock.load();
  if (!lock) throw RuntimeException(QStringLiteral("The file metadata service was not initialized."), 0);
  const QMutexLocker locker(lock);
  return IconThemeLookup::ReadIconData(*image);
}

std::optional<QByteArray> ReadIconPNG(const QString& file, qint64 pixels) {
  const IconThemeLookup::ThemeIconPtr icon = IconThemeLookup::IconForFile(file);
  if (!icon) return std::nullopt;
  const std::optional<IconThemeLookup::IconData> data = CopyIconTIFF(icon);
  // The empty list must be caught here, because ChooseRepresentation would answer 0 for it and the
  // lookup below would read past the end.
  if (!data || data->empty()) return std::nullopt;
  std::vector<IconThemeLookup::ImageProperties> properties;
  properties.reserve(data->size());
  // Invalid images get an entry too, which keeps the indexes of both lists in step.
  for (const IconThemeLookup::ImageData& image : *data) properties.push_back(IconThemeLookup::PropertiesOf(image));
  const int chosen = ChooseRepresentation(properties, pixels);
  // The choice uses the raw request, the thumbnail the limited one: for 1000 pixels, a 1024 image
  // is preferred to a 512 one and then rendered with a limit of 512.
  const QImage thumbnail =
      IconThemeLookup::Thumbnail((*data)[static_cast<size_t>(chosen)], static_cast<int>(LimitedPixels(pixels)));
  if (thumbnail.isNull()) return std::nullopt;
  const QByteArray png = IconThemeLookup::PNGData(thumbnail);
  if (png.isEmpty()) return std::nullopt;
  return png;
}

SnapshotPtr ReadIconSource(const QString& path, qint64 pixels) {
  // Stands outside the try, so a call from the wrong thread raises instead of turning into an
  // error result.
  RequireWorker();
  auto result = std::make_shared<IconSnapshot>();
  result->Path = path;
  result->Pixels = LimitedPixels(pixels);
  try {
    // An empty path, or one holding NUL, returns without icon and without Error, just like a file
    // that has no icon.
    if (!path.isEmpty() && !Internal::HasNul(path)) {
      const QString file = FileItemResolvingAliases(path);
      const std::optional<QByteArray> png = ReadIconPNG(file, pixels);
      if (png && !png->isEmpty()) {
        result->IconPNG = *png;
        // Derived from the PNG bytes alone, so files with identical icons get the same key.
        result->IconKey = QString::fromLatin1(CorePreferences::SystemSHA256(*png).toHex().toUpper());
      }
    }
  } catch (const std::exception& error) {
    result->Error = QStringLiteral("The file icon could not be read. ") + Internal::MessageOf(error);
  }
  return result;
}

}  // namespace AsyncFileMetadata
