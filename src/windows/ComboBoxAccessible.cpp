#include "windows/ComboBoxAccessible.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace {

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  if (key == QLatin1String("QComboBox") && object && object->isWidgetType())
    return new ComboBoxAccessible(static_cast<QComboBox*>(object));
  return nullptr;
}

// The list selects its current row only as it opens: closed, it kept the row chosen when it was
// last open, or none.
void SelectChoiceInList(QComboBox* box) {
  QAbstractItemView* list = box->view();
  QItemSelectionModel* selection = list ? list->selectionModel() : nullptr;
  if (!selection || list->isVisible()) return;
  const QModelIndex chosen = box->model()->index(box->currentIndex(), box->modelColumn(), box->rootModelIndex());
  if (!chosen.isValid()) {
    selection->clear();
    return;
  }
  // Selected, not made current: the list would tell its current row as the focus, which the box
  // holds (the list opening makes it current itself).
  if (selection->isSelected(chosen) && selection->selectedIndexes().size() == 1) return;
  selection->select(chosen, QItemSelectionModel::ClearAndSelect);
}

}  // namespace

ComboBoxAccessible::ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {
  // One interface is made for a box while it lives: its list follows every choice from now on.
  SelectChoiceInList(box);
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] { SelectChoiceInList(box); });
}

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

void* ComboBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
  // An editable box's text is its field's, a child of its own.
  if (type == QAccessible::TextInterface && !Box()->isEditable()) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

void ComboBoxAccessible::selection(int, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = 0;
}

QString ComboBoxAccessible::text(int startOffset, int endOffset) const {
  const QString shown = Box()->currentText();
  const int start = std::clamp(startOffset, 0, int(shown.size()));
  const int end = endOffset < 0 ? int(shown.size()) : std::clamp(endOffset, start, int(shown.size()));
  return shown.mid(start, end - start);
}

int ComboBoxAccessible::characterCount() const { return int(Box()->currentText().size()); }

QString ComboBoxAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = offset;
  *endOffset = offset;
  return {};
}

void ComboBoxAccessible::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}
