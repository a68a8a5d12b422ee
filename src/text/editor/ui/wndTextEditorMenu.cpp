// The text editor's menus, its names for a screen reader, its toolbar and its deferred actions.
#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include "controls/toolbar/AppToolbar.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "controls/toolbar/NSToolbarBRV.h"
#include "core/GlobalHelpers.h"
#include "graphics/PictureBRV.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/WindowGeometryPrefs.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "windows/MenuBarAccess.h"
#include "windows/WindowKeyboard.h"

namespace {

using GlobalMethods::Same;

// The toolbar's buttons in their order; a null identifier is a flexible space.
const struct {
  // The identifier links a button to its state in mButtonStates and to the Text menu entry of the
  // same name, so the tables must spell it alike.
  const char* id;
  const char* caption;
  const char* symbol;
} kToolbarButtons[] = {{"btnOpen", "Open", "folder"},
                       {"btnSave", "Save", "square.and.arrow.down"},
                       {"btnSaveAs", "Save As", "square.and.arrow.down.on.square"},
                       {"btnRecoverText", "Recover", "clock.arrow.circlepath"},
                       {nullptr, nullptr, nullptr},
                       {"btnFind", "Find", "magnifyingglass"},
                       {"btnGoToLine", "Go to Line", "list.number"},
                       {nullptr, nullptr, nullptr},
                       {"btnStatistics", "Statistics", "chart.bar"},
                       {"btnSettings", "Settings", "slider.horizontal.3"},
                       {"btnCleanup", "Cleanup", "wand.and.stars"}};

AppToolbar& ToolbarServices() {
  // Built on first use and shared by every window, so PrepareToolbarImages and SetupToolbar work
  // with the same object.
  static AppToolbar services;
  return services;
}

// The toolbar commands no shared menu holds; Open, Save, Save As, Recover and Find are in File,
// Window and Edit already.
const struct {
  // Must also stand in kToolbarButtons: QueueToolbarAction drops an identifier it does not find
  // there.
  const char* identifier;
  const char* caption;
  // An empty combination means that the command has no shortcut.
  QKeyCombination key;
} kTextCommands[] = {
    {"btnGoToLine", "Go to Line\u2026", Qt::CTRL | Qt::Key_L},
    {"btnStatistics", "Statistics\u2026", QKeyCombination()},
    {"btnSettings", "Text Settings\u2026", QKeyCombination()},
    {"btnCleanup", "Cleanup\u2026", QKeyCombination()},
};

}  // namespace

void wndTextEditor::SetupTextMenu() {
  mTextMenu = new QMenu(QStringLiteral("&Text"), this);
  mTextMenu->setObjectName(QStringLiteral("TextMenu"));
  for (const auto& command : kTextCommands) {
    QAction* action = mTextMenu->addAction(QString::fromUtf8(command.caption));
    const QString identifier = QLatin1String(command.identifier);
    // UpdateTextMenu reads the identifier back from the object name to look up the state.
    action->setObjectName(identifier);
    if (command.key != QKeyCombination()) action->setShortcut(QKeySequence(command.key));
    action->setShortcutContext(Qt::WindowShortcut);
    // Off until ToolbarButtonEnabler has worked out the states; before that QueueToolbarAction
    // would ignore the command anyway.
    action->setEnabled(false);
    // Added to the window as well as to the menu, so that Ctrl+L works without the menu being part
    // of what is on screen.
    addAction(action);
    // The toolbar's way: one command at a time, dropped when the file changed meanwhile.
    connect(action, &QAction::triggered, this, [this, identifier] { WindowBRV::RunGuarded([&] { QueueToolbarAction(identifier); }); });
  }
  // A screen reader names the text area by its document, as the title does.
  const auto name = [this](const QString& title) {
    // Qt uses "[*]" in a title as the place of its modified mark; left in, it would be part of the
    // spoken name. "notes.txt[*]" becomes "notes.txt".
    if (txtEditor) txtEditor->setAccessibleName(QString(title).remove(QStringLiteral("[*]")));
  };
  // Called once by hand, since the signal reports only later changes of the title.
  name(windowTitle());
  connect(this, &QWidget::windowTitleChanged, this, name);
}

void wndTextEditor::UpdateTextMenu() {
  if (!mTextMenu) return;
  for (QAction* action : mTextMenu->actions()) action->setEnabled(ButtonEnabled(action->objectName()));
}

