#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

#include <optional>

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

// A file's icon at 1x and 2x.
struct IconPair {
  QPixmap pic;
  QPixmap pic2x;
};

// The file's system icon at size and twice that size; the fallback fills what the system lacks,
// and is the answer for a file that does not exist.
std::optional<IconPair> IconRetinaBRV(const QString& file, qint64 size, const std::optional<IconPair>& fallback);

}  // namespace CoreBasicUI
