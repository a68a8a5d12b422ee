#pragma once

#include <QAction>
#include <QString>

// A menu entry that switches itself off on every menu refresh unless it is auto-enabled, then
// raises MenuBarSelected so that its owner switches it on again when the command applies.
class DesktopMenuItemBRV : public QAction {
  Q_OBJECT
 public:
  explicit DesktopMenuItemBRV(QObject* parent = nullptr);

  bool AutoEnabled = false;
  // The key equivalent as the menu table writes it ("Cmd+Shift+S"); empty for none.
  QString Shortcut;
  // A system-symbol name shown with the entry where one exists.
  QString Symbol;

  void SetShortcutText(const QString& text);
  // The refresh step: off unless auto-enabled, then MenuBarSelected.
  virtual void Event_MenuBarSelected();
  void Enable();
  // Gives the entry the desktop icon of a file, else of a file type; an entry that already
  // shows an image keeps it.
  void ApplyFileImage(const QString& file, const QString& fileType);
  // The entry's own handling when chosen; true when nothing else may handle it.
  virtual bool Event_MenuItemSelected() { return false; }

  // "Cmd+Option+J" → the key sequence of the desktop (Command is Control here).
  static QKeySequence KeySequenceFromText(const QString& text);

 Q_SIGNALS:
  void MenuBarSelected();
};

// An entry the platform may show in the application menu (About, updates, the maker's apps).
class DesktopApplicationMenuItemBRV : public DesktopMenuItemBRV {
  Q_OBJECT
 public:
  explicit DesktopApplicationMenuItemBRV(QObject* parent = nullptr);
};

// The Settings entry of the application menu.
class DesktopPreferencesMenuItemBRV : public DesktopMenuItemBRV {
  Q_OBJECT
 public:
  explicit DesktopPreferencesMenuItemBRV(QObject* parent = nullptr);
};

// The platform's quit entry.
class DesktopQuitMenuItem : public DesktopMenuItemBRV {
  Q_OBJECT
 public:
  explicit DesktopQuitMenuItem(QObject* parent = nullptr);
};