// ---- toolbar and deferred actions --------------------------------------------------------
void wndTextEditor::ToolbarButtonEnabler() {
  // Does nothing before SetupToolbar has finished or once Closing has begun, so callers need not
  // check first.
  if (!mToolbarReady || mToolbarClosed || !xToolbar) return;
  const bool busy = IsBusy();
  const bool view = txtEditor != nullptr;
  const auto set = [this](const char* id, bool enabled) {
    // Stored as well as shown: the Text menu takes its states from this map, not from the toolbar.
    mButtonStates.insert(QString::fromUtf8(id), enabled);
    xToolbar->SetButtonEnabled(QString::fromUtf8(id), enabled);
  };
  set("btnOpen", !busy);
  set("btnSaveAs", !busy);
  set("btnCleanup", !busy);
  set("btnSave", !busy && (IsChanged() || mCurrentFile.isEmpty()));
  set("btnStatistics", !busy);
  set("btnSettings", !busy);
  set("btnGoToLine", !busy && view);
  set("btnFind", !busy && view);
  set("btnRecoverText", !busy);
  // Has to follow the calls above, because it reads the states they have just stored.
  UpdateTextMenu();
}

bool wndTextEditor::ButtonEnabled(const QString& identifier) const {
  // An identifier with no stored state counts as disabled.
  return mButtonStates.value(identifier, false);
}

// Toolbar buttons and the Text menu both come through here. A press is only noted and queued;
// PerformToolbarAction carries it out once the event that brought it is done.
void wndTextEditor::QueueToolbarAction(const QString& identifier) {
  if (!mToolbarReady || mToolbarClosed || mTextIOClosed) return;
  if (QuitPending()) return;
  // One command at a time: a press while another is held is dropped, not lined up behind it.
  if (!mToolbarLatch.IsFree()) return;
  bool known = false;
  for (const auto& button : kToolbarButtons)
    known = known || (button.id && identifier.compare(QLatin1String(button.id), Qt::CaseInsensitive) == 0);
  if (!known) return;
  // The current file and the session's generation are noted with the press, so that
  // PerformToolbarAction can tell whether it still fits.
  mToolbarLatch.Hold(identifier, mCurrentFile, mFileSession.Generation());
  QueueWindowAction(1, QStringLiteral("PerformToolbarAction"));
  ToolbarButtonEnabler();
}

void wndTextEditor::PerformToolbarAction() {
  const ToolbarActionLatch::Press press = mToolbarLatch.Take();
  // Tested again because the window may have begun to close between the press and now.
  if (press.Identifier.isEmpty() || mToolbarClosed || mTextIOClosed || QuitPending()) return;
  // Pressed over a.txt with b.txt in the window by now, the command would hit the wrong document,
  // so only the buttons are refreshed.
  if (!ToolbarActionLatch::StillCurrent(press, mCurrentFile, mFileSession.Generation())) {
    ToolbarButtonEnabler();
    return;
  }
  mToolbarLatch.Dispatch(
      [&] {
        ToolbarButtonEnabler();
        ToolbarHandleClickBRV(press.Identifier);
      },
      [this] {
        // The command itself may have closed the window, in which case the toolbar is left alone.
        if (!mToolbarClosed) ToolbarButtonEnabler();
      });
}

void wndTextEditor::QueueWindowAction(qint64 delay, const QString& name) {
  // Closing raises this flag first, so a step that ends late can no longer queue work for a window
  // that is going.
  if (mWindowActionsClosed) return;
  CoreBasicUI::ScheduleWindowAction(&tmrDeferredActions, mDeferredActions, delay, name);
}

void wndTextEditor::RunDeferredAction() {
  const std::optional<WindowAction> action = CoreBasicUI::TakeWindowAction(&tmrDeferredActions, mDeferredActions);
  if (!action) return;
  const QString& name = action->Name;
  // These names are plain strings and must match those given to QueueWindowAction; a name without
  // a branch here is taken from the queue and does nothing.
  if (Same(name, "CloseTextAfterIO")) CloseTextAfterIO();
  else if (Same(name, "FinishRecoveryClose")) FinishRecoveryClose();
  else if (Same(name, "PerformToolbarAction")) PerformToolbarAction();
  else if (Same(name, "QuitTextAfterSave")) QuitTextAfterSave();
}

void wndTextEditor::PrepareToolbarImages() {
  // The images are kept for every window: drawing them here spares the first window's set-up.
  AppToolbar& toolbarServices = ToolbarServices();
  for (const auto& button : kToolbarButtons) {
    if (!button.id) continue;
    toolbarServices.ToolbarCommand(QString::fromUtf8(button.id), QString::fromUtf8(button.caption),
                                   QString::fromUtf8(button.symbol), ToolbarButtonStyles::PushButton, false);
    PictureBRV::NativeSymbol(QString::fromUtf8(button.symbol), QString::fromUtf8(button.caption), 20, QString());
  }
}

