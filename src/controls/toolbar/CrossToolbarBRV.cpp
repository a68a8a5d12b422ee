/*
 * Runs one window's toolbar: it announces the window's opening, builds the native toolbar from
 * cross items, passes presses on as signals and changes items found by identifier. The first Show
 * event raises Opening and then RequestToolbarDetails. Cross items in mItems and native items in
 * the toolbar's xItems are separate lists, joined only by identifier with letter case ignored.
 * CreateToolbar sets the toolbar up and TearDownToolbar lets it go, after which lookups find
 * nothing and the setters for native items have no effect.
 */
#include "controls/toolbar/CrossToolbarBRV.h"

#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>
#include <QWindow>

#include <memory>

#include "controls/toolbar/NSToolbarBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "core/NilObjectException.h"
#include "prefs/CoreBasicUI.h"
#include "windows/BusyFocus.h"

// Can be replaced, so that the choice need not come from a menu on screen. exec blocks until the
// menu closes and returns null when it is dismissed without a choice.
std::function<QAction*(QMenu& menu)> CrossToolbarBRV::PopUpMenu = [](QMenu& menu) {
  return menu.exec(QCursor::pos());
};

CrossToolbarBRV::CrossToolbarBRV(QWidget* window) : QObject(window), mWindow(window) {
  if (window) window->installEventFilter(this);
}

CrossToolbarBRV::~CrossToolbarBRV() {
  // The window may be half destroyed here: only let go of the native items, never touch it.
  if (mMacToolbar) {
    for (NSToolbarItemBRV* native : mMacToolbar->xItems) {
      if (native) native->ButtonInterface = nullptr;
    }
  }
}

QWidget* CrossToolbarBRV::Window() const { return mWindow ? mWindow->window() : nullptr; }

bool CrossToolbarBRV::eventFilter(QObject* watched, QEvent* event) {
  // mOpened limits this to the first Show, as neither Event_Closing nor TearDownToolbar resets it.
  // A filter sees the event before the window does, so Opening handlers run ahead of the window's
  // own showEvent.
  if (watched == mWindow && event->type() == QEvent::Show && !mOpened) Event_Opening();
  return QObject::eventFilter(watched, event);
}

void CrossToolbarBRV::Event_Opening() {
  // Set before the signals, so that a handler which causes another Show does not start a second
  // opening.
  mOpened = true;
  Q_EMIT Opening();
  Q_EMIT RequestToolbarDetails();
}

void CrossToolbarBRV::Event_Closing() {
  Q_EMIT Closing();
  TearDownToolbar();
}

