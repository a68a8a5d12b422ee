#pragma once

#include <QString>
#include <QVariant>

#include <memory>

#include "controls/toolbar/ToolbarButtonStyle.h"
#include "graphics/PictureBRV.h"

class CrossToolbarItemBRV;
using CrossToolbarItemPtr = std::shared_ptr<CrossToolbarItemBRV>;

// The description of one toolbar item that a window fills before its toolbar is built. Shared by
// the window and the toolbar control; pictures are referenced, never copied.
class CrossToolbarItemBRV {
 public:
  CrossToolbarItemBRV() = default;
  // Marks the icon as a template image; leaves the selected icon empty.
  CrossToolbarItemBRV(const QString& identifier, const QString& caption, const QVariant& tag,
                      const PictureBRVPtr& icon, ToolbarButtonStyle style, bool enabled, bool pressed);
  // As above with a selected icon. A 2x bitmap taller than 32 pixels gets the resolution that
  // makes it 32 points high; this changes the shared picture for every holder.
  CrossToolbarItemBRV(const QString& identifier, const QString& caption, const QVariant& tag,
                      const PictureBRVPtr& icon, const PictureBRVPtr& selectedIcon, ToolbarButtonStyle style,
                      bool enabled, bool pressed);
  virtual ~CrossToolbarItemBRV() = default;

  QString Identifier;
  QVariant Tag;
  QString Caption;
  bool Enabled = false;
  ToolbarButtonStyle Style = ToolbarButtonStyles::PushButton;
  PictureBRVPtr Icon;
  bool Pressed = false;
  PictureBRVPtr SelectedIcon;
  bool Highlighted = false;
  bool IconIsTemplate = false;

  // The picture the item shows now: the selected icon while highlighted and present, else the icon.
  PictureBRVPtr CurrentPicture() const;

 private:
  void AdjustRetinaResolution();
};
