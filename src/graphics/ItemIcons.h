#pragma once

#include <QString>

#include "graphics/Picture.h"

// The desktop's icon of an item, as the picture builders take it.
namespace ItemIcons {

// The desktop's icon of an existing item, as a square picture of that many pixels with alpha;
// absent when the item does not exist or the desktop gives no icon.
PicturePtr IconOf(const QString& path, int pixels);

}  // namespace ItemIcons