bool CrossToolbarBRV::Matches(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Both checks come before any toolbar is touched, so a throw leaves rbToolbar in place. Items are
// appended to mItems and mMacToolbar is overwritten, so a toolbar already there has to go through
// TearDownToolbar first.
void CrossToolbarBRV::CreateToolbar(QToolBar* rbToolbar, const QString& identifier, bool customizable, bool autosave,
                                    int displayMode, int sizeMode, bool visible,
                                    const std::vector<CrossToolbarItemPtr>& items) {
  auto* window = qobject_cast<QMainWindow*>(Window());
  if (!window) throw NilObjectException(QStringLiteral("The toolbar control is not on a window"));
  window->winId();  // the platform window the toolbar goes on
  if (!window->windowHandle()) throw NilObjectException(QStringLiteral("The window has no native window"));
  // Taken once: items keep the bitmaps of the display the window opened on.
  Scaling = window->devicePixelRatioF();
  if (rbToolbar) {
    rbToolbar->hide();
    rbToolbar->deleteLater();
  }

  auto* toolbar = new NSToolbarBRV(identifier, window);
  mMacToolbar = toolbar;
  toolbar->AllowsUserCustomization = customizable;
  toolbar->AutosavesConfiguration = autosave;
  toolbar->SetDisplayMode(displayMode);
  toolbar->SetSizeMode(sizeMode);
  for (const CrossToolbarItemPtr& item : items) {
    toolbar->AddItemBRV(this, item);
    mItems.push_back(item);
  }
  window->addToolBar(Qt::TopToolBarArea, toolbar);
  toolbar->SetWindowToolbarStyle(2);
  toolbar->SetShown(visible);
  window->resize(window->width(), window->height());
}

void CrossToolbarBRV::TearDownToolbar() {
  if (mMacToolbar) {
    // The native items live on until the event loop carries out deleteLater; without this reset a
    // late press could still reach this control. The deferred deletion also lets a press handler
    // tear down the toolbar whose button is still on the call stack.
    for (NSToolbarItemBRV* native : mMacToolbar->xItems) {
      if (native) native->ButtonInterface = nullptr;
    }
    if (auto* window = qobject_cast<QMainWindow*>(Window())) window->removeToolBar(mMacToolbar);
    mMacToolbar->hide();
    mMacToolbar->deleteLater();
  }
  mMacToolbar = nullptr;
  mItems.clear();
  // The keys are addresses of native items, which go away with the toolbar and could be reused by
  // the items of the next one.
  mButtonFocus.clear();
}

void CrossToolbarBRV::ButtonPressed(const QString& identifier) {
  CrossToolbarItemPtr matched;
  // Walk a copy: a handler may rebuild the toolbar.
  const std::vector<CrossToolbarItemPtr> items = mItems;
  for (const CrossToolbarItemPtr& item : items) {
    if (!item || !Matches(item->Identifier, identifier)) continue;
    // The search goes on after a plain match, so among plain items that share an identifier the
    // last is reported, while a matching drop-down item ends the search at once.
    matched = item;
    if (item->Style == ToolbarButtonStyles::DropDownMenu) {
      // own keeps this menu alive until the return, so an action chosen from it is still valid
      // while the MenuItemSelected handlers run.
      auto own = std::make_unique<QMenu>();
      QMenu* menu = own.get();
      Q_EMIT CreateMenuForItem(item, menu);
      if (!menu) throw NilObjectException(QStringLiteral("No menu was given for the toolbar item ") + item->Identifier);
      QAction* chosen = PopUpMenu ? PopUpMenu(*menu) : nullptr;
      if (chosen) Q_EMIT MenuItemSelected(item, chosen);
      return;
    }
  }
  // Every Action handler expects an item: an identifier that no item bears raises nothing.
  if (matched) Q_EMIT Action(matched);
}

void CrossToolbarBRV::MenuItemSelected(QAction* toolbarItem, QAction* menuItem) {
  if (!xWinToolbar || !toolbarItem) return;
  for (const CrossToolbarItemPtr& item : mItems) {
    // A framework button carries its item's identifier as its object name, the only link between
    // the two used here.
    if (item && Matches(item->Identifier, toolbarItem->objectName())) {
      Q_EMIT MenuItemSelected(item, menuItem);
      return;
    }
  }
}

// Visits each native item with the identifier, duplicates included, unlike GetToolbarItemMac,
// which stops at the first. Without a toolbar fn is not called at all.
void CrossToolbarBRV::ForEachMatch(const QString& identifier, const std::function<void(NSToolbarItemBRV&)>& fn) const {
  if (!mMacToolbar) return;
  for (NSToolbarItemBRV* native : mMacToolbar->xItems) {
    if (native && Matches(native->ItemIdentifier(), identifier)) fn(*native);
  }
}

void CrossToolbarBRV::SetButtonEnabled(const QString& identifier, bool enabled) {
  ForEachMatch(identifier, [this, enabled](NSToolbarItemBRV& native) {
    if (native.isEnabled() == enabled) return;
    // Switched off under the keys, the button would hand them to the next control on the chain
    // (a reader announces it) and not get them back: the window holds them for it instead.
    QWidget* button = mMacToolbar ? mMacToolbar->widgetForAction(&native) : nullptr;
    if (!button) {
      native.setEnabled(enabled);
      return;
    }
    mButtonFocus[&native].SetEnabled(button, enabled, [&native](bool on) { native.setEnabled(on); });
  });
}

void CrossToolbarBRV::SetButtonCaption(const QString& identifier, const QString& caption) {
  ForEachMatch(identifier, [&caption](NSToolbarItemBRV& native) {
    // Captions are compared like identifiers, without regard to case, so a label that differs only
    // in case is left as it is.
    if (!Matches(native.Label(), caption)) {
      native.SetLabel(caption);
      native.SetPaletteLabel(caption);
    }
  });
}

void CrossToolbarBRV::SetButtonBordred(const QString& identifier, bool bordered) {
  ForEachMatch(identifier, [bordered](NSToolbarItemBRV& native) { native.SetBordered(bordered); });
}

void CrossToolbarBRV::SetItemBorders(bool bordered) {
  if (!mMacToolbar) return;
  for (NSToolbarItemBRV* native : mMacToolbar->xItems) {
    if (native) native->SetBordered(bordered);
  }
}

QString CrossToolbarBRV::GetButtonCaption(const QString& identifier) const {
  NSToolbarItemBRV* native = GetToolbarItemMac(identifier);
  return native ? native->Label() : QString();
}

NSToolbarItemBRV* CrossToolbarBRV::GetToolbarItemMac(const QString& identifier) const {
  if (!mMacToolbar) return nullptr;
  for (NSToolbarItemBRV* native : mMacToolbar->xItems) {
    if (native && Matches(native->ItemIdentifier(), identifier)) return native;
  }
  return nullptr;
}

CrossToolbarItemPtr CrossToolbarBRV::GetToolbarItemCross(const QString& identifier) const {
  for (const CrossToolbarItemPtr& item : mItems) {
    if (item && Matches(item->Identifier, identifier)) return item;
  }
  return nullptr;
}

// The toolbar has a single selected identifier, so pushing one button releases the one before it.
// Releasing a button that is not selected changes nothing.
void CrossToolbarBRV::SetButtonPushed(const QString& identifier, bool pushed) {
  if (!mMacToolbar) return;
  const QString selected = mMacToolbar->SelectedItemIdentifier();
  if (Matches(selected, identifier) && !pushed) {
    mMacToolbar->SetSelectedItemIdentifier(QString());
  } else if (pushed) {
    mMacToolbar->SetSelectedItemIdentifier(identifier);
  }
}

bool CrossToolbarBRV::GetButtonPushed(const QString& identifier) const {
  return mMacToolbar && Matches(mMacToolbar->SelectedItemIdentifier(), identifier);
}

void CrossToolbarBRV::SetButtonHighlighted(const QString& identifier, bool value) {
  Q_UNUSED(value);
  for (const CrossToolbarItemPtr& item : mItems) {
    if (item) item->Highlighted = Matches(item->Identifier, identifier);
  }
  if (!mMacToolbar) return;
  int refreshed = 0;
  for (NSToolbarItemBRV* native : mMacToolbar->xItems) {
    if (!native) continue;
    const CrossToolbarItemPtr item = GetToolbarItemCross(native->ItemIdentifier());
    if (!item) continue;
    // Images are made anew for all items and not just the named one, because the item that was
    // highlighted before has changed as well.
    native->SetImage(NSToolbarBRV::CreateImageBRV(Scaling, item));
    ++refreshed;
  }
  if (refreshed == 0) CoreBasicUI::DebugLogBRV(QStringLiteral("Failed to SetButtonPushed with name: ") + identifier);
}

void CrossToolbarBRV::SetButtonIcon(const QString& identifier, const PictureBRVPtr& picture) {
  // Stored on the cross item first and even without a toolbar, so images made from the item later
  // on start from the new icon.
  if (const CrossToolbarItemPtr item = GetToolbarItemCross(identifier)) item->Icon = picture;
  if (!mMacToolbar) return;
  ForEachMatch(identifier, [this, &picture](NSToolbarItemBRV& native) {
    if (!picture) {
      native.SetImage(nullptr);
      return;
    }
    // Only a Scaling of exactly 2 takes the larger picture; 1 and 1.5 alike take Pic. The image is
    // new, so the native item's template flag has to be put on it again.
    NativeImagePtr image = NSToolbarBRV::ImageFromBitmap(Scaling == 2.0 ? picture->Pic2x : picture->Pic);
    if (image) image->SetTemplate(native.IconIsTemplate);
    native.SetImage(image);
  });
}

// From here down, a missing toolbar makes the getters answer false or 0 and the setters drop their
// value: nothing is kept for a later CreateToolbar, which takes its own arguments.
bool CrossToolbarBRV::Visible() const { return mMacToolbar && mMacToolbar->Shown(); }

void CrossToolbarBRV::SetVisible(bool visible) {
  if (mMacToolbar) mMacToolbar->SetShown(visible);
}

int CrossToolbarBRV::ViewMode() const { return mMacToolbar ? mMacToolbar->DisplayMode() : 0; }

void CrossToolbarBRV::SetViewMode(int mode) {
  if (mMacToolbar) mMacToolbar->SetDisplayMode(mode);
}

int CrossToolbarBRV::ViewSize() const { return mMacToolbar ? mMacToolbar->SizeMode() : 0; }

void CrossToolbarBRV::SetViewSize(int size) {
  if (mMacToolbar) mMacToolbar->SetSizeMode(size);
}

bool CrossToolbarBRV::IsCustomizable() const { return mMacToolbar && mMacToolbar->AllowsUserCustomization; }

void CrossToolbarBRV::ShowCustomizationSheet() {
  if (mMacToolbar) mMacToolbar->RunCustomizationPalette();
}
