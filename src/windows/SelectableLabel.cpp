#include "windows/SelectableLabel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>

namespace SelectableLabel {

namespace {

// A focused label drops its selection as another takes the focus; these take none, so a press
// in one drops the selection of the others in its window: one selection, the one Copy takes.
class PressWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return false;
    auto* pressed = qobject_cast<QLabel*>(watched);
    if (!pressed) return false;
    for (QLabel* label : pressed->window()->findChildren<QLabel*>())
      if (label != pressed && label->hasSelectedText()) label->setSelection(0, 0);
    return false;
  }
};

QObject* Watch() {
  static QPointer<PressWatch> watch;
  if (!watch) watch = new PressWatch(QCoreApplication::instance());
  return watch;
}

}  // namespace

void Make(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The framework gives a mouse-selectable label click focus.
  label->setFocusPolicy(Qt::NoFocus);
  label->installEventFilter(Watch());
}

QString Selection(const QWidget* window) {
  if (!window) return {};
  for (const QLabel* label : window->findChildren<QLabel*>()) {
    if (label->window() != window || !label->isVisible()) continue;
    if ((label->textInteractionFlags() & Qt::TextSelectableByMouse) && label->hasSelectedText())
      return label->selectedText();
  }
  return {};
}

bool CopySelection(const QWidget* window) {
  const QString text = Selection(window);
  if (text.isEmpty()) return false;
  QGuiApplication::clipboard()->setText(text);
  return true;
}

}  // namespace SelectableLabel
