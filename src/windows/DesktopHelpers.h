#pragma once

#include <QColor>
#include <QString>

#include "graphics/PictureBRV.h"

class QScreen;
class QWidget;

namespace CoreBasicUI {

// The display holding the window's top-left corner (the lowest index when displays overlap), or
// null when that corner lies on none.
QScreen* ScreenBRV(const QWidget* window);

// Tells every open window of the window base that the light or dark appearance changed.
void AppearanceChanged();

// The colour of secondary label text in the current appearance.
QColor SecondaryLabelColor();

// The file's system icon at size and twice that size; copies of the fallback's bitmaps fill what
// the system lacks, and the fallback itself (which may be null) is the answer for a file that
// does not exist.
PictureBRVPtr IconRetinaBRV(const QString& file, qint64 size, const PictureBRVPtr& fallback);

}  // namespace CoreBasicUI
