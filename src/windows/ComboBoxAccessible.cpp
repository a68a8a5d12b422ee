#include "windows/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

namespace {

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  if (key == QLatin1String("QComboBox") && object && object->isWidgetType())
    return new ComboBoxAccessible(static_cast<QComboBox*>(object));
  return nullptr;
}

}  // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

QComboBox* ComboBoxAccessible::Box() const { return static_cast<QComboBox*>(widget()); }

QString ComboBoxAccessible::text(QAccessible::Text kind) const {
  const QString shown = Box()->isEditable() && Box()->lineEdit() ? Box()->lineEdit()->text() : Box()->currentText();
  if (kind == QAccessible::Value) return shown;
  if (kind == QAccessible::Name) {
    const QString name = Box()->accessibleName();
    return name.isEmpty() ? shown : name;
  }
  return QAccessibleWidget::text(kind);
}

int ComboBoxAccessible::childCount() const { return Box()->isEditable() && Box()->lineEdit() ? 2 : 1; }

QAccessibleInterface* ComboBoxAccessible::child(int index) const {
  if (index == 0) return QAccessible::queryAccessibleInterface(Box()->view());
  if (index == 1 && Box()->isEditable()) return QAccessible::queryAccessibleInterface(Box()->lineEdit());
  return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child) return -1;
  if (child->object() == Box()->view()) return 0;
  if (Box()->isEditable() && child->object() == Box()->lineEdit()) return 1;
  return -1;
}

QStringList ComboBoxAccessible::actionNames() const { return {showMenuAction(), pressAction()}; }

void ComboBoxAccessible::doAction(const QString& action) {
  if (action != showMenuAction() && action != pressAction()) return;
  if (Box()->view()->isVisible()) {
    Box()->hidePopup();
  } else {
    Box()->showPopup();
  }
}

QStringList ComboBoxAccessible::keyBindingsForAction(const QString&) const { return {}; }

void ComboBoxAccessible::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}