void wndTextEditor::SetupToolbar() {
  // Safe to call again: a second call only refreshes the buttons and does not build another
  // toolbar.
  if (mToolbarReady) {
    ToolbarButtonEnabler();
    return;
  }
  const WindowPrefs prefs = CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowTextTools"));
  AppToolbar& toolbarServices = ToolbarServices();
  std::vector<CrossToolbarItemPtr> items;
  for (const auto& button : kToolbarButtons) {
    if (!button.id) {
      items.push_back(std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr,
                                                            ToolbarButtonStyles::FlexibleSpace, true, false));
      continue;
    }
    items.push_back(toolbarServices.ToolbarCommand(QString::fromUtf8(button.id), QString::fromUtf8(button.caption),
                                                   QString::fromUtf8(button.symbol), ToolbarButtonStyles::PushButton,
                                                   false));
  }
  xToolbar = new CrossToolbarBRV(this);
  connect(xToolbar, &CrossToolbarBRV::Action, this, [this](CrossToolbarItemPtr item) {
    // Goes through the queue like the menu's commands, so both share the same checks and the same
    // latch.
    if (item) WindowBRV::RunGuarded([&] { QueueToolbarAction(item->Identifier); });
  });
  // A saved view mode or size counts only above zero: 2 stays 2, while 0 or a negative value
  // becomes 1.
  xToolbar->CreateToolbar(nullptr, QStringLiteral("CF:WindowTextTools"), false, false,
                          int(prefs.ToolbarViewMode > 0 ? prefs.ToolbarViewMode : 1),
                          int(prefs.ToolbarViewSize > 0 ? prefs.ToolbarViewSize : 1), true, items);
  if (NSToolbarBRV* native = xToolbar->xMacToolbar()) native->SetWindowToolbarStyle(1);
  toolbarServices.ConfigureToolbarAppearance(xToolbar);
  // The title-bar toolbar button has no counterpart on these desktops.
  mToolbarReady = true;
  // Tab reaches the toolbar after the text's controls.
  WindowKeyboard::ToolbarTabStops(this);
  // Has to come after mToolbarReady is set, or it would return without giving the buttons their
  // first states.
  ToolbarButtonEnabler();
}

// ---- menus -----------------------------------------------------------------------------------

void wndTextEditor::MenuBarSelected() {
  // Without a text view nothing is switched on. This method only enables items and disables none.
  if (!txtEditor) return;
  MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditFindSubMenu")));
  MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditFind")));
  // The same condition as for the toolbar's Save button: an untitled document can be saved even
  // when unchanged.
  if (!IsBusy() && (IsChanged() || mCurrentFile.isEmpty()))
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSave")));
  if (!IsBusy()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSaveAs")));
  // Undo and Redo run this window's history, under the same conditions as their keys.
  if (!IsBusy() && !txtEditor->isReadOnly()) {
    // The item may not be found, so it is tested before use, and it is enabled only if the history
    // has a step to take back.
    if (QAction* undo = MenuBarAccess::FindItem(QStringLiteral("EditUndo")); undo && mDocument.History().CanUndo()) undo->setEnabled(true);
    if (QAction* redo = MenuBarAccess::FindItem(QStringLiteral("EditRedo")); redo && mDocument.History().CanRedo()) redo->setEnabled(true);
  }
  // The two places Find takes its search string from: the field, or the selection while the bar is
  // hidden.
  const bool canFind = !mFindField->text().isEmpty() || txtEditor->textCursor().hasSelection();
  if (canFind) {
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FindNext")));
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FindPrevious")));
  }
}

bool wndTextEditor::HandleMenuCommand(const QString& itemName) {
  // The find command only ever shows the bar: a second one must not hide it and leave the
  // keyboard in the text, where the next typing would land.
  if (Same(itemName, "EditFind")) return ShowFindBar(), true;
  // The comma runs the command and then yields true, which reports the item as handled.
  if (Same(itemName, "FindNext")) return FindNext(), true;
  if (Same(itemName, "FindPrevious")) return FindPrevious(), true;
  if (Same(itemName, "FileSave")) return PromptSave(false), true;
  if (Same(itemName, "FileSaveAs")) return PromptSave(true), true;
  if (Same(itemName, "EditUndo")) return Undo(), true;
  if (Same(itemName, "EditRedo")) return Redo(), true;
  // Items not named above are left to the base window.
  return WindowBRV::HandleMenuCommand(itemName);
}
