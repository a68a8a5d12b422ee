// The search field's options menu: built from the owner's option list into a menu installed as
// the field's search menu, validated while shown, popped up on request, and a chosen option
// delivered to the owner after the menu has closed. Every step re-checks generation, identity
// tokens and owner, since owner code and menu callbacks may re-enter.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include "controls/toolbar/LocalKeyMonitorBRV.h"
#include "controls/toolbar/NativeSearchDeferredTimerBRV.h"
#include "controls/toolbar/NativeSearchFieldBRV.h"
#include "controls/toolbar/NativeSearchMenuItemBRV.h"
#include "controls/toolbar/NativeSearchTrackingObserverBRV.h"
#include "graphics/ExtensionMenu.h"

namespace {

// A caption of a single dash counts as a separator too, so an owner can add one as ordinary text.
bool IsSeparatorItem(const QAction* action) {
  return action->isSeparator() || action->text() == QStringLiteral("-");
}

// An action whose submenu is empty has no children here and is treated as a plain choice.
bool HasChildren(const QAction* action) { return action->menu() && !action->menu()->actions().isEmpty(); }

}  // namespace

void NativeSearchFieldBRV::OpenQueuedMenu() {
  if (!mClosing) ShowOptionsMenu();
}

void NativeSearchFieldBRV::CancelQueuedMenu() {
  TimerPtr timer = std::move(mOpenMenuTimer);
  mOpenMenuTimer.reset();
  if (timer) timer->Cancel();
}

// Remembers the field's own search menu before the options replace it, and installs the key
// monitor. The ready flag also tells InvalidateOptions that there is native state to take down.
bool NativeSearchFieldBRV::PrepareNativeOptions() {
  if (mNativeOptionsReady) return true;
  if (!mSearchReady || mClosing || !mOwner) return false;
  mOriginalMacMenu = SearchMenuTemplate();
  mOriginalMacMenuCaptured = true;
  LocalKeyMonitorBRV* monitor = LocalKeyMonitorBRV::Install(this);
  if (!monitor) {
    // Without the monitor the menu still opens by mouse and through ShowOptionsMenu.
    mNativeOptionsReady = true;
    return true;
  }
  mMacKeyMonitor = monitor;
  mMacKeyMonitor->SetHandler([this](LocalKeyMonitorBRV* m, QKeyEvent* event, QObject* receiver) {
    return MacOptionsKeyDown(m, event, receiver);
  });
  mNativeOptionsReady = true;
  return true;
}

// The intent is an empty token compared by address: each RefreshOptions makes a new one, so an
// older run that was re-entered sees that it has been replaced. Callers keep their copies, so the
// addresses cannot be reused meanwhile.
bool NativeSearchFieldBRV::MacRefreshContextMatches(const std::shared_ptr<int>& intent, quint64 generation,
                                                    const std::shared_ptr<QPointer<QObject>>& owner) const {
  return !mClosing && intent && mMacRefreshIntent == intent && mGeneration == generation && mOwner == owner;
}

