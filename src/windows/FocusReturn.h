#pragma once

#include <QPointer>
#include <QWidget>

// A box that a control of a window opened hands the keys back to that control once it has
// closed. The window switches its controls off while the box is up, which takes the focus from
// the control that opened it (Qt hands it on to the next control that is on), and switching it
// on again does not give it back.
class FocusReturn {
 public:
  explicit FocusReturn(QWidget* window) : mWindow(window), mOpener(window ? window->focusWidget() : nullptr) {}

  // Once the box has closed and the window's controls are on again.
  void Return() {
    if (!mWindow || !mOpener || mWindow->focusWidget() == mOpener.data()) return;
    if (!mOpener->isEnabled() || !mOpener->isVisibleTo(mWindow)) return;
    mOpener->setFocus(Qt::OtherFocusReason);
  }

 private:
  QPointer<QWidget> mWindow;
  QPointer<QWidget> mOpener;
};
