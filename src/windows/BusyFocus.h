#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <functional>

// Disabling a control while work runs takes the keyboard focus from it, and enabling it again
// does not give it back: keys typed after a save or an edit would go nowhere. This remembers the
// focused control of an area it disables and gives it the focus back when the area is enabled
// again, unless the user has put the focus elsewhere meanwhile.
//
// The window's own focus is followed, not the application's: a prompt that was active when the
// work began leaves the window's focus where it was. While the area is off the window has no
// focused control, so none is announced in passing, also when the window becomes active meanwhile.
class BusyFocus {
 public:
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
      if (area->isEnabled() && focus && (focus == area || area->isAncestorOf(focus))) mHad = focus;
      // Qt would hand the focus to the next control on the chain (a button, a bar) for the
      // moment the area is off, and a screen reader would announce that control: a window
      // in front holds no focus meanwhile instead.
      if (mHad && mHad->hasFocus()) mHad->clearFocus();
      apply(false);
      if (mHad && !window->isActiveWindow()) HoldOn(mHad);
      if (mHad) mMovedTo = window->focusWidget();
      return;
    }
    // Where the window put its focus while the area could not take it.
    QWidget* firstChoice = mFirst && !area->isEnabled() ? FirstInChain(window) : nullptr;
    apply(true);
    if (mHad && mHad->isEnabled() && window->focusWidget() == mMovedTo.data()) mHad->setFocus();
    mHad.clear();
    mMovedTo.clear();
    if (mFirst && window->isVisible()) {
      mFirst = false;
      QWidget* focus = window->focusWidget();
      if (!focus || (focus == firstChoice && focus != area && !area->isAncestorOf(focus))) area->setFocus();
    }
  }

 private:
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
  bool mFirst = false;
};
