// The database window's own menu: the toolbar, segment and arrow commands once more, with the
// buttons' enabling and keys, and the keys of the three lists.
#include <QAction>
#include <QMenu>

#include <functional>

#include "controls/CheckboxBRV.h"
#include "controls/PopupMenuBRV.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/TextFieldUndo.h"
#include "controls/table/DesktopTableBRV.h"
#include "sqlite/ui/wndSQLDatabase.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"
#include "windows/WindowKeyboard.h"

namespace {

// Offers the window's commands as menu items that do no work of their own: toolbar items queue the
// toolbar's action, and the others press a segment of an existing button. SetupDatabaseMenu files
// each action by name in mMenuCommands. UpdateDatabaseMenu finds them there to copy the enabling,
// and DatabaseListKey to run them from a key. The names are therefore the link between the three
// and must be spelled alike in all of them.
const QString kPreviousRecord = QStringLiteral("previous-record");
const QString kNextRecord = QStringLiteral("next-record");

}  // namespace

// The actions keep pointers to the buttons and lists, so those must exist before this runs.
void wndSQLDatabase::SetupDatabaseMenu() {
  mDatabaseMenu = new QMenu(QStringLiteral("&Database"), this);
  mDatabaseMenu->setObjectName(QStringLiteral("DatabaseMenu"));
  // A key given with a list acts only while that list has the focus, so Insert, F2 and Delete
  // always mean the list the user is in.
  const auto add = [this](const QString& name, const QString& caption, const QList<QKeySequence>& keys, QWidget* list,
                          std::function<void()> run) {
    auto* action = new QAction(caption, mDatabaseMenu);
    action->setObjectName(name);
    action->setShortcuts(keys);
    action->setShortcutContext(list ? Qt::WidgetShortcut : Qt::WindowShortcut);
    // Items start off and stay so until UpdateDatabaseMenu first turns them on.
    action->setEnabled(false);
    // A widget shortcut fires for the widgets its action was added to; being in the menu alone
    // would not make Delete work in the list.
    if (list) list->addAction(action);
    else addAction(action);
    connect(action, &QAction::triggered, this, [this, run = std::move(run)] { Guarded("Database menu: ", run); });
    mDatabaseMenu->addAction(action);
    mMenuCommands.insert(name, action);
  };
  // The inner function holds its own copy of the name, because it runs long after this method and
  // its locals are gone.
  const auto toolbar = [&](const char* identifier, const QString& caption, const QList<QKeySequence>& keys = {}) {
    const QString name = QLatin1String(identifier);
    add(name, caption, keys, nullptr, [this, name] { QueueSQLToolbarAction(name); });
  };
  // Pressing the button, instead of calling the command, sends the menu through the same handling
  // as a click on the segment.
  const auto segment = [&](const char* name, const QString& caption, QKeySequence key, SegmentedButtonBRV* button,
                           const QString& tag, QWidget* list) {
    add(QLatin1String(name), caption, {key}, list, [button, tag] { button->PressButtonWithTag(tag); });
  };
  toolbar("refresh", QStringLiteral("Refresh"), {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)});
  toolbar("query", QStringLiteral("Query\u2026"));
  toolbar("specification", QStringLiteral("Specification\u2026"));
  mDatabaseMenu->addSeparator();
  segment("previous-record", QStringLiteral("Previous Record"), QKeySequence(Qt::ALT | Qt::Key_Left), mNavigation,
          kPreviousRecord, nullptr);
  segment("next-record", QStringLiteral("Next Record"), QKeySequence(Qt::ALT | Qt::Key_Right), mNavigation, kNextRecord,
          nullptr);
  // Names, captions, tags and keys are matched by position. In the record pane, index 1 joins
  // "edit-record", its caption, kEditTag and F2, so a change of order must be made in all of them.
  const struct {
    const char* noun;
    SegmentedButtonBRV* button;
    DesktopTableBRV* list;
    const char* names[3];
    const char* captions[3];
  } panes[] = {
      {"table", mTableActions, mTables, {"create-table", "rename-table", "drop-table"},
       {"Add Table\u2026", "Rename Table\u2026", "Delete Table\u2026"}},
      {"column", mColumnActions, mStructure, {"add-column", "rename-column", "drop-column"},
       {"Add Column\u2026", "Rename Column\u2026", "Delete Column\u2026"}},
      {"record", mRecordActions, mRecords, {"add-record", "edit-record", "delete-record"},
       {"Add Record\u2026", "Edit Record\u2026", "Delete Record\u2026"}},
  };
  const QString tags[] = {SegmentedButtonBRV::kAddTag, SegmentedButtonBRV::kEditTag, SegmentedButtonBRV::kRemoveTag};
  // The same three keys serve three panes without a clash because each action is bound to its own
  // list.
  const QKeySequence keys[] = {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Delete)};
  for (const auto& pane : panes) {
    mDatabaseMenu->addSeparator();
    for (int i = 0; i < 3; ++i)
      segment(pane.names[i], QString::fromUtf8(pane.captions[i]), keys[i], pane.button, tags[i], pane.list);
  }
  mDatabaseMenu->addSeparator();
  toolbar("export-results", QStringLiteral("Export Results\u2026"));
  toolbar("export-record", QStringLiteral("Export Record\u2026"));
  toolbar("export-database", QStringLiteral("Export Database\u2026"));
}

