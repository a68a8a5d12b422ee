/*
 * Fills a submenu of the Help menu with the maker's other installed applications.
 * CreateBusinessMenu takes identifiers from the OtherApplications layer, keeps those it can find,
 * sorts them and hands the items to the menu. Each opening of the submenu then refreshes the
 * items, and choosing one launches its application.
 */
#include "support/web/ui/BusinessMenu.h"

#include <QMenu>

#include <algorithm>

#include "prefs/CoreBasicUI.h"
#include "windows/MenuBarAccess.h"

namespace {

const QString kPrefix = QStringLiteral("com.brevantco");

bool IsMakersIdentifier(const QString& identifier) {
  // Letter case is ignored, so "Com.BrevantCo.Tool" passes as well.
  return identifier.size() >= kPrefix.size() && identifier.left(kPrefix.size()).compare(kPrefix, Qt::CaseInsensitive) == 0;
}

}  // namespace

BusinessNSStatusMenuItemBRV::BusinessNSStatusMenuItemBRV(const OtherApplications::Application& application,
                                                         QObject* parent)
    : DesktopMenuItemBRV(parent), mApplication(application) {
  setText(application.caption);
  connect(this, &QAction::triggered, this, [this] { Event_MenuItemSelected(); });
}

void BusinessNSStatusMenuItemBRV::Event_MenuBarSelected() {
  DesktopMenuItemBRV::Event_MenuBarSelected();
  Enable();
  // Icons are fetched when the submenu opens, not while it is being built at start-up.
  ApplyFileImage(mApplication.entry, QStringLiteral("app"));
}

bool BusinessNSStatusMenuItemBRV::Event_MenuItemSelected() {
  // An application removed since start-up simply does not start.
  if (!OtherApplications::Shared()->Launch(mApplication))
    CoreBasicUI::DebugLogBRV(QStringLiteral("Could not start ") + mApplication.caption + QStringLiteral("."));
  return false;
}

namespace CoreWhiteLabel {

void StartupExtras() { CreateBusinessMenu(); }

// Meant for one call per menu, as entries and the connection are added without removing earlier
// ones. A missing identifier list is treated as an empty one, which hides the submenu and its
// divider.
void CreateBusinessMenu() {
  const std::shared_ptr<OtherApplications> layer = OtherApplications::Shared();
  if (!layer) return;
  const std::optional<QStringList> identifiers = layer->PreferenceIdentifiers();
  QList<BusinessNSStatusMenuItemBRV*> items;
  QStringList used;
  for (const QString& identifier : identifiers.value_or(QStringList())) {
    if (identifier.isEmpty() || !IsMakersIdentifier(identifier)) continue;
    if (used.contains(identifier, Qt::CaseInsensitive)) continue;
    const auto application = layer->Find(identifier);
    if (!application) continue;
    if (layer->IsRunningApplication(*application)) continue;
    // The item has no parent yet, so until the menu adopts it this function must delete it on any
    // early return.
    auto* item = new BusinessNSStatusMenuItemBRV(*application);
    item->BundleUID = identifier;
    items.append(item);
    used.append(identifier);
  }
  // Entries with the same caption keep the order of the identifier list.
  std::stable_sort(items.begin(), items.end(), [](const auto* a, const auto* b) {
    return a->text().compare(b->text(), Qt::CaseInsensitive) < 0;
  });
  QAction* submenu = MenuBarAccess::FindItem(QStringLiteral("HelpBrevant"));
  QAction* divider = MenuBarAccess::FindItem(QStringLiteral("HelpBrevantDivider"));
  if (items.isEmpty()) {
    if (submenu) submenu->setVisible(false);
    if (divider) divider->setVisible(false);
    return;
  }
  QMenu* menu = submenu ? submenu->menu() : nullptr;
  if (!menu) {
    qDeleteAll(items);
    return;
  }
  for (BusinessNSStatusMenuItemBRV* item : items) {
    // QMenu::addAction does not take ownership of an existing action; the parent is what deletes
    // the item along with the menu.
    item->setParent(menu);
    menu->addAction(item);
  }
  // The entries are enabled and get their icons whenever the submenu opens.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
    for (QAction* action : menu->actions()) {
      if (auto* item = qobject_cast<BusinessNSStatusMenuItemBRV*>(action)) item->Event_MenuBarSelected();
    }
  });
}

}  // namespace CoreWhiteLabel
