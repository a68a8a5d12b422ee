#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

// Disabling a control while work runs takes the keyboard focus from it, and enabling it again
// does not give it back: keys typed after a save or an edit would go nowhere. This remembers the
// focused control of an area it disables and gives it the focus back when the area is enabled
// again, unless the user has put the focus elsewhere meanwhile.
//
// The window's own focus is followed, not the application's: a prompt that was active when the
// work began leaves the window's focus where it was, and Qt moves it on when the area goes off.
class BusyFocus {
 public:
  void SetEnabled(QWidget* area, bool enabled) {
    if (!area) return;
    QWidget* window = area->window();
    if (!enabled) {
      QWidget* focus = window->focusWidget();
      if (area->isEnabled() && focus && (focus == area || area->isAncestorOf(focus))) mHad = focus;
      area->setEnabled(false);
      if (mHad) mMovedTo = window->focusWidget();
      return;
    }
    area->setEnabled(true);
    if (mHad && mHad->isEnabled() && window->focusWidget() == mMovedTo.data()) mHad->setFocus();
    mHad.clear();
    mMovedTo.clear();
  }

 private:
  QPointer<QWidget> mHad;
  QPointer<QWidget> mMovedTo;
};
