#pragma once

#include <QVariant>

#include "windows/DesktopMenuItemBRV.h"

class Dictionary;

// The Open Recent entry and the entries in its submenu, told apart by the tag: a recent-file
// entry, "recent_parent_menu" or "clear_recent_menu".
class MenuItem_Recent : public DesktopMenuItemBRV {
  Q_OBJECT
 public:
  explicit MenuItem_Recent(QObject* parent = nullptr);

  QVariant Tag;

  void Event_MenuBarSelected() override;
  bool Event_MenuItemSelected() override;
  void ApplyRecentFileImage(const Dictionary& entry);
  // The fallback type of a name: the text after its last dot, "public.data" without one.
  static QString FileTypeOfName(const QString& name);
};
