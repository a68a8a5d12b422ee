#pragma once

#include <QString>
#include <QVariant>

#include "graphics/PictureBRV.h"

class QAction;
class QMenu;

// Adding menu items in one call each.
namespace ExtensionMenu {

// Dynamic properties of an item: whether the automatic menu refresh may enable it, and its
// index among items of one name (absent means the default).
inline constexpr const char* kAutoEnableProperty = "AutoEnable";
inline constexpr const char* kIndexProperty = "MenuIndex";

// Appends a separator, disabled and out of the automatic refresh.
void AddSeparatorBRV(QMenu* menu);

// Appends an item. The icon's 2x bitmap becomes the item's icon at its 1x size.
QAction* AppendBRV(QMenu* menu, const QString& text, const QVariant& tag = QVariant(), bool enabled = true,
                   const PictureBRVPtr& icon = nullptr, bool checkMark = false, const QString& name = QString(),
                   bool autoEnable = true, int index = -1);

// Whether the automatic menu refresh may enable the item (true unless turned off).
bool AutoEnable(const QAction* action);
// The item's index, or -1 when none was set.
int Index(const QAction* action);

}  // namespace ExtensionMenu
