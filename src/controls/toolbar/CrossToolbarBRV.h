#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "controls/toolbar/ButtonInterfaceBRV.h"
#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "controls/toolbar/NSToolbarBRV.h"
#include "windows/BusyFocus.h"
#include "windows/CrossToolbarInterface.h"

class NSToolbarBRV;
class NSToolbarItemBRV;
class QMenu;
class QToolBar;
class QWidget;

// A window's toolbar control. It has no view of its own: CreateToolbar installs a native
// toolbar built from the window's item list on the window, presses come back as Action (or,
// for a drop-down item, CreateMenuForItem and MenuItemSelected) with the item, and the setters
// change native items by identifier (letter case ignored).
class CrossToolbarBRV : public QObject, public ButtonInterfaceBRV, public CrossToolbarInterface {
  Q_OBJECT

 public:
  // window: the window the control is placed on (its window() is the control's window).
  explicit CrossToolbarBRV(QWidget* window);
  ~CrossToolbarBRV() override;

  // The window the control sits on, or null.
  QWidget* Window() const;

  // Notifications of the window: opening raises Opening and RequestToolbarDetails; closing
  // raises Closing and takes the native toolbar off the window.
  virtual void Event_CreatePane() {}
  virtual void Event_Opening();
  virtual void Event_Closing();

  // Builds the native toolbar and installs it on the window. The window must be a main window
  // with a platform window behind it, else NilObjectException. A framework toolbar given is closed.
  virtual void CreateToolbar(QToolBar* rbToolbar, const QString& identifier, bool customizable, bool autosave,
                             int displayMode, int sizeMode, bool visible, const std::vector<CrossToolbarItemPtr>& items);
  virtual void TearDownToolbar();

  void ButtonPressed(const QString& identifier) override;
  void MenuItemSelected(QAction* toolbarItem, QAction* menuItem) override;

  virtual void SetButtonEnabled(const QString& identifier, bool enabled);
  virtual void SetButtonCaption(const QString& identifier, const QString& caption);
  virtual void SetButtonBordred(const QString& identifier, bool bordered);
  virtual void SetItemBorders(bool bordered);
  virtual QString GetButtonCaption(const QString& identifier) const;
  virtual NSToolbarItemBRV* GetToolbarItemMac(const QString& identifier) const;
  virtual CrossToolbarItemPtr GetToolbarItemCross(const QString& identifier) const;

  virtual void SetButtonPushed(const QString& identifier, bool pushed);
  virtual bool GetButtonPushed(const QString& identifier) const;
  // Highlights exactly the named items, whatever the value, and rebuilds every native image.
  virtual void SetButtonHighlighted(const QString& identifier, bool value);
  virtual void SetButtonIcon(const QString& identifier, const PictureBRVPtr& picture);

  virtual bool Visible() const;
  virtual void SetVisible(bool visible);
  int ViewMode() const override;
  void SetViewMode(int mode) override;
  int ViewSize() const override;
  void SetViewSize(int size) override;
  // What the window base's toolbar commands reach.
  bool ToolbarVisible() const override { return Visible(); }
  void SetToolbarVisible(bool visible) override { SetVisible(visible); }
  // These desktops offer no toolbar customization: the flag is kept, the sheet never opens.
  bool IsCustomizable() const override;
  void ShowCustomizationSheet() override;

  NSToolbarBRV* xMacToolbar() const { return mMacToolbar.data(); }
  const std::vector<CrossToolbarItemPtr>& xItems() const { return mItems; }
  double Scaling = 0;
  QPointer<QToolBar> xWinToolbar;

  // Pops a drop-down item's menu up at the pointer and answers the chosen entry or null;
  // replaceable so tests need not run a menu's event loop.
  static std::function<QAction*(QMenu& menu)> PopUpMenu;

 Q_SIGNALS:
  void Action(CrossToolbarItemPtr item);
  void MenuItemSelected(CrossToolbarItemPtr item, QAction* menuItem);
  void RequestToolbarDetails();
  void Opening();
  // The handler fills the menu or puts another one in its place; it must leave one.
  void CreateMenuForItem(CrossToolbarItemPtr item, QMenu*& menu);
  void Closing();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static bool Matches(const QString& a, const QString& b);
  void ForEachMatch(const QString& identifier, const std::function<void(NSToolbarItemBRV&)>& fn) const;

  QPointer<QWidget> mWindow;
  QPointer<NSToolbarBRV> mMacToolbar;
  std::vector<CrossToolbarItemPtr> mItems;
  // Per native button: the keys it had when it was switched off.
  std::map<const NSToolbarItemBRV*, BusyFocus> mButtonFocus;
  bool mOpened = false;
};
