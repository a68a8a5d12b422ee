/*
 * Paints an icon at the control's top left corner and then lets the holder paint over it. The
 * picture is looked up again at each paint, first through the overridable project pictures, then
 * through the desktop's icon for the program's folder.
 */
#include "graphics/ApplicationIconCanvas.h"

#include <QCoreApplication>

#include "graphics/ExtensionGraphics.h"
#include "graphics/Graphics.h"
#include "graphics/ItemIcons.h"
#include "graphics/ProjectImages.h"

ApplicationIconCanvas::ApplicationIconCanvas(QWidget* parent) : CanvasBRV(parent) { Event_Opening(); }

void ApplicationIconCanvas::Event_Opening() { setFixedSize(64, 64); }

// The base version is not called, so a holder's OnOpening handler is not raised for this control.
void ApplicationIconCanvas::Opening() { Event_Opening(); }

PicturePtr ApplicationIconCanvas::AppPicture() const { return ProjectImages::picAppIcon(); }
PicturePtr ApplicationIconCanvas::AppPicture2x() const { return ProjectImages::picAppIcon2x(); }
QString ApplicationIconCanvas::ApplicationFolder() const { return QCoreApplication::applicationDirPath(); }

void ApplicationIconCanvas::Paint(Graphics& g) {
  Event_PaintIcon(g);
  CanvasBRV::Paint(g);
}

void ApplicationIconCanvas::Event_PaintIcon(Graphics& g) {
  if (PicturePtr icon = AppPicture()) {
    ExtensionGraphics::DrawPictureBRV(g, std::make_shared<PictureBRV>(icon, AppPicture2x()), 0, 0, WindowScaleFactor());
    return;
  }
  const QString folder = ApplicationFolder();
  PicturePtr i1 = ItemIcons::IconOf(folder, 64);
  // With no icon at all the control stays empty, but Paint still goes on to the holder's handler.
  if (!i1) return;
  ExtensionGraphics::DrawPictureBRV(g, std::make_shared<PictureBRV>(i1, ItemIcons::IconOf(folder, 128)), 0, 0,
                                    WindowScaleFactor());
}