// Needs SetupDatabaseMenu first, as it hands on the menu made there.
void wndSQLDatabase::PlaceDatabaseMenu() { WindowKeyboard::PlaceOwnMenu(this, mDatabaseMenu); }

void wndSQLDatabase::UpdateDatabaseMenu(const QHash<QString, bool>& toolbar) {
  for (auto it = toolbar.begin(); it != toolbar.end(); ++it) {
    // A toolbar name without a menu item gives null and is passed over; an item the hash does not
    // name keeps its state.
    if (QAction* action = mMenuCommands.value(it.key())) action->setEnabled(it.value());
  }
  // A segment's item is on exactly when its segment is.
  const struct {
    SegmentedButtonBRV* button;
    // A name that differs from the one in SetupDatabaseMenu finds no action, and its item would
    // stay off without any error.
    const char* names[3];
  } panes[] = {{mTableActions, {"create-table", "rename-table", "drop-table"}},
               {mColumnActions, {"add-column", "rename-column", "drop-column"}},
               {mRecordActions, {"add-record", "edit-record", "delete-record"}}};
  const QString tags[] = {SegmentedButtonBRV::kAddTag, SegmentedButtonBRV::kEditTag, SegmentedButtonBRV::kRemoveTag};
  for (const auto& pane : panes) {
    for (int i = 0; i < 3; ++i) {
      // Both are asked, since a button that is off as a whole can still have its segment marked as
      // enabled.
      if (QAction* action = mMenuCommands.value(QLatin1String(pane.names[i])))
        action->setEnabled(pane.button->isEnabled() && pane.button->IsEnabledByTag(tags[i]));
    }
  }
  // Here one text is both the segment's tag and the action's name, so no second list is needed.
  for (const QString& tag : {kPreviousRecord, kNextRecord}) {
    if (QAction* action = mMenuCommands.value(tag)) action->setEnabled(mNavigation->isEnabled() && mNavigation->IsEnabledByTag(tag));
  }
}

// True means the key was used here. Text of any length but one character is not, and neither is a
// key whose command is off.
bool wndSQLDatabase::DatabaseListKey(DesktopTableBRV* list, const QString& key) {
  if (key.size() != 1) return false;
  const ushort code = key.at(0).unicode();
  const auto run = [this](const char* name) {
    QAction* action = mMenuCommands.value(QLatin1String(name));
    // Triggering a disabled action does nothing, so without this test the key would be reported as
    // used.
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
  };
  if (list == mRecords) {
    // One record at a time: across the record as across pages.
    if (code == DesktopTableBRV::kKeyRight || code == 0xF72D) return run("next-record");
    if (code == DesktopTableBRV::kKeyLeft || code == 0xF72C) return run("previous-record");
    if (code == 13) return run("edit-record");
    return false;
  }
  // Return renames, as a double press does.
  if (code != 13 || list->SelectedRowIndex() < 0) return false;
  // Stays false if queueing throws, because Guarded catches the exception and the assignment never
  // happens.
  bool queued = false;
  // Any list other than mTables that gets this far is taken as the structure list and renames a
  // column.
  Guarded("Database edit: ",
          [&] { queued = QueueSchemaEdit(list == mTables ? SQLDataWork::MutateAction::RenameTable : SQLDataWork::MutateAction::RenameColumn); });
  return queued;
}

void wndSQLDatabase::ChainTabOrder() {
  // Reading order: the toolbar, then the panes from left to right, each list before its buttons.
  WindowKeyboard::ChainTabOrder(this, {mTables, mTableActions, mStructure, mColumnActions, mSearch, mFilterColumn,
                                       mMatchCase, mRecords, mRecordActions, mNavigation});
}
