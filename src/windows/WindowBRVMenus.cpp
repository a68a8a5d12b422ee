// The menu commands every window answers, their state in the menu bar, and the bar's own room.
#include <QAction>
#include <QMenuBar>

#include <algorithm>

#include "core/ClosableDocument.h"
#include "windows/CrossToolbarInterface.h"
#include "windows/MenuBarAccess.h"
#include "windows/SelectableLabel.h"
#include "windows/WindowBRV.h"
#include "windows/WindowMenu.h"

// Answers the standard window and toolbar commands and keeps their menu entries current.
// HandleMenuCommand matches an entry's name to a handler, while Event_MenuBarSelected enables and
// ticks the same entries from the window's and toolbar's state just before the menus show. Both
// sides share the toolbar's codes: view mode 1 is icons with text, 2 icons, 3 text, and view size
// 2 is small. InstallMenusBRV gives the window a bar of its own and makes room for it.
bool WindowBRV::_WindowMinimize_Action() {
  MinimizeBRV();
  return true;
}

bool WindowBRV::_WindowZoom_Action() {
  if (!IsMaximizedBRV) {
    MaximizeBRV();
  } else {
    showNormal();
  }
  return true;
}

// close() runs the normal close, which a subclass can refuse; the command counts as handled either
// way.
bool WindowBRV::_FileClose_Action() {
  if (HasNativeWindowBRV()) close();
  return true;
}

// Without a toolbar this and the other toolbar commands do nothing, yet still report the command
// as handled.
bool WindowBRV::_ViewHideShowToolbar_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetToolbarVisible(!toolbar->ToolbarVisible());
  return true;
}

bool WindowBRV::_ViewCustomizeToolbar_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->ShowCustomizationSheet();
  return true;
}

bool WindowBRV::_ToolbarViewIcons_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetViewMode(2);
  return true;
}

bool WindowBRV::_ToolbarViewText_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetViewMode(3);
  return true;
}

bool WindowBRV::_ToolbarViewIconsText_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetViewMode(1);
  return true;
}

// Switches between the two sizes: 2 becomes 1, and any other value becomes 2.
bool WindowBRV::_ToolbarViewSmall_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetViewSize(toolbar->ViewSize() == 2 ? 1 : 2);
  return true;
}

// Names match whatever their case. The table holds pointers to virtual methods, so a subclass's
// override is the one that runs.
bool WindowBRV::HandleMenuCommand(const QString& itemName) {
  struct Route {
    const char* name;
    bool (WindowBRV::*handler)();
  };
  static const Route routes[] = {
      {"WindowMinimize", &WindowBRV::_WindowMinimize_Action},
      {"WindowZoom", &WindowBRV::_WindowZoom_Action},
      {"FileClose", &WindowBRV::_FileClose_Action},
      {"ViewHideShowToolbar", &WindowBRV::_ViewHideShowToolbar_Action},
      {"ViewCustomizeToolbar", &WindowBRV::_ViewCustomizeToolbar_Action},
      {"ToolbarViewIcons", &WindowBRV::_ToolbarViewIcons_Action},
      {"ToolbarViewText", &WindowBRV::_ToolbarViewText_Action},
      {"ToolbarViewIconsText", &WindowBRV::_ToolbarViewIconsText_Action},
      {"ToolbarViewSmall", &WindowBRV::_ToolbarViewSmall_Action},
  };
  // With no label text to copy, EditCopy falls through to the table, which has no such entry, and
  // the result is false.
  if (itemName.compare(QLatin1String("EditCopy"), Qt::CaseInsensitive) == 0 && SelectableLabel::CopySelection(this))
    return true;
  for (const Route& route : routes) {
    if (itemName.compare(QLatin1String(route.name), Qt::CaseInsensitive) == 0) {
      // Starts as true so that a handler that throws still counts as handled: RunGuarded reports
      // the exception and the assignment never happens.
      bool handled = true;
      RunGuarded([&] { handled = (this->*route.handler)(); });
      return handled;
    }
  }
  return false;
}