// Rebuilds the shown menu from the owner's current options: takes the old menu out of the field,
// clears its items, has BuildOptions fill a fresh model, copies that, then installs the result.
// Hiding and BuildOptions can run outside code, so check() follows such steps and an outdated run
// stops. The generation stays the same, so a choice already queued survives a refresh.
void NativeSearchFieldBRV::RefreshOptions() {
  if (!mSearchReady || mClosing || !mOwner) return;
  if (!PrepareNativeOptions()) return;
  // An open popup keeps its items; ShowOptionsMenu queues a refresh once it has closed.
  if (mClosing || mMenuOpen) return;
  const std::shared_ptr<int> intent = std::make_shared<int>(0);
  mMacRefreshIntent = intent;
  const quint64 generation = mGeneration;
  const std::shared_ptr<QPointer<QObject>> owner = mOwner;
  const auto check = [&] { return MacRefreshContextMatches(intent, generation, owner); };

  if (!mMacMenu) {
    if (!mOriginalMacMenuCaptured) {
      mOriginalMacMenu = SearchMenuTemplate();
      mOriginalMacMenuCaptured = true;
    }
    mMacMenu = std::make_unique<QMenu>(QStringLiteral("Search Options"));
    connect(mMacMenu.get(), &QMenu::aboutToShow, this, [this] { ValidateShownMenu(mMacMenu.get()); });
    mMacTrackingObserver = std::make_unique<NativeSearchTrackingObserverBRV>();
    mMacTrackingObserver->SetOwner(this);
    mMacTrackingObserver->Register();
  }

  if (!check()) return;
  QPointer<QMenu> shown = mActualMacMenu;
  // The menu is unhooked before it is hidden, so the magnifying glass cannot open it half built
  // and its closing is not taken for the end of a user's visit.
  mActualMacMenu = nullptr;
  SetSearchMenuTemplate(nullptr);
  if (shown) shown->hide();

  if (!check()) return;
  ClearMacItems();
  if (!check()) return;

  MenuPtr menu = NewOptionsMenu();
  // A disabled field asks for no options, so the list stays empty and the field's original menu is
  // put back below.
  if (isEnabled()) Q_EMIT BuildOptions(menu.get());
  if (!check()) return;
  mPresentedGeneration = generation;
  AppendMacItems(menu.get(), mMacMenu.get());
  if (!check()) return;
  if (mMacItems.empty()) {
    SetSearchMenuTemplate(mOriginalMacMenu);
    return;
  }
  // Keeps the model alive. mPlainItems points weakly into it, so without this the source actions
  // would be gone on return and every shown item would fail validation.
  mPresentedMenu = menu;
  if (check()) SetSearchMenuTemplate(mMacMenu.get());
}

// Copies the model depth first into two parallel lists, so that a shown item and its source share
// one index. For A, B with a submenu holding C, then D, the order is A 0, B 1, C 2, D 3.
// Separators take an index as well; hidden actions are skipped together with their submenus.
void NativeSearchFieldBRV::AppendMacItems(QMenu* menu, QMenu* target) {
  if (!menu || !target) return;
  const std::shared_ptr<int> intent = mMacRefreshIntent;
  const quint64 generation = mGeneration;
  const std::shared_ptr<QPointer<QObject>> owner = mOwner;
  const auto check = [&] { return MacRefreshContextMatches(intent, generation, owner); };

  const QList<QAction*> children = menu->actions();
  for (QAction* h : children) {
    if (!check()) return;
    if (!h || !h->isVisible()) continue;
    std::shared_ptr<QAction> native;
    std::shared_ptr<QMenu> submenu;
    if (IsSeparatorItem(h)) {
      native = std::make_shared<QAction>();
      native->setSeparator(true);
      if (!check()) return;
    } else {
      auto item = std::make_shared<NativeSearchMenuItemBRV>(h->text());
      item->SetOwner(this);
      native = item;
      if (!check()) return;
      native->setEnabled(h->isEnabled());
      if (!check()) return;
      native->setCheckable(true);
      native->setChecked(h->isChecked());
      if (!h->icon().isNull()) native->setIcon(QIcon(h->icon().pixmap(16, 16)));
      if (!check()) return;
      native->setData(static_cast<qlonglong>(mMacItems.size()));  // its place in the flat build order
      if (!check()) return;
      if (HasChildren(h)) {
        submenu = std::make_shared<QMenu>(h->text());
        if (!check()) return;
        mMacMenus.push_back(submenu);
        QMenu* raw = submenu.get();
        connect(raw, &QMenu::aboutToShow, this, [this, raw] { ValidateShownMenu(raw); });
        // Neither this nor addAction below takes ownership: mMacMenus owns the submenus and
        // mMacItems the items.
        native->setMenu(raw);
        if (!check()) return;
      }
    }
    if (!check()) return;
    // Both lists grow together and before the recursion, which keeps the indexes paired and puts a
    // parent ahead of its children.
    mMacItems.push_back(native);
    mPlainItems.emplace_back(h);
    target->addAction(native.get());
    if (!check()) return;
    if (submenu) AppendMacItems(h->menu(), submenu.get());
  }
}

