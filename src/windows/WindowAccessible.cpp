/*
 * Qt asks the factory for an interface when an accessibility client needs one for a widget. Role
 * and name are worked out at each query from the window's current type, property and central
 * widget.
 */
#include "windows/WindowAccessible.h"

#include <QLabel>
#include <QStringList>

#include "windows/WindowBRV.h"
#include "windows/ccMsgBox.h"

namespace {

const ccMsgBox* MessagePane(const QWidget* window) {
  const auto* main = qobject_cast<const QMainWindow*>(window);
  return main ? qobject_cast<const ccMsgBox*>(main->centralWidget()) : nullptr;
}

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  // Qt tries an object's class name and then its base classes' names, so subclasses of WindowBRV
  // arrive here too; null leaves the others to the remaining factories.
  if (key == QLatin1String("WindowBRV") && object && object->isWidgetType())
    return new WindowAccessible(static_cast<WindowBRV*>(object));
  return nullptr;
}

}  // namespace

WindowAccessible::WindowAccessible(WindowBRV* window) : QAccessibleWidget(window, QAccessible::Window) {}

QAccessible::Role WindowAccessible::role() const {
  // Tested first, so a message box shown as a sheet is still an alert.
  if (MessagePane(widget())) return QAccessible::AlertMessage;
  const Qt::WindowType type = widget()->windowType();
  const bool dialog = type == Qt::Dialog || type == Qt::Sheet || widget()->property(kDialogProperty).toBool();
  return dialog ? QAccessible::Dialog : QAccessible::Window;
}

QString WindowAccessible::text(QAccessible::Text kind) const {
  QString text = QAccessibleWidget::text(kind);
  const ccMsgBox* pane = MessagePane(widget());
  if (kind != QAccessible::Name || !text.isEmpty() || !pane) return text;
  // An untitled box is named by what it says.
  QStringList parts;
  // isHidden() is true only for a label hidden itself, so the text counts before the window shows.
  // "Saved" and "Two files" give "Saved Two files".
  for (const QLabel* label : {pane->lblHeader, pane->lblDescription})
    if (label && !label->isHidden() && !label->text().isEmpty()) parts << label->text();
  return parts.join(QLatin1Char(' '));
}

void WindowAccessible::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}
