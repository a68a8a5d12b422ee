#include "windows/AccessibleSwitch.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "windows/AccessibleNotify.h"
#include "windows/AccessibleQuiet.h"

namespace {

const char kStateName[] = "norvalkAccessibleSwitch";

// A control switched off untold: tells it once it has stayed off, and knows whether it did.
class SwitchedOff : public QObject {
 public:
  explicit SwitchedOff(QWidget* control) : QObject(control), mControl(control) {
    setObjectName(QString::fromLatin1(kStateName));
    mTimer.setSingleShot(true);
    mTimer.setInterval(AccessibleSwitch::kUntoldMs);
    connect(&mTimer, &QTimer::timeout, this, [this] {
      if (mControl && !mControl->isEnabled()) Tell(mControl);
      mTold = true;
    });
  }

  static SwitchedOff* Of(QWidget* control) {
    return static_cast<SwitchedOff*>(
        control->findChild<QObject*>(QString::fromLatin1(kStateName), Qt::FindDirectChildrenOnly));
  }

  void Start() {
    mOff = true;
    mTold = false;
    mTimer.start();
  }
  // Switched off here and not yet on again.
  bool Off() const { return mOff; }
  // Whether its going off was told; the wait ends.
  bool Finish() {
    mTimer.stop();
    const bool told = mTold;
    mOff = false;
    mTold = false;
    return told;
  }

  // The control's own change, as the framework tells it.
  static void Tell(QWidget* control) {
    if (!AccessibleNotify::Listening()) return;
    QAccessible::State changed;
    changed.disabled = true;
    QAccessibleStateChangeEvent told(control, changed);
    AccessibleNotify::Send(told);
  }

 private:
  QPointer<QWidget> mControl;
  QTimer mTimer;
  bool mOff = false;
  bool mTold = false;
};

bool HoldsKeys(const QWidget* control) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == control || control->isAncestorOf(focus));
}

}  // namespace

void AccessibleSwitch::SetEnabled(QWidget* control, bool enabled) {
  SetEnabled(control, enabled, [control](bool on) { control->setEnabled(on); });
}

void AccessibleSwitch::SetEnabled(QWidget* control, bool enabled, const std::function<void(bool)>& apply) {
  if (!control) {
    apply(enabled);
    return;
  }
  SwitchedOff* off = SwitchedOff::Of(control);
  if (!enabled) {
    if (!control->isEnabled() || HoldsKeys(control) || !AccessibleNotify::Listening()) {
      apply(false);
      return;
    }
    {
      const AccessibleQuiet quiet;
      apply(false);
    }
    if (control->isEnabled()) return;
    if (!off) off = new SwitchedOff(control);
    off->Start();
    return;
  }
  // Not switched off here: as the framework tells it.
  if (!off || !off->Off() || control->isEnabled()) {
    if (off) off->Finish();
    apply(true);
    return;
  }
  const bool told = off->Finish();
  {
    const AccessibleQuiet quiet;
    apply(true);
  }
  if (told && control->isEnabled()) SwitchedOff::Tell(control);
}
