#pragma once

#include <QString>
#include <QStringList>
#include <QToolBar>

#include <vector>

#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "graphics/NativeImage.h"

class CrossToolbarBRV;
class NSToolbarItemBRV;
class QActionGroup;

// The window's native toolbar: one native item per toolbar item, kept in item order, with the
// answers a toolbar delegate gives computed from that list. Toggle items form an exclusive
// action group whose one checked item is the toolbar's selected item.
class NSToolbarBRV : public QToolBar {
  Q_OBJECT

 public:
  static const QString NSToolbarFlexibleSpaceItemIdentifier;
  static const QString NSToolbarSpaceItemIdentifier;

  explicit NSToolbarBRV(const QString& identifier, QWidget* parent = nullptr);

  const QString& Identifier() const { return mIdentifier; }

  // Builds the native item for one toolbar item and appends it to xItems.
  virtual void AddItemBRV(CrossToolbarBRV* owner, const CrossToolbarItemPtr& item);
  // The image of an item's current picture at the scale; not marked as template.
  static NativeImagePtr CreateImageBRV(double scale, const CrossToolbarItemPtr& item);
  // A native image of one bitmap, its point size taken from the bitmap's resolution.
  static NativeImagePtr ImageFromBitmap(const PicturePtr& bitmap);

  // Delegate answers.
  virtual NSToolbarItemBRV* Event_itemForItemIdentifier(const QString& identifier, bool willBeInserted) const;
  virtual QStringList Event_toolbarAllowedItemIdentifiers() const;
  virtual QStringList Event_toolbarDefaultItemIdentifiers() const;
  virtual QStringList Event_toolbarSelectableItemIdentifiers() const;

  std::vector<NSToolbarItemBRV*> xItems;

  // The selected item identifier; any text may be set, also one that no item has.
  QString SelectedItemIdentifier() const { return mSelected; }
  void SetSelectedItemIdentifier(const QString& identifier);

  // Display mode (0 default, 1 icon and label, 2 icon only, 3 label only) and size mode
  // (0 default, 1 regular, 2 small); values outside these are kept but change nothing shown.
  int DisplayMode() const { return mDisplayMode; }
  void SetDisplayMode(int mode);
  int SizeMode() const { return mSizeMode; }
  void SetSizeMode(int mode);
  bool Shown() const { return !isHidden(); }
  void SetShown(bool shown) { setVisible(shown); }

  // Customization is kept as a flag only: these desktops have no customization palette.
  bool AllowsUserCustomization = false;
  bool AutosavesConfiguration = false;
  void RunCustomizationPalette() {}

  // The window's toolbar style (1 expanded, 2 preference, 3 unified).
  int WindowToolbarStyle() const { return mWindowToolbarStyle; }
  void SetWindowToolbarStyle(int style);

 private:
  QString mIdentifier;
  QString mSelected;
  QActionGroup* mToggleGroup = nullptr;
  int mDisplayMode = 0;
  int mSizeMode = 0;
  int mWindowToolbarStyle = 0;
};
