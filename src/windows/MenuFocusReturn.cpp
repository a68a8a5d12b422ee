#include "windows/MenuFocusReturn.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "windows/AccessibleNotify.h"

namespace {

class MenuFocusWatch : public QObject {
 public:
  explicit MenuFocusWatch(QObject* parent) : QObject(parent) {
    mSettle.setSingleShot(true);
    mSettle.setInterval(MenuFocusReturn::kSettleMs);
    connect(&mSettle, &QTimer::timeout, this, [this] { End(); });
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
        mReturning = control;
        mWindowOpened = false;
        AccessibleNotify::BeginFocusReturn(control);
        mSettle.start();
        break;
      }
      case QEvent::Show:
        if (mReturning && watched->isWidgetType() && TakesTheKeys(static_cast<QWidget*>(watched)) &&
            watched != mReturning->window())
          mWindowOpened = true;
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

  void End() {
    mSettle.stop();
    const bool tell = mReturning && !mWindowOpened;
    mReturning = nullptr;
    AccessibleNotify::EndFocusReturn(tell);
  }

  QPointer<QWidget> mReturning;
  bool mWindowOpened = false;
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
