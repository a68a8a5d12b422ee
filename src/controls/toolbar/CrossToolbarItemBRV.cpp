/*
 * Fills an item description from constructor arguments, sets the resolution of a tall 2x bitmap
 * and chooses between the normal and the selected picture.
 */
#include "controls/toolbar/CrossToolbarItemBRV.h"

CrossToolbarItemBRV::CrossToolbarItemBRV(const QString& identifier, const QString& caption, const QVariant& tag,
                                         const PictureBRVPtr& icon, ToolbarButtonStyle style, bool enabled,
                                         bool pressed) {
  Caption = caption;
  Enabled = enabled;
  Icon = icon;
  IconIsTemplate = true;
  Identifier = identifier;
  Pressed = pressed;
  Style = style;
  Tag = tag;
}

CrossToolbarItemBRV::CrossToolbarItemBRV(const QString& identifier, const QString& caption, const QVariant& tag,
                                         const PictureBRVPtr& icon, const PictureBRVPtr& selectedIcon,
                                         ToolbarButtonStyle style, bool enabled, bool pressed) {
  Caption = caption;
  Enabled = enabled;
  Icon = icon;
  // Reads the Icon member, so Icon has to be assigned before this call.
  AdjustRetinaResolution();
  IconIsTemplate = true;
  SelectedIcon = selectedIcon;
  Identifier = identifier;
  Pressed = pressed;
  Style = style;
  Tag = tag;
}

void CrossToolbarItemBRV::AdjustRetinaResolution() {
  if (!Icon || !Icon->Pic2x) return;
  const int h = Icon->Pic2x->Height();
  // A height of 64 gives 64 / 32 * 72 = 144 dpi, and 64 pixels at 144 dpi measure 32 points. The
  // cast drops fractions: 50 pixels give 112.5, stored as 112.
  if (h <= 32) return;
  // Computed from the height alone, so a repeated adjustment of a shared picture is harmless.
  const int dpi = static_cast<int>(h / 32.0 * 72.0);
  Icon->Pic2x->SetHorizontalResolution(dpi);
  Icon->Pic2x->SetVerticalResolution(dpi);
}

PictureBRVPtr CrossToolbarItemBRV::CurrentPicture() const {
  if (Highlighted && SelectedIcon) return SelectedIcon;
  return Icon;
}
