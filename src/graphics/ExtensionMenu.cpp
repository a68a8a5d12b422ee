/*
 * Builds menu items as QAction objects and keeps two extra settings on them as dynamic properties,
 * which the two readers turn back into values with defaults. Each new action has the menu as its
 * parent, so Qt deletes it along with the menu.
 */
#include "graphics/ExtensionMenu.h"

#include <QAction>
#include <QMenu>

#include "core/NilObjectException.h"
#include "graphics/ExtensionGraphics.h"

namespace ExtensionMenu {

void AddSeparatorBRV(QMenu* menu) {
  if (!menu) throw NilObjectException(QStringLiteral("No menu to add a separator to"));
  // Without text: the menu style would draw it across the line.
  auto* item = new QAction(menu);
  item->setSeparator(true);
  item->setProperty(kAutoEnableProperty, false);
  item->setEnabled(false);
  menu->addAction(item);
}

QAction* AppendBRV(QMenu* menu, const QString& text, const QVariant& tag, bool enabled, const PictureBRVPtr& icon,
                   bool checkMark, const QString& name, bool autoEnable, int index) {
  if (!menu) throw NilObjectException(QStringLiteral("No menu to append to"));
  QIcon itemIcon;
  if (icon) {
    if (!icon->Pic2x) throw NilObjectException(QStringLiteral("The menu icon has no 2x bitmap"));
    // The resolution change below is made on a copy, which keeps it away from the pair's own
    // bitmap. A 32-pixel bitmap at 144 / 72 = 2 shows 16 wide.
    PicturePtr copy = ExtensionGraphics::CloneBRV(icon->Pic2x);
    copy->SetResolution(144);
    // 144 dpi: shown at half its pixel size, the size of the 1x bitmap.
    itemIcon.addPixmap(copy->ToPixmap(copy->HorizontalResolution() / 72.0));
  }
  auto* item = new QAction(menu);
  if (icon) item->setIcon(itemIcon);
  item->setText(text);
  item->setData(tag);
  item->setEnabled(enabled);
  // Has to precede setChecked, which does nothing on an action that is not checkable.
  item->setCheckable(checkMark);
  item->setChecked(checkMark);
  item->setObjectName(name);
  item->setProperty(kAutoEnableProperty, autoEnable);
  if (index != -1) item->setProperty(kIndexProperty, index);
  menu->addAction(item);
  return item;
}

bool AutoEnable(const QAction* action) {
  const QVariant value = action ? action->property(kAutoEnableProperty) : QVariant();
  // A null action or an unset property gives an invalid value, which counts as true.
  return !value.isValid() || value.toBool();
}

int Index(const QAction* action) {
  const QVariant value = action ? action->property(kIndexProperty) : QVariant();
  return value.isValid() ? value.toInt() : -1;
}

}  // namespace ExtensionMenu
