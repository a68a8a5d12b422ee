// The search field: opening and closing, keys, the debounced search, the option list's
// generation and the deferred actions. The options menu itself is in NativeSearchFieldBRVOptions.cpp.
#include "controls/toolbar/NativeSearchFieldBRV.h"

#include "windows/WindowBRV.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>

#include <algorithm>

#include "controls/toolbar/LocalKeyMonitorBRV.h"
#include "controls/toolbar/NativeSearchDeferredTimerBRV.h"
#include "controls/toolbar/NativeSearchMenuItemBRV.h"
#include "controls/toolbar/NativeSearchTrackingObserverBRV.h"
#include "graphics/ExtensionMenu.h"
#include "graphics/PictureBRV.h"

namespace {

// The clock starts at the first call, so a value means something only relative to another one, as
// in the search deadline.
double SteadyMicroseconds() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(clock.nsecsElapsed()) / 1000.0;
}

// Timers live on past the call that drops them (a slot may be cleared from inside the timer's
// own handler), so they are deleted by the event loop.
NativeSearchFieldBRV::TimerPtr NewDeferredTimer(QObject* field, quint64 generation) {
  return NativeSearchFieldBRV::TimerPtr(new NativeSearchDeferredTimerBRV(field, generation),
                                        [](NativeSearchDeferredTimerBRV* timer) { timer->deleteLater(); });
}

}  // namespace

std::function<double()> NativeSearchFieldBRV::MicrosecondClock = SteadyMicroseconds;

// A window not derived from WindowBRV can report the same state through a dynamic property of that
// name; without the property, or with a null window, the answer is false.
std::function<bool(const QWidget* window)> NativeSearchFieldBRV::WindowClosedForSure = [](const QWidget* window) {
  if (const auto* base = dynamic_cast<const WindowBRV*>(window)) return base->ClosedForSureBRV;
  return window && window->property("ClosedForSureBRV").toBool();
};

std::function<void(QMenu& menu, const QPoint& globalPosition)> NativeSearchFieldBRV::PopUpMenu =
    [](QMenu& menu, const QPoint& globalPosition) { menu.exec(globalPosition); };

