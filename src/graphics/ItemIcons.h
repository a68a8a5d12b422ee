#pragma once

#include <QString>

#include "graphics/Picture.h"

// The little the picture builders need of the file helpers: the desktop's icon of an item,
// and a free name for a temporary item.
namespace ItemIcons {

// The desktop's icon of an existing item, as a square picture of that many pixels with alpha;
// absent when the item does not exist or the desktop gives no icon.
PicturePtr IconOf(const QString& path, int pixels);

// A free path in the system's temporary folder, "BRVTemp-" and 20 random lower-case letters
// and digits; nothing is created. Empty when no free name could be found.
QString FreeTemporaryItem();

}  // namespace ItemIcons
