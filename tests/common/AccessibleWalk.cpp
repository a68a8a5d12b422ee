/*
 * Reads a window's accessibility tree and its keyboard focus order and reports both as plain text
 * or widget lists. The tree queries share one depth-first walk that hands each visible node and
 * its path to a callback, which filters by role, state or name. The focus queries work on the
 * widgets instead: one presses Tab and records where focus lands, the other works out from widget
 * properties which ones Tab should reach. Nodes and widgets returned are borrowed, not owned by
 * the caller.
 */
#include "common/AccessibleWalk.h"

#include <QApplication>
#include <QMetaEnum>
#include <QSet>
#include <QTest>

#include <functional>

namespace AccessibleWalk {

namespace {

// A table or list can hold many thousands of cells; the first ones show how its cells are made.
constexpr int kCellsLooked = 64;

using Visit = std::function<void(QAccessibleInterface*, const QString&)>;

// Visits a node before its children. The path is made of child indexes, so "0/2/1" is the second
// child of the root's third child. An invisible node ends its branch: nothing below it is visited.
void Walk(QAccessibleInterface* node, const QString& path, const Visit& visit) {
  if (!node || !node->isValid() || node->state().invisible) return;
  visit(node, path);
  const QAccessible::Role role = node->role();
  const bool manyCells = role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List;
  const int count = node->childCount();
  // The cap counts direct children, indexes 0 to 63. In a ten-column table whose children run row
  // by row, that is six full rows and four cells of the seventh.
  for (int index = 0; index < count && (!manyCells || index < kCellsLooked); ++index)
    Walk(node->child(index), path + QLatin1Char('/') + QString::number(index), visit);
}

void WalkWindow(QWidget* window, const Visit& visit) {
  Walk(QAccessible::queryAccessibleInterface(window), QStringLiteral("0"), visit);
}

// Containers such as windows, tables and tool bars count here too, because this list decides what
// must have a name; IsButtonLike is the narrower set that must also be pressable.
bool IsInteractive(QAccessibleInterface* node) {
  switch (node->role()) {
    case QAccessible::Window:
    case QAccessible::Dialog:
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::ToolBar:
    case QAccessible::PageTab:
    case QAccessible::PageTabList:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
      return true;
    case QAccessible::Cell:
      // A cell is read by its text; one that holds a check box is a control of its own.
      return node->state().checkable;
    default:
      return false;
  }
}

bool IsButtonLike(QAccessibleInterface* node) {
  switch (node->role()) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::PageTab:
      return true;
    case QAccessible::Cell:
      return node->state().checkable;
    default:
      return false;
  }
}

// One of the three is enough: a control may offer toggling or opening a menu in place of a press.
bool HasPressAction(QAccessibleInterface* node) {
  QAccessibleActionInterface* actions = node->actionInterface();
  if (!actions) return false;
  const QStringList names = actions->actionNames();
  return names.contains(QAccessibleActionInterface::pressAction()) ||
         names.contains(QAccessibleActionInterface::toggleAction()) ||
         names.contains(QAccessibleActionInterface::showMenuAction());
}

// Some nodes, such as the cells of an item view, have no QObject behind them, hence the null case.
QString WidgetName(const QObject* object) {
  if (!object) return QStringLiteral("(no object)");
  return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                        : object->objectName();
}

}  // namespace

// Gives, for example, PushButton "Save" btnSave at 0/2/1. The node must not be null.
QString Describe(QAccessibleInterface* node, const QString& path) {
  const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role());
  // All four values go into one arg call, so a "%1" inside a control's name is left as it is.
  return QStringLiteral("%1 \"%2\" %3 at %4")
      .arg(role ? QString::fromLatin1(role) : QString::number(node->role()), node->text(QAccessible::Name),
           WidgetName(node->object()), path);
}

QStringList UnnamedInteractive(QWidget* window) {
  QStringList found;
  WalkWindow(window, [&](QAccessibleInterface* node, const QString& path) {
    // Trimming makes a name of blanks count as missing.
    if (IsInteractive(node) && node->text(QAccessible::Name).trimmed().isEmpty()) found << Describe(node, path);
  });
  return found;
}

QStringList ButtonsWithoutAction(QWidget* window) {
  QStringList found;
  WalkWindow(window, [&](QAccessibleInterface* node, const QString& path) {
    // Disabled buttons are left out, as they may offer no action while switched off.
    if (IsButtonLike(node) && !node->state().disabled && !HasPressAction(node)) found << Describe(node, path);
  });
  return found;
}

QStringList VisibleNodes(QWidget* window) {
  QStringList found;
  WalkWindow(window, [&](QAccessibleInterface* node, const QString& path) { found << Describe(node, path); });
  return found;
}

// Matches the whole name, case included, and keeps the first hit in walk order; null if there is
// none. Cells past the walk's cap are not found.
QAccessibleInterface* FindByName(QWidget* window, const QString& name) {
  QAccessibleInterface* found = nullptr;
  WalkWindow(window, [&](QAccessibleInterface* node, const QString&) {
    if (!found && node->text(QAccessible::Name) == name) found = node;
  });
  return found;
}

QList<QWidget*> TabChain(QWidget* start, int limit) {
  QList<QWidget*> reached;
  if (!start) return reached;
  start->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  // The bound is inclusive: a limit of 3 can return four widgets, the start among them.
  for (int press = 0; press <= limit; ++press) {
    QWidget* focused = QApplication::focusWidget();
    // Ends when focus is lost or comes round again. A control that keeps the Tab key for itself
    // also ends the chain, since focus has not moved.
    if (!focused || reached.contains(focused)) break;
    reached << focused;
    QTest::keyClick(focused, Qt::Key_Tab);
    QApplication::processEvents();
  }
  return reached;
}

// The result follows the order of findChildren, not the Tab order, so compare it with TabChain as
// a set.
QList<QWidget*> TabFocusable(QWidget* window) {
  QList<QWidget*> found;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    // findChildren also returns the contents of child dialogs, which the window() test drops.
    // isVisibleTo works even if the window itself is not shown.
    if (widget->window() != window || !widget->isVisibleTo(window) || !widget->isEnabled()) continue;
    // Focus given to such a widget lands on its proxy, so it would never show up as the focus
    // widget itself.
    if (widget->focusProxy()) continue;
    // Tests the Tab bit: StrongFocus and WheelFocus contain it, ClickFocus does not.
    if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
    found << widget;
  }
  return found;
}

QStringList Names(const QList<QWidget*>& widgets) {
  QStringList names;
  for (const QWidget* widget : widgets) names << WidgetName(widget);
  return names;
}

// Gives three lines, value, text and selected, or the single line "no node". The first child is
// taken as the list, and its children are read without the walk's cap, so a late selection is
// still seen.
QStringList ChoiceAsHeard(QWidget* popup) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(popup);
  if (!node) return {QStringLiteral("no node")};
  QAccessibleTextInterface* text = node->textInterface();
  QStringList selected;
  QAccessibleInterface* list = node->childCount() > 0 ? node->child(0) : nullptr;
  for (int i = 0; list && i < list->childCount(); ++i) {
    QAccessibleInterface* item = list->child(i);
    if (item && item->state().selected) selected << item->text(QAccessible::Name);
  }
  return {QStringLiteral("value: ") + node->text(QAccessible::Value),
          QStringLiteral("text: ") + (text ? text->text(0, text->characterCount()) : QStringLiteral("(none)")),
          QStringLiteral("selected: ") + selected.join(QStringLiteral(", "))};
}

}  // namespace AccessibleWalk