// Entries are only enabled here, never disabled, so one whose condition fails keeps the state it
// came with. A closed window, or one without a platform window, leaves before the subclass's event
// too.
void WindowBRV::Event_MenuBarSelected() {
  if (ClosedForSureBRV || !HasNativeWindowBRV()) return;
  if (HasMinimizeBoxBRV()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("WindowMinimize")));
  if (HasMaximizeBoxBRV()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("WindowZoom")));
  if (HasCloseBoxBRV()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileClose")));
  if (MenuBarAccess::InPass(QStringLiteral("EditCopy")) && !SelectableLabel::Selection(this).isEmpty())
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditCopy")));
  // The toolbar is looked up through every child of the window: only for a pass that asks for
  // its entries.
  bool toolbarAsked = false;
  for (const char* name : {"ViewHideShowToolbar", "ViewCustomizeToolbar", "ViewToolbarView", "ToolbarViewIcons",
                           "ToolbarViewText", "ToolbarViewIconsText", "ToolbarViewSmall"})
    toolbarAsked = toolbarAsked || MenuBarAccess::InPass(QString::fromLatin1(name));
  if (CrossToolbarInterface* toolbar = toolbarAsked ? GetToolbarBRV() : nullptr) {
    if (QAction* hideShow = MenuBarAccess::FindItem(QStringLiteral("ViewHideShowToolbar"))) {
      hideShow->setText(toolbar->ToolbarVisible() ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar"));
      MenuBarAccess::Enable(hideShow);
    }
    if (toolbar->IsCustomizable()) {
      MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("ViewCustomizeToolbar")));
    }
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("ViewToolbarView")));
    QAction* icons = MenuBarAccess::FindItem(QStringLiteral("ToolbarViewIcons"));
    QAction* text = MenuBarAccess::FindItem(QStringLiteral("ToolbarViewText"));
    QAction* iconsText = MenuBarAccess::FindItem(QStringLiteral("ToolbarViewIconsText"));
    QAction* small = MenuBarAccess::FindItem(QStringLiteral("ToolbarViewSmall"));
    for (QAction* item : {icons, text, iconsText, small}) MenuBarAccess::Enable(item);
    const int mode = toolbar->ViewMode();
    // Any mode other than 2 or 3 ticks the icons-with-text entry, so one of the three is always
    // the choice.
    QAction* ticked = mode == 2 ? icons : (mode == 3 ? text : iconsText);
    for (QAction* item : {icons, text, iconsText}) {
      if (!item) continue;
      // An action shows a tick only once it is checkable, so this comes before setChecked.
      item->setCheckable(true);
      item->setChecked(item == ticked);
    }
    if (small) {
      small->setCheckable(true);
      small->setChecked(toolbar->ViewSize() == 2);
    }
  }
  // Runs last, so a subclass can override the states set above.
  MenuBarSelected();
}

// Works once per window: a later call changes nothing, even with other menus. The actions go in
// before the bar is measured, because an empty bar has an allowance of 0.
void WindowBRV::InstallMenusBRV(const QList<QAction*>& menus) {
  if (mMenusInstalled) return;
  mMenusInstalled = true;
  QMenuBar* bar = menuBar();
  bar->addActions(menus);
  MenuBarAccess::TellOwnMenusOnly(bar);
  const int allowance = MenuBarAllowanceBRV();
  if (allowance <= 0) return;
  const QSize minimum = minimumSize();
  const QSize maximum = maximumSize();
  // Equal limits mean a fixed size, so both must rise together: 400 by 300 with a bar of 22
  // becomes 400 by 322.
  if (minimum == maximum) {
    setFixedSize(minimum.width(), minimum.height() + allowance);
  } else {
    // A document lays out to whatever area it gets; other windows keep their designed size for
    // their content.
    const bool document = dynamic_cast<ClosableDocument*>(this) != nullptr;
    const int wanted = document ? height() : height() + allowance;
    if (minimum.height() > 0) setMinimumHeight(minimum.height() + allowance);
    // A document keeps its height unless the raised minimum exceeds it: 500 high with a minimum of
    // 490 and a bar of 22 has to grow to 512.
    resize(width(), std::max(wanted, minimumHeight()));
  }
  // A later change of the resizable flag restores these, so they gain the bar too.
  if (mFreeMinimum.height() > 0) mFreeMinimum.setHeight(mFreeMinimum.height() + allowance);
}

int WindowBRV::MenuBarAllowanceBRV() const {
  // menuWidget() only looks, whereas menuBar() would create a bar in a window that has none.
  QMenuBar* bar = qobject_cast<QMenuBar*>(menuWidget());
  if (!bar || bar->isNativeMenuBar() || bar->actions().isEmpty()) return 0;
  // A new bar waits for its first show; only one hidden on purpose takes no room.
  if (bar->isHidden() && bar->testAttribute(Qt::WA_WState_ExplicitShowHide)) return 0;
  // The same measure the window's layout gives the bar: a bar that wraps is taller.
  const int wrapped = bar->heightForWidth(std::max(width(), bar->minimumWidth()));
  return wrapped > 0 ? wrapped : bar->sizeHint().height();
}
