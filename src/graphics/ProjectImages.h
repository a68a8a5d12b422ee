#pragma once

#include <QIcon>

#include "graphics/Picture.h"

// The application's own pictures from the resources. Each loader makes its picture on first
// use and keeps it for the life of the process; while it cannot be had, every call tries again.
namespace ProjectImages {

// The application picture: 64 × 64 pixels, and its 2x form of 128 × 128.
PicturePtr picAppIcon();
PicturePtr picAppIcon2x();

// The application icon at the usual window-icon sizes, for windows and the desktop.
QIcon ApplicationIcon();
// Its pictures, drawn on any thread; the icon is made of them on the main thread.
QList<QImage> ApplicationIconImages();
QIcon ApplicationIcon(const QList<QImage>& images);

}  // namespace ProjectImages
