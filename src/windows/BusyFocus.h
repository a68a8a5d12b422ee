#pragma once

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "windows/AccessibleNotify.h"
#include "windows/AccessibleQuiet.h"
#include "windows/AccessibleSwitch.h"

// Disabling a control while work runs takes the keyboard focus from it, and enabling it again
// does not give it back: keys typed after a save or an edit would go nowhere. This remembers the
// focused control of an area it disables and gives it the focus back when the area is enabled
// again, unless the user has put the focus elsewhere meanwhile.
//
// The window's own focus is followed, not the application's: a prompt that was active when the
// work began leaves the window's focus where it was. While the area is off the window has no
// focused control, so none is announced in passing, also when the window becomes active meanwhile.
// Taking the keys and giving them back while the window stays in front is not told: the reader
// hears the control again only when its focused item (a row) or what it shows changed, once. Nor
// is the switch itself, unless the work lasts (AccessibleSwitch).
class BusyFocus {
 public:
  BusyFocus() = default;
  // Its hold watches the window on its behalf.
  BusyFocus(const BusyFocus&) = delete;
  BusyFocus& operator=(const BusyFocus&) = delete;

  // The area is where the window's keys start: it takes the first focus once it is enabled
  // after the window shows, unless the user has put the focus elsewhere by then.
  void TakeFirstFocus() { mFirst = true; }

  void SetEnabled(QWidget* area, bool enabled) {
    SetEnabled(area, enabled, [area](bool on) { area->setEnabled(on); });
  }

  // The same for an area that something else switches (a toolbar button by its action): apply
  // turns it on or off.
  void SetEnabled(QWidget* area, bool enabled, const std::function<void(bool)>& apply) {
    if (!area) return;
    QWidget* window = area->window();
    if (!enabled) {
      QWidget* focus = window->focusWidget();
      if (area->isEnabled() && focus && (focus == area || area->isAncestorOf(focus))) {
        mHad = focus;
        // Not the application's focus: a box in front has the reader.
        mAway = !focus->hasFocus();
      }
      // Qt would hand the focus to the next control on the chain (a button, a bar) for the
      // moment the area is off, and a screen reader would announce that control: a window
      // in front holds no focus meanwhile instead.
      if (mHad && mHad->hasFocus()) {
        // Keys just back from a menu or a box are not yet told (MenuFocusReturn), and the return
        // tells nothing of a control switched off: the control is told when it is on again.
        mUntold = AccessibleNotify::FocusReturnPending();
        mToldAs = Told(mHad);
        const AccessibleQuiet quiet;
        mHad->clearFocus();
      }
      AccessibleSwitch::SetEnabled(area, false, apply);
      if (mHad && !window->isActiveWindow()) HoldOn(mHad);
      // Still in front: a box that opens now takes the window's activation, and its close gives
      // it back, often before the area is on again. Held from the moment it goes.
      if (mHad && window->isActiveWindow() && !mHold) mHold = std::make_unique<Hold>(this, window);
      if (mHad) mMovedTo = window->focusWidget();
      return;
    }
    mHold.reset();
    // Where the window put its focus while the area could not take it.
    QWidget* firstChoice = mFirst && !area->isEnabled() ? FirstInChain(window) : nullptr;
    AccessibleSwitch::SetEnabled(area, true, apply);
    if (mHad && mHad->isEnabled() && window->focusWidget() == mMovedTo.data()) {
      if (mAway) {
        // The reader was on something else: the control comes back as any focus does.
        mHad->setFocus();
      } else {
        {
          const AccessibleQuiet quiet;
          mHad->setFocus();
        }
        if (mHad->hasFocus()) {
          const Heard now = Told(mHad);
          if (mUntold) TellFocus(mHad, Heard{}, now);
          else if (now != mToldAs) TellFocus(mHad, mToldAs, now);
        }
      }
    }
    mHad.clear();
    mToldAs = {};
    mUntold = false;
    mMovedTo.clear();
    if (mFirst && window->isVisible()) {
      mFirst = false;
      QWidget* focus = window->focusWidget();
      if (!focus || (focus == firstChoice && focus != area && !area->isAncestorOf(focus))) area->setFocus();
    }
  }

 private:
  // Holds the keys for the switched-off control once its window is no longer in front.
  class Hold : public QObject {
   public:
    Hold(BusyFocus* owner, QWidget* window) : mOwner(owner) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::WindowDeactivate) {
        mOwner->mAway = true;
        mOwner->HoldWhileAway(static_cast<QWidget*>(watched));
      }
      return false;
    }

   private:
    BusyFocus* mOwner;
  };

  void HoldWhileAway(QWidget* window) {
    if (!mHad || mHad->isEnabled() || window->isActiveWindow() || window->focusWidget() != mMovedTo.data()) return;
    HoldOn(mHad);
    mMovedTo = window->focusWidget();
  }

  // A window that is not active (a question box over it has just closed) only remembers its
  // focus, and Qt moves that memory to the next control when the area goes off: the window's
  // activation would then focus that control and a reader would announce it. The memory is put
  // back on the switched-off control instead, which the activation cannot focus, so no control
  // has the focus until the area is on again. Qt gives no focus to a disabled control, so its own
  // flag is lifted for that one call; nothing runs in between.
  static void HoldOn(QWidget* control) {
    control->setAttribute(Qt::WA_Disabled, false);
    control->setFocus();
    control->setAttribute(Qt::WA_Disabled, true);
  }

  // What a reader was told of the focused control: its own name and description (a list says
  // which record it shows), and its focused item (a row), by index and name.
  struct Heard {
    QString control;
    int item = -1;
    QString itemName;
    bool operator==(const Heard&) const = default;
  };
  static Heard Told(QWidget* control) {
    if (!AccessibleNotify::Listening()) return {};
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    if (!node) return {};
    Heard heard;
    heard.control = node->text(QAccessible::Name) + QLatin1Char('\n') + node->text(QAccessible::Description);
    if (QAccessibleInterface* child = node->focusChild()) {
      heard.item = node->indexOfChild(child);
      heard.itemName = child->text(QAccessible::Name);
    }
    return heard;
  }

  // Once, where the keys are. When only the focused item's name changed (a renamed row), the
  // reader is still on the item it was told of and the new name is the news, told there. Anything
  // else is told as a move tells it, a focus on the focused item.
  static void TellFocus(QWidget* control, const Heard& before, const Heard& now) {
    if (!AccessibleNotify::Listening()) return;
    const bool renamed = now.item >= 0 && now.item == before.item && now.control == before.control;
    QAccessibleEvent told(control, renamed ? QAccessible::NameChanged : QAccessible::Focus);
    if (now.item >= 0) told.setChild(now.item);
    AccessibleNotify::Send(told);
  }

  // The control Qt gives a window's focus to when it has none: the first on the Tab chain.
  static QWidget* FirstInChain(QWidget* window) {
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
      if (w->window() == window && w->isEnabled() && w->isVisibleTo(window) && !w->focusProxy() &&
          (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
        return w;
    }
    return nullptr;
  }

  QPointer<QWidget> mHad;
  QPointer<QWidget> mMovedTo;
  Heard mToldAs;
  bool mUntold = false;
  // A box or another window was in front meanwhile: the reader was told of something else.
  bool mAway = false;
  std::unique_ptr<Hold> mHold;
  bool mFirst = false;
};
