#include "windows/MenuFocusReturn.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "windows/AccessibleNotify.h"

namespace {

class MenuFocusWatch : public QObject {
 public:
  explicit MenuFocusWatch(QObject* parent) : QObject(parent) {
    mSettle.setSingleShot(true);
    connect(&mSettle, &QTimer::timeout, this, [this] { Settled(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::MenuBarFocusReason && reason != Qt::PopupFocusReason) break;
        auto* control = qobject_cast<QWidget*>(watched);
        // A menu's own items are told as they are reached.
        if (!control || control->window()->windowType() == Qt::Popup || !AccessibleNotify::Listening()) break;
        Begin(control, MenuFocusReturn::kSettleMs);
        break;
      }
      case QEvent::Hide: {
        // A box that closes gives the keys back to the window it was over, and what ran it may
        // open the next box at once (a refusal after a prompt): the same wait.
        auto* box = watched->isWidgetType() ? static_cast<QWidget*>(watched) : nullptr;
        if (!box || event->spontaneous() || !box->isWindow() || box->windowModality() == Qt::NonModal ||
            !TakesTheKeys(box) || !AccessibleNotify::Listening())
          break;
        if (QWidget* below = Below(box)) Begin(below, MenuFocusReturn::kBoxSettleMs);
        break;
      }
      case QEvent::Show:
        if (mReturning && watched->isWidgetType() && TakesTheKeys(static_cast<QWidget*>(watched)) &&
            watched != mReturning->window()) {
          mOpened = static_cast<QWidget*>(watched);
          mWindowOpened = true;
        }
        break;
      case QEvent::KeyPress:
      case QEvent::ShortcutOverride:
        // A key goes where the keys are now: they are told there first.
        if (AccessibleNotify::FocusReturnPending()) End();
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // A window that takes the activation when shown (not a menu, a tooltip or a passive window).
  static bool TakesTheKeys(const QWidget* widget) {
    if (!widget->isWindow() || widget->testAttribute(Qt::WA_ShowWithoutActivating)) return false;
    const Qt::WindowType type = widget->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen &&
           !(widget->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  }

  // The window a box was over: its parent's, else the one the desktop keeps it above.
  static QWidget* Below(const QWidget* box) {
    if (box->parentWidget()) return box->parentWidget()->window();
    const QWindow* handle = box->windowHandle();
    const QWindow* over = handle ? handle->transientParent() : nullptr;
    if (!over) return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != box && top->windowHandle() == over) return top;
    return nullptr;
  }

  void Begin(QWidget* control, int settleMs) {
    mReturning = control;
    mOpened = nullptr;
    mWindowOpened = false;
    mWaits = 0;
    AccessibleNotify::BeginFocusReturn(control);
    mSettle.start(settleMs);
  }

  void Settled() {
    // A window that opened is waited for until it is in front: the desktop may hand the keys
    // back to the window below first, and a reader would hear a control that has them no more.
    if (mOpened && mOpened->isVisible() && !mOpened->isActiveWindow() && ++mWaits < kMostWaits) {
      mSettle.start();
      return;
    }
    End();
  }

  void End() {
    mSettle.stop();
    const bool tell = mReturning && !mWindowOpened;
    mReturning = nullptr;
    mOpened = nullptr;
    AccessibleNotify::EndFocusReturn(tell);
  }

  static constexpr int kMostWaits = 25;

  QPointer<QWidget> mReturning;
  // The window the return gave way to, waited for; once one opened, the return tells nothing.
  QPointer<QWidget> mOpened;
  bool mWindowOpened = false;
  int mWaits = 0;
  QTimer mSettle;
};

}  // namespace

namespace MenuFocusReturn {

void Install() {
  static QObject* watch = nullptr;
  if (watch || !qApp) return;
  watch = new MenuFocusWatch(qApp);
  qApp->installEventFilter(watch);
}

}  // namespace MenuFocusReturn
