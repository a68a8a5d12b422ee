#include "windows/SelectableLabel.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>

namespace SelectableLabel {

namespace {

const char* const kMade = "norvalkSelectableLabel";

// A focused label drops its selection as another control takes the focus, or as the user
// presses elsewhere; these take none, so a press or a focus that goes elsewhere in the window
// drops their selection, and a press in any label drops the selection of the others: one
// selection, the one Copy takes, made last. A press in the menu bar keeps it for Edit > Copy.
class Watch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::MouseButtonPress && type != QEvent::FocusIn) || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::FocusIn) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason)
        return false;
    }
    if (qobject_cast<QMenuBar*>(widget)) return false;
    const bool inLabel = type == QEvent::MouseButtonPress && qobject_cast<QLabel*>(widget);
    for (QLabel* label : widget->window()->findChildren<QLabel*>()) {
      if (label == widget || !label->hasSelectedText()) continue;
      if (inLabel || label->property(kMade).toBool()) label->setSelection(0, 0);
    }
    return false;
  }
};

void Watching() {
  static QPointer<Watch> watch;
  if (watch) return;
  watch = new Watch(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watch);
}

}  // namespace

void Make(QLabel* label) {
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The framework gives a mouse-selectable label click focus.
  label->setFocusPolicy(Qt::NoFocus);
  label->setProperty(kMade, true);
  Watching();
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
