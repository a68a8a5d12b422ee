#pragma once

#include <QString>
#include <QVariant>

#include "core/Dictionary.h"
#include "graphics/Picture.h"
#include "graphics/PictureBRV.h"

// What a table keeps in a cell tag: a marker text, a bare row picture, a plain sort value, or a
// Dictionary of metadata by key.
namespace TableCellMetadata {

inline bool IsDictionary(const QVariant& v) { return Dictionary::IsDictionary(v); }
inline Dictionary ToDictionary(const QVariant& v) { return v.value<Dictionary>(); }
inline bool IsString(const QVariant& v) { return v.metaType().id() == QMetaType::QString; }

inline bool IsPictureBRV(const QVariant& v) {
  return v.metaType() == QMetaType::fromType<PictureBRVPtr>() && v.value<PictureBRVPtr>() != nullptr;
}
inline PictureBRVPtr ToPictureBRV(const QVariant& v) { return IsPictureBRV(v) ? v.value<PictureBRVPtr>() : nullptr; }
inline QVariant FromPictureBRV(const PictureBRVPtr& p) { return p ? QVariant::fromValue(p) : QVariant(); }

inline bool IsPicture(const QVariant& v) {
  return v.metaType() == QMetaType::fromType<PicturePtr>() && v.value<PicturePtr>() != nullptr;
}
inline PicturePtr ToPicture(const QVariant& v) { return IsPicture(v) ? v.value<PicturePtr>() : nullptr; }
inline QVariant FromPicture(const PicturePtr& p) { return p ? QVariant::fromValue(p) : QVariant(); }

// A tag that is the given marker text, letter case ignored.
inline bool IsMarker(const QVariant& v, const QString& marker) {
  return IsString(v) && v.toString().compare(marker, Qt::CaseInsensitive) == 0;
}

}  // namespace TableCellMetadata
