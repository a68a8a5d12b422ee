/*
 * Answers desktop questions for the windows: which screen one is on, what colour secondary text
 * has, and which icon a file shows. It also passes an appearance change on to the open windows
 * that derive from WindowBRV. The screen lookup and the icon lookup both throw NilObjectException
 * when given nothing to work on, and report an ordinary miss through their result instead.
 */
#include "windows/DesktopHelpers.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "core/NilObjectException.h"
#include "windows/AppWindows.h"
#include "windows/WindowBRV.h"
#include "windows/WindowGeometry.h"

namespace CoreBasicUI {

QScreen* ScreenBRV(const QWidget* window) {
  if (!window) throw NilObjectException(QStringLiteral("No window to find a screen for."));
  const QList<WindowGeometry::DisplayArea> displays = WindowGeometry::CurrentDisplays();
  // For a top-level window geometry() leaves out the frame, so the corner tested is that of the
  // content, below any title bar.
  const int index = WindowGeometry::ScreenOfTopLeft(window->geometry().topLeft(), displays);
  if (index < 0) return nullptr;
  // CurrentDisplays lists the primary screen first and the others in Qt's order.
  QList<QScreen*> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen()) screens.append(primary);
  for (QScreen* screen : QGuiApplication::screens()) {
    // The primary screen is also in Qt's list; adding it twice would shift every later index away
    // from its display.
    if (!screens.contains(screen)) screens.append(screen);
  }
  return index < screens.size() ? screens.at(index) : nullptr;
}

void AppearanceChanged() {
  for (QWidget* widget : AppWindows::Ordered()) {
    if (auto* window = qobject_cast<WindowBRV*>(widget)) window->AppearanceChanged();
  }
}

QColor SecondaryLabelColor() { return QApplication::palette().color(QPalette::PlaceholderText); }

std::optional<IconPair> IconRetinaBRV(const QString& file, qint64 size, const std::optional<IconPair>& fallback) {
  if (file.isEmpty()) throw NilObjectException(QStringLiteral("No file to take an icon of."));
  const QFileInfo info(file);
  if (!info.exists()) return fallback;
  const QIcon icon = QFileIconProvider().icon(info);
  QPixmap pic = icon.isNull() ? QPixmap() : icon.pixmap(int(size), int(size));
  // For size 16 this asks for 16 and 32 pixels.
  QPixmap pic2x = icon.isNull() ? QPixmap() : icon.pixmap(int(size * 2), int(size * 2));
  if (fallback) {
    if (pic.isNull()) pic = fallback->pic.copy();
    if (pic2x.isNull()) pic2x = fallback->pic2x.copy();
  }
  // Reached with no 1x image from the system or the fallback: the fallback goes back as it came,
  // even when that is no value.
  if (pic.isNull()) return fallback;
  // Without a 2x image the 1x one is enlarged, so a returned pair has both filled.
  if (pic2x.isNull()) pic2x = pic.scaled(pic.size() * 2);
  return IconPair{pic, pic2x};
}

}  // namespace CoreBasicUI