NativeSearchFieldBRV::NativeSearchFieldBRV(QWidget* parent) : QLineEdit(parent) {
  setClearButtonEnabled(true);
  // The field's buttons show glyphs only; a screen reader reads these texts.
  if (auto* clear = findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction")))
    clear->setText(QStringLiteral("Clear search"));
  mMenuButton = addAction(QIcon(), QLineEdit::LeadingPosition);
  mMenuButton->setText(QStringLiteral("Search options"));
  if (PicturePtr glyph = PictureBRV::SharedGlyph(QStringLiteral("search"), 16)) mMenuButton->setIcon(glyph->ToIcon());
  // The magnifying glass shows the field's search menu, when it has one.
  connect(mMenuButton, &QAction::triggered, this, [this] {
    // The template is null while the options are invalidated or being rebuilt, and a click then
    // does nothing.
    if (mTemplate) mTemplate->popup(mapToGlobal(QPoint(0, height())));
  });
}

// Closes a field that was opened and not yet closed. The call is virtual, but in a destructor it
// runs this class's version, not an override. Timers can also be queued before opening, by
// Alt+Down with an owner set, so they are cancelled in either case.
NativeSearchFieldBRV::~NativeSearchFieldBRV() {
  if (mSearchReady && !mClosing) Event_Closing();
  CancelDeferredActions();
  if (mMacTrackingObserver) mMacTrackingObserver->Unregister();
}

void NativeSearchFieldBRV::SetSearchMenuTemplate(QMenu* menu) { mTemplate = menu; }

// Null when the field is itself the top-level window. Such a field has no usable menu owner and
// its search is not ready.
QWidget* NativeSearchFieldBRV::FieldWindow() const {
  QWidget* w = window();
  return w == this ? nullptr : w;
}

bool NativeSearchFieldBRV::IsActiveBRV() const { return isActiveWindow(); }

// ---- opening, closing, keys ----

void NativeSearchFieldBRV::showEvent(QShowEvent* event) {
  // The placeholder says what the field searches; a screen reader reads it as the field's name
  // unless the owner named the field.
  if (accessibleName().isEmpty() || accessibleName() == mNamedAfter) {
    // Remembering the text copied here lets the next show follow a changed placeholder, while a
    // name set by someone else no longer matches and is left alone.
    mNamedAfter = placeholderText();
    setAccessibleName(mNamedAfter);
  }
  QLineEdit::showEvent(event);
  if (!mOpenedOnce) Event_Opening();
}

// Marks the field ready before Opening is emitted, so a handler can already bind a timer, request
// a search or set the owner. An owner given before opening was merely stored; its first option
// build is queued here.
void NativeSearchFieldBRV::Event_Opening() {
  mOpenedOnce = true;
  // No delayed focus requests to drop here: the desktops this runs on queue none.
  mSearchReady = true;
  setFixedHeight(26);
  setAttribute(Qt::WA_MacShowFocusRect, true);
  mClosing = false;
  Q_EMIT Opening();
  if (mOwner) QueueOptionsRefresh();
}

// Sets mClosing first, so that calls coming back in during the teardown give up early. The search
// is cancelled while its timer is still bound, and the owner is dropped before Closing is emitted,
// so handlers see a field without one.
void NativeSearchFieldBRV::Event_Closing() {
  mSearchReady = false;
  mClosing = true;
  CancelSearch();
  mSearchTimer = nullptr;
  InvalidateOptions();
  if (mMacKeyMonitor) {
    mMacKeyMonitor->SetHandler(nullptr);
    delete mMacKeyMonitor;
    mMacKeyMonitor = nullptr;
  }
  if (mMacTrackingObserver) {
    std::unique_ptr<NativeSearchTrackingObserverBRV> observer = std::move(mMacTrackingObserver);
    observer->Unregister();
    observer->SetOwner(nullptr);
  }
  if (mMacMenu) {
    // InvalidateOptions left the field without a search menu; the one it had before the options
    // were installed goes back in before ours is destroyed.
    SetSearchMenuTemplate(mOriginalMacMenu);
    ClearMacItems();
    mMacMenu.reset();
    mOriginalMacMenu = nullptr;
  }
  mOwner.reset();
  Q_EMIT Closing();
}

void NativeSearchFieldBRV::keyPressEvent(QKeyEvent* event) {
  // A modifier pressed alone is no key of its own.
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
      QLineEdit::keyPressEvent(event);
      return;
    default: break;
  }
  // Arrow keys and Escape are passed on as control characters 27 to 31, so KeyDown handlers can
  // tell them apart by the string alone. For example, Down arrives as character 31, which
  // Event_KeyDown checks together with Alt.
  QString key = event->text();
  switch (event->key()) {
    case Qt::Key_Left: key = QChar(28); break;
    case Qt::Key_Right: key = QChar(29); break;
    case Qt::Key_Up: key = QChar(30); break;
    case Qt::Key_Down: key = QChar(31); break;
    case Qt::Key_Escape: key = QChar(27); break;
    default: break;
  }
  // A handled key stops here and does not reach the line edit, so it neither types nor moves the
  // cursor.
  if (Event_KeyDown(key, event->modifiers())) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

bool NativeSearchFieldBRV::Event_KeyDown(const QString& key, Qt::KeyboardModifiers modifiers) {
  if (key == QString(QChar(31)) && (modifiers & Qt::AltModifier) && mOwner) {
    QueueOpenMenu();
    return true;
  }
  bool handled = false;
  // The answer comes back through the reference, so a handler must be connected directly; with
  // none, handled stays false and the line edit gets the key.
  Q_EMIT KeyDown(key, handled);
  return handled;
}

// ---- owner ----

void NativeSearchFieldBRV::SetMenuOwner(QObject* owner) {
  if (mClosing) return;
  if (!mSearchReady) {
    mOwner = owner ? std::make_shared<QPointer<QObject>>(owner) : nullptr;
    return;
  }
  const quint64 g = mGeneration;
  InvalidateOptions();
  // InvalidateOptions raises the generation by one. With g = 4 it should now be 5; a 6 means that
  // hiding the menu led to another invalidation, perhaps a nested SetMenuOwner, and the later
  // call's owner must stand.
  if (mClosing || mGeneration != g + 1) return;
  mOwner = owner ? std::make_shared<QPointer<QObject>>(owner) : nullptr;
  if (mOwner) QueueOptionsRefresh();
}

// The owner must be a widget in the field's own window, and that window must be visible and not
// closing for good. An owner that is no window must also be enabled and visible itself; a window
// given as owner is not asked whether it is enabled.
bool NativeSearchFieldBRV::OwnerIsUsable(QObject* owner) const {
  QWidget* own = FieldWindow();
  if (!owner || !own) return false;
  auto* widget = qobject_cast<QWidget*>(owner);
  if (!widget) return false;
  QWidget* tested = widget;
  if (!widget->isWindow()) {
    if (!widget->isEnabled() || !widget->isVisible()) return false;
    tested = widget->window();
  }
  if (!tested || tested != own || !tested->isVisible()) return false;
  return !(WindowClosedForSure && WindowClosedForSure(tested));
}

// The menu made here is a model for BuildOptions to fill. AppendMacItems copies it into the menu
// that is really shown.
NativeSearchFieldBRV::MenuPtr NativeSearchFieldBRV::NewOptionsMenu() const {
  auto menu = std::make_shared<QMenu>();
  menu->menuAction()->setProperty(ExtensionMenu::kAutoEnableProperty, false);
  menu->setEnabled(true);
  return menu;
}

void NativeSearchFieldBRV::AddOption(QMenu* menu, const QString& caption, const QVariant& tag, bool checked) {
  if (!menu) return;
  QAction* option = menu->addAction(caption);
  // NativeItemAction later reads this tag back as a string, which is what OptionChosen delivers.
  option->setData(tag);
  option->setProperty(ExtensionMenu::kAutoEnableProperty, false);
  option->setEnabled(true);
  option->setCheckable(true);
  option->setChecked(checked);
}

// Raises the generation before anything else, so queued timers, pending choices and running
// refreshes all hold an outdated number by the time menus are hidden and outside code can run.
void NativeSearchFieldBRV::InvalidateOptions() {
  const quint64 g = ++mGeneration;
  mMacRefreshIntent.reset();
  mMacPopupIntent.reset();
  mPresentedMenu.reset();
  mPendingChoice.clear();
  mPendingChoiceReady = false;
  mConsumeClick = false;
  CancelDeferredActions();
  if (!mNativeOptionsReady) return;

  // Taken out of the member before hiding, so NativeMenuTrackingEnded finds no open menu and does
  // not queue a refresh for it.
  QPointer<QMenu> actual = mActualMacMenu;
  mActualMacMenu = nullptr;
  mMenuOpen = false;
  if (!mOriginalMacMenuCaptured) {
    mOriginalMacMenu = SearchMenuTemplate();
    mOriginalMacMenuCaptured = true;
  }
  SetSearchMenuTemplate(nullptr);
  if (actual) actual->hide();  // cancels its tracking; may re-enter
  // A different number means a nested invalidation ran during hide() and has taken over the
  // cleanup.
  if (mGeneration != g) return;
  if (mMacMenu && mMacMenu.get() != actual.data()) mMacMenu->hide();
  if (mGeneration == g) ClearMacItems();
}

// Asks the owner through OptionsValid whether its options still hold; with no handler connected
// the answer is false. The handler may change the field, so generation and owner are compared
// again afterwards. The local r keeps the old reference object alive, so a new one cannot turn up
// at the same address.
bool NativeSearchFieldBRV::HasCurrentOptions() {
  if (mClosing || !isEnabled() || !isVisible() || !mOwner) return false;
  const quint64 g = mGeneration;
  const std::shared_ptr<QPointer<QObject>> r = mOwner;
  QObject* o = r->data();
  if (!OwnerIsUsable(o)) return false;
  bool valid = false;
  Q_EMIT OptionsValid(valid);
  if (mClosing || mGeneration != g || mOwner != r) return false;
  return valid && isEnabled() && isVisible() && OwnerIsUsable(o);
}

// ---- debounced search ----

void NativeSearchFieldBRV::SetSearchTimer(QTimer* timer, qint64 delay) {
  CancelSearch();
  mSearchTimer = nullptr;
  mSearchDelay = std::max<qint64>(0, delay);
  if (timer && !mClosing) {
    timer->stop();
    mSearchTimer = timer;
  }
}

QTimer* NativeSearchFieldBRV::BoundSearchTimer() const { return mSearchTimer.data(); }

void NativeSearchFieldBRV::CancelSearch() {
  mSearchPending = false;
  mSearchDeadline = 0;
  if (QTimer* timer = BoundSearchTimer()) timer->stop();
}

// Each request replaces the previous deadline, which makes the debounce. A negative delay means
// the bound default, and an empty text needs no wait. With a delay of 150 the deadline is now +
// 150,000 microseconds; with 0 it is now, and the timer ticks after 1 ms.
void NativeSearchFieldBRV::RequestSearch(qint64 delay) {
  if (!mSearchReady || mClosing) return;
  QTimer* timer = BoundSearchTimer();
  if (!timer) return;
  if (delay < 0) delay = mSearchDelay;
  if (text().isEmpty()) delay = 0;
  timer->stop();
  mSearchDeadline = MicrosecondClock() + static_cast<double>(std::max<qint64>(0, delay)) * 1000.0;
  mSearchPending = true;
  timer->setInterval(static_cast<int>(std::clamp<qint64>(delay, 1, INT_MAX)));
  // Repeating, because a timer may tick slightly early: DeliverSearch ignores a tick before the
  // deadline and a later one delivers. CancelSearch ends the ticking.
  timer->setSingleShot(false);
  timer->start();
}

void NativeSearchFieldBRV::DeliverSearch() {
  if (!mSearchPending) return;
  if (mClosing || !mSearchReady) {
    CancelSearch();
    return;
  }
  if (MicrosecondClock() < mSearchDeadline) return;
  const QString searched = text();
  // Cancelled before the signal, so a new search requested by the handler is not wiped out. If the
  // field is not ready now, the search is dropped, not postponed.
  CancelSearch();
  if (SearchIsReady()) Q_EMIT SearchRequested(searched);
}

bool NativeSearchFieldBRV::SearchIsReady() const {
  if (!mSearchReady || mClosing || !isEnabled() || !isVisible()) return false;
  QWidget* own = FieldWindow();
  if (!own || !own->isVisible()) return false;
  // Having no owner is fine, but an owner that was set and has since been destroyed yields null
  // here and blocks the search.
  if (mOwner && !OwnerIsUsable(mOwner->data())) return false;
  return !(WindowClosedForSure && WindowClosedForSure(own));
}

// ---- deferred actions ----

NativeSearchFieldBRV::TimerPtr& NativeSearchFieldBRV::Slot(Deferred kind) {
  switch (kind) {
    case Deferred::OpenMenu: return mOpenMenuTimer;
    case Deferred::Choice: return mChoiceTimer;
    case Deferred::Refresh: break;
  }
  return mRefreshTimer;
}

// Keeps at most one timer per kind: queueing again cancels the waiting one and starts anew with
// the current generation.
void NativeSearchFieldBRV::Queue(Deferred kind) {
  if (mClosing) return;
  const quint64 g = mGeneration;
  TimerPtr& slot = Slot(kind);
  TimerPtr pending = std::move(slot);
  slot.reset();
  if (pending) pending->Cancel();
  if (mClosing || mGeneration != g || slot) return;
  slot = NewDeferredTimer(this, g);
  slot->start();
}

// The timer is recognised by its slot, and one found in no slot is ignored. Moving it out empties
// the slot, so the action can queue its own kind again. A timer with an outdated generation is
// used up without acting.
void NativeSearchFieldBRV::NativeDeferredAction(NativeSearchDeferredTimerBRV* timer) {
  if (!timer) return;
  // Keep the timer alive while its action runs: clearing the slot would otherwise drop it.
  TimerPtr keep;
  if (mOpenMenuTimer.get() == timer) {
    keep = std::move(mOpenMenuTimer);
    if (!mClosing && timer->CapturedGeneration() == mGeneration) OpenQueuedMenu();
  } else if (mChoiceTimer.get() == timer) {
    keep = std::move(mChoiceTimer);
    if (!mClosing && timer->CapturedGeneration() == mGeneration) DispatchChoice();
  } else if (mRefreshTimer.get() == timer) {
    keep = std::move(mRefreshTimer);
    if (!mClosing && timer->CapturedGeneration() == mGeneration) RefreshOptions();
  }
}

// Empties all three slots before cancelling any timer, so none can still be matched to a slot by
// NativeDeferredAction.
void NativeSearchFieldBRV::CancelDeferredActions() {
  TimerPtr open = std::move(mOpenMenuTimer);
  TimerPtr choice = std::move(mChoiceTimer);
  TimerPtr refresh = std::move(mRefreshTimer);
  mOpenMenuTimer.reset();
  mChoiceTimer.reset();
  mRefreshTimer.reset();
  for (const TimerPtr& timer : {open, choice, refresh}) {
    if (timer) timer->Cancel();
  }
}
