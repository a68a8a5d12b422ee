#include "windows/DesktopHelpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include "core/NilObjectException.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "graphics/ExtensionGraphics.h"
#include "windows/AppWindows.h"
#include "windows/WindowBRV.h"
#include "windows/WindowGeometry.h"

namespace CoreBasicUI {

QScreen* ScreenBRV(const QWidget* window) {
  if (!window) throw NilObjectException(QStringLiteral("No window to find a screen for."));
  const QList<WindowGeometry::DisplayArea> displays = WindowGeometry::CurrentDisplays();
  const int index = WindowGeometry::ScreenOfTopLeft(window->geometry().topLeft(), displays);
  if (index < 0) return nullptr;
  // CurrentDisplays lists the primary screen first and the others in Qt's order.
  QList<QScreen*> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen()) screens.append(primary);
  for (QScreen* screen : QGuiApplication::screens()) {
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

namespace {

PicturePtr SystemIcon(const QString& file, qint64 size) {
  const QPixmap icon = FolderItemExtension::IconBRV(file, int(size));
  return icon.isNull() ? nullptr : Picture::FromImage(icon.toImage());
}

PicturePtr CopyOf(const PicturePtr& picture) {
  return picture ? ExtensionGraphics::CloneBRV(picture) : nullptr;
}

}  // namespace

PictureBRVPtr IconRetinaBRV(const QString& file, qint64 size, const PictureBRVPtr& fallback) {
  if (file.isEmpty()) throw NilObjectException(QStringLiteral("No file to take an icon of."));
  if (!FolderItemExtension::Exists(file)) return fallback;
  PicturePtr pic = SystemIcon(file, size);
  PicturePtr pic2x = SystemIcon(file, size * 2);
  if (fallback) {
    if (!pic) pic = CopyOf(fallback->Pic);
    if (!pic2x) pic2x = CopyOf(fallback->Pic2x);
  }
  if (!pic) return fallback;
  // The pair makes a missing 2x bitmap by scaling the 1x one.
  return std::make_shared<PictureBRV>(pic, pic2x);
}

}  // namespace CoreBasicUI
