#include "windows/ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QRadioButton>

namespace {

class ButtonKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Check boxes and radio buttons keep Space alone, as everywhere on the desktop.
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
    if (!button->hasFocus() || !button->isEnabled() || !button->isVisible()) return false;
    key->accept();
    button->click();
    return true;
  }
};

}  // namespace

namespace ButtonKeys {

void Install() {
  static QObject* filter = nullptr;
  if (filter || !qApp) return;
  filter = new ButtonKeyFilter(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace ButtonKeys