// Takes the items out of the menu and cuts their links to the field and to their submenus before
// the lists release them. An item that someone else still holds then has no owner to report to.
void NativeSearchFieldBRV::ClearMacItems() {
  mPresentedMenu.reset();
  if (mMacMenu) mMacMenu->clear();
  for (const std::shared_ptr<QAction>& native : mMacItems) {
    if (auto* item = dynamic_cast<NativeSearchMenuItemBRV*>(native.get())) item->SetOwner(nullptr);
    native->setMenu(static_cast<QMenu*>(nullptr));  // the submenus go below; an item kept elsewhere must not point at one
  }
  mPlainItems.clear();
  mMacItems.clear();
  mMacMenus.clear();
}

qsizetype NativeSearchFieldBRV::IndexOfNativeItem(const QAction* item) const {
  for (size_t i = 0; i < mMacItems.size(); ++i) {
    if (mMacItems[i].get() == item) return static_cast<qsizetype>(i);
  }
  return -1;
}

// Climbs from a submenu to the menu holding its action until no holder is left. For a submenu of
// the options menu it returns the options menu. The limit of 64 steps ends the climb even if menus
// were linked in a circle.
QMenu* NativeSearchFieldBRV::RootMenuOf(QMenu* menu) {
  QMenu* root = menu;
  for (int depth = 0; root && depth < 64; ++depth) {
    QMenu* parent = nullptr;
    for (QObject* holder : root->menuAction()->associatedObjects()) {
      if (auto* candidate = qobject_cast<QMenu*>(holder)) {
        parent = candidate;
        break;
      }
    }
    if (!parent) break;
    root = parent;
  }
  return root;
}

// Runs just before a menu appears, for that menu's direct items; each submenu has its own
// connection. Separators are plain actions and drop out at the cast.
void NativeSearchFieldBRV::ValidateShownMenu(QMenu* menu) {
  if (!menu) return;
  const QList<QAction*> actions = menu->actions();
  for (QAction* action : actions) {
    if (auto* item = qobject_cast<NativeSearchMenuItemBRV*>(action)) item->Event_validateMenuItem(item);
  }
}

// Brings a shown item's check mark and enabled state in line with its source action. An item from
// an earlier generation, or one without a living source, is refused.
bool NativeSearchFieldBRV::NativeValidateItem(NativeSearchMenuItemBRV* item, QAction* validated) {
  if (mClosing || !isEnabled() || mPresentedGeneration != mGeneration || !validated) return false;
  const quint64 g = mGeneration;
  const std::shared_ptr<QPointer<QObject>> owner = mOwner;
  const qsizetype i = IndexOfNativeItem(item);
  if (i < 0 || i >= static_cast<qsizetype>(mPlainItems.size())) return false;
  QPointer<QAction> plain = mPlainItems[static_cast<size_t>(i)];
  if (!plain) return false;

  for (QObject* holder : validated->associatedObjects()) {
    if (auto* menu = qobject_cast<QMenu*>(holder)) {
      // Records which menu is really showing. A menu opened from the magnifying glass does not
      // pass through ShowOptionsMenu, so this is where InvalidateOptions and
      // NativeMenuTrackingEnded learn of it.
      mActualMacMenu = RootMenuOf(menu);
      break;
    }
  }
  const bool result = plain->isVisible() && plain->isEnabled() && HasCurrentOptions();

  // HasCurrentOptions and the setters below emit signals whose handlers may rebuild the lists. The
  // same index must still lead to the same item and source before the next write.
  const auto stillPaired = [&] {
    return !mClosing && mGeneration == g && mOwner == owner && i < static_cast<qsizetype>(mPlainItems.size()) &&
           i < static_cast<qsizetype>(mMacItems.size()) && mPlainItems[static_cast<size_t>(i)] == plain &&
           mMacItems[static_cast<size_t>(i)].get() == item && plain;
  };
  if (!stillPaired()) return false;
  validated->setCheckable(true);
  validated->setChecked(plain->isChecked());
  if (!stillPaired() || !isEnabled() || !isVisible()) return false;
  validated->setEnabled(result);
  if (!stillPaired() || !isEnabled() || !isVisible()) return false;
  return result;
}

// Refreshes the options at once, pops the menu up and blocks until it has closed. The refresh
// comes before mMenuOpen is set, since RefreshOptions does nothing while a menu is open.
void NativeSearchFieldBRV::ShowOptionsMenu() {
  if (mClosing || mMenuOpen) return;
  if (!IsActiveBRV() || !isEnabled() || !isVisible()) return;
  if (!mOwner || !OwnerIsUsable(mOwner->data())) return;
  RefreshOptions();
  if (!mMacMenu || !HasCurrentOptions()) return;

  const std::shared_ptr<int> intent = std::make_shared<int>(0);
  // While this token is set, NativeMenuTrackingEnded leaves the closing to this method.
  mMacPopupIntent = intent;
  mActualMacMenu = mMacMenu.get();
  mMenuOpen = true;

  std::exception_ptr popupError;
  std::exception_ptr cancelError;
  try {
    if (PopUpMenu) PopUpMenu(*mMacMenu, mapToGlobal(QPoint(0, height())));
  } catch (...) {
    // An exception is held back until the open state is reset; otherwise mMenuOpen would stay true
    // and block later popups and refreshes.
    popupError = std::current_exception();
  }
  // InvalidateOptions clears the token, so a mismatch means the popup's state was already reset
  // and may belong to something newer.
  if (mMacPopupIntent == intent) {
    try {
      if (mMacMenu) mMacMenu->hide();
    } catch (...) {
      cancelError = std::current_exception();
    }
    if (mMacPopupIntent == intent) {
      mMacPopupIntent.reset();
      mActualMacMenu = nullptr;
      mMenuOpen = false;
      if (!mClosing) QueueOptionsRefresh();
    }
  }
  // If both steps threw, the error from hiding is the one passed on.
  if (cancelError) std::rethrow_exception(cancelError);
  if (popupError) std::rethrow_exception(popupError);
}

// Returns false when it has queued the menu and true for every key it leaves alone.
bool NativeSearchFieldBRV::MacOptionsKeyDown(LocalKeyMonitorBRV* monitor, QKeyEvent* event, QObject* receiver) {
  if (!event || event->key() != Qt::Key_Down || event->isAutoRepeat()) return true;
  if (monitor != mMacKeyMonitor || mClosing || mMenuOpen || !mMacMenu) return true;
  // Only these four modifiers are compared, because arrow keys can also carry the keypad flag.
  // Alt+Down with that flag still matches, while Shift+Alt+Down does not.
  const Qt::KeyboardModifiers four = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
  if ((event->modifiers() & four) != Qt::AltModifier) return true;
  QWidget* own = FieldWindow();
  auto* target = qobject_cast<QWidget*>(receiver);
  if (!own || !target || target->window() != own) return true;
  if (!hasFocus()) return true;
  if (!IsActiveBRV() || !isEnabled() || !isVisible()) return true;
  // Queued because the popup blocks until it closes, which would hold up the handling of this key
  // event.
  QueueOpenMenu();
  return false;
}

// Cleans up after a menu opened from the magnifying glass, whose popup() call returns at once.
// mActualMacMenu holds the root, so a closing submenu does not match and the state stays open.
void NativeSearchFieldBRV::NativeMenuTrackingEnded(NativeSearchTrackingObserverBRV* observer, QMenu* menu) {
  if (mClosing || !observer || observer != mMacTrackingObserver.get() || !menu || !mActualMacMenu) return;
  if (menu == mActualMacMenu.data() && !mMacPopupIntent) {
    mActualMacMenu = nullptr;
    mMenuOpen = false;
    QueueOptionsRefresh();
  }
}

// An item counts only if it and all submenus above it are visible and enabled. An enabled item
// inside a disabled submenu is therefore no choice, and neither is a separator or an item with
// children.
bool NativeSearchFieldBRV::IsPopupChoice(QMenu* menu, QAction* item) {
  if (!menu || !item) return false;
  const QList<QAction*> children = menu->actions();
  for (QAction* child : children) {
    if (!child->isVisible() || !child->isEnabled()) continue;
    if (child == item) return !HasChildren(item) && !IsSeparatorItem(item);
    if (HasChildren(child) && IsPopupChoice(child->menu(), item)) return true;
  }
  return false;
}

// Finds the source action by the item's index and checks it against the model that was presented.
// HasCurrentOptions runs owner code, so generation and pairing are checked again before the
// source's tag is read.
void NativeSearchFieldBRV::NativeItemAction(NativeSearchMenuItemBRV* item) {
  const qsizetype i = IndexOfNativeItem(item);
  if (i < 0 || i >= static_cast<qsizetype>(mPlainItems.size()) || mClosing) return;
  QPointer<QAction> plain = mPlainItems[static_cast<size_t>(i)];
  const quint64 g = mPresentedGeneration;
  if (!plain || !plain->isVisible() || !plain->isEnabled() || HasChildren(plain) || IsSeparatorItem(plain)) return;
  if (!HasCurrentOptions() || !IsPopupChoice(mPresentedMenu.get(), plain)) return;
  if (mClosing || g != mGeneration) return;
  if (i >= static_cast<qsizetype>(mPlainItems.size()) || i >= static_cast<qsizetype>(mMacItems.size()) ||
      mPlainItems[static_cast<size_t>(i)] != plain || mMacItems[static_cast<size_t>(i)].get() != item)
    return;
  QueueChoice(plain->data().toString(), g);
}

// There is one pending choice: a second one before dispatch overwrites the tag and restarts the
// timer, so the last choice wins.
void NativeSearchFieldBRV::QueueChoice(const QString& tag, quint64 generation) {
  if (mClosing || generation != mGeneration || !isEnabled()) return;
  mPendingChoice = tag;
  mPendingGeneration = generation;
  mPendingChoiceReady = true;
  QueueChoiceDispatch();
}

void NativeSearchFieldBRV::DispatchChoice() {
  if (!mPendingChoiceReady) return;
  const QString tag = mPendingChoice;
  const quint64 generation = mPendingGeneration;
  // Taken out before any signal goes out, so a re-entrant call cannot deliver the same choice
  // twice.
  mPendingChoice.clear();
  mPendingChoiceReady = false;
  // Time has passed since the click, so the owner is asked once more whether its options hold; if
  // not, the choice is dropped.
  if (mClosing || generation != mGeneration || !isEnabled() || !HasCurrentOptions()) return;
  Q_EMIT OptionChosen(tag);
  // The handler may have changed which option is checked, so the list is rebuilt. If it closed the
  // field or removed the owner, RefreshOptions returns at once.
  RefreshOptions();
}

void NativeSearchFieldBRV::PreparePopupItems(QMenu* menu) {
  if (!menu) return;
  menu->menuAction()->setProperty(ExtensionMenu::kAutoEnableProperty, false);
  for (QAction* child : menu->actions()) {
    child->setProperty(ExtensionMenu::kAutoEnableProperty, false);
    if (child->menu()) PreparePopupItems(child->menu());
  }
}
