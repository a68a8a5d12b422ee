// The Edit menu's plain commands: the control that owns them, its handling and its enabling.
#include "app/AppEditMenu.h"

#include <QAction>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include "controls/TextAreaUndo.h"
#include "controls/TextFieldUndo.h"
#include "core/GlobalHelpers.h"
#include "windows/EditMenuTarget.h"
#include "windows/MenuBarAccess.h"

namespace AppEditMenu {

// Who answers the Edit menu's plain commands for the focused widget: the first control up to its
// window that answers them itself (a cell editor answers for itself, not its table), else the
// focused text control. A command neither owns is the window's.
struct EditCommandOwner {
  EditMenuTarget* target = nullptr;
  QWidget* text = nullptr;
};

bool IsTextControl(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget);
}

EditCommandOwner EditOwnerFor(QWidget* focus) {
  EditCommandOwner owner;
  for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (auto* target = dynamic_cast<EditMenuTarget*>(widget)) {
      if (widget != focus && qobject_cast<QLineEdit*>(focus)) break;  // a cell editor
      owner.target = target;
      return owner;
    }
    if (qobject_cast<TextAreaUndo*>(widget) || qobject_cast<TextFieldUndo*>(widget)) {
      owner.text = widget;
      return owner;
    }
    if (widget->isWindow()) break;
  }
  if (IsTextControl(focus)) owner.text = focus;
  return owner;
}

// The Edit menu's plain items: each is enabled by the control that owns it, or else by the window.
const char* const kPlainEditItems[] = {"EditUndo", "EditRedo", "EditCut", "EditCopy", "EditPaste", "EditClear",
                                       "EditSelectAll"};

bool IsPlainEditItem(const QString& name) {
  for (const char* item : kPlainEditItems)
    if (name.compare(QLatin1String(item), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The owner's own handling of a command; false when it has none. `owned` is the owner's answer
// to whether the command is its own.
bool OwnerHandles(const EditCommandOwner& owner, const QString& name, bool owned) {
  const auto is = [&](const char* command) { return GlobalMethods::Same(name, command); };
  if (owner.target) return owned && owner.target->HandleEditCommand(name);
  if (auto* area = qobject_cast<TextAreaUndo*>(owner.text)) {
    if (is("EditUndo")) return area->_EditUndo_Action();
    if (is("EditCut")) return area->_EditCut_Action();
    if (is("EditPaste")) return area->_EditPaste_Action();
    if (is("EditClear")) return area->_EditClear_Action();
    if (is("EditSelectAll")) return area->_EditSelectAll_Action();
    if (is("EditFind")) return area->_EditFind_Action();
    if (is("FindNext")) return area->_FindNext_Action();
    if (is("FindPrevious")) return area->_FindPrevious_Action();
    if (is("SpeechStartSpeaking")) return area->_SpeechStartSpeaking_Action();
    if (is("SpeechStopSpeaking")) return area->_SpeechStopSpeaking_Action();
    if (is("EditCopy")) { area->copy(); return true; }
    return IsPlainEditItem(name);
  }
  if (auto* field = qobject_cast<TextFieldUndo*>(owner.text)) {
    if (is("EditUndo")) return field->_EditUndo_Action();
    if (is("EditSelectAll")) return field->_EditSelectAll_Action();
    if (is("SpeechStartSpeaking")) return field->_SpeechStartSpeaking_Action();
    if (is("SpeechStopSpeaking")) return field->_SpeechStopSpeaking_Action();
    if (is("EditCut")) { field->cut(); return true; }
    if (is("EditCopy")) { field->copy(); return true; }
    if (is("EditPaste")) { field->paste(); return true; }
    if (is("EditClear")) { field->del(); return true; }
    return IsPlainEditItem(name);
  }
  // Any other text control takes the standard edit commands through Qt's own slots.
  if (owner.text) {
    const char* slot = is("EditCut") ? "cut" : is("EditCopy") ? "copy" : is("EditPaste") ? "paste"
                     : is("EditSelectAll") ? "selectAll" : is("EditUndo") ? "undo" : is("EditRedo") ? "redo" : nullptr;
    if (slot && owner.text->metaObject()->indexOfMethod(QByteArray(slot).append("()").constData()) >= 0) {
      return QMetaObject::invokeMethod(owner.text, slot);
    }
    return IsPlainEditItem(name);
  }
  return false;
}

// Whether the focused control owns the command (a text control owns every plain Edit command, so
// that none of them reaches its window while the user types; another control those it names), and
// its handling of it. The owner is found and asked once for both.
ControlAnswer RouteToControl(QWidget* focus, const QString& name) {
  const EditCommandOwner owner = EditOwnerFor(focus);
  const bool owned = owner.target ? owner.target->OwnsEditCommand(name) : owner.text && IsPlainEditItem(name);
  // A plain Edit command the control does not own is the window's without asking the control.
  if (!owned && IsPlainEditItem(name)) return ControlAnswer::NotOwned;
  if (OwnerHandles(owner, name, owned)) return ControlAnswer::Handled;
  return owned ? ControlAnswer::Refused : ControlAnswer::NotOwned;
}

// What a standard text control would do now with the command, as the platform's menu shows it.
bool TextCommandActs(QWidget* focus, const QString& name) {
  const auto is = [&](const char* command) { return name == QLatin1String(command); };
  // Only the undoable controls have a Delete of their own.
  const bool undoable = qobject_cast<TextAreaUndo*>(focus) || qobject_cast<TextFieldUndo*>(focus);
  if (is("EditClear") && !undoable) return false;
  bool editable = false, selection = false, undo = false, redo = false, hasText = false, allSelected = false;
  if (auto* line = qobject_cast<QLineEdit*>(focus)) {
    editable = !line->isReadOnly();
    // A password's text is never copied out.
    selection = line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
    undo = line->isUndoAvailable();
    redo = line->isRedoAvailable();
    hasText = !line->text().isEmpty();
    allSelected = line->selectedText() == line->text();
  } else {
    QTextCursor cursor;
    QTextDocument* document = nullptr;
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
      cursor = text->textCursor();
      document = text->document();
      editable = !text->isReadOnly();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
      cursor = plain->textCursor();
      document = plain->document();
      editable = !plain->isReadOnly();
    } else {
      return false;
    }
    selection = cursor.hasSelection();
    undo = document->isUndoAvailable();
    redo = document->isRedoAvailable() && !undoable;  // the undoable controls have no redo
    hasText = !document->isEmpty();
    allSelected = cursor.selectionStart() == 0 && cursor.selectionEnd() == document->characterCount() - 1;
  }
  if (is("EditUndo")) return editable && undo;
  if (is("EditRedo")) return editable && redo && !undoable;
  if (is("EditCut") || is("EditClear")) return editable && selection;
  if (is("EditCopy")) return selection;
  if (is("EditPaste")) return editable;
  if (is("EditSelectAll")) return hasText && !allSelected;
  return false;
}

// Before the window's refresh: every plain item off, for the window and the control to enable.
void ResetPlainEditItems() {
  for (const char* name : kPlainEditItems) {
    if (QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name))) item->setEnabled(false);
  }
}

// After the window's refresh: the items the focused control owns take the control's state; the
// others keep what the window gave them.
void RefreshControl(QWidget* focus) {
  const EditCommandOwner owner = EditOwnerFor(focus);
  if (owner.target) {
    for (const char* name : kPlainEditItems) {
      const QString command = QString::fromUtf8(name);
      if (!MenuBarAccess::InPass(command)) continue;
      QAction* item = MenuBarAccess::FindItem(command);
      if (item && owner.target->OwnsEditCommand(command)) item->setEnabled(owner.target->EditCommandEnabled(command));
    }
    return;
  }
  if (!owner.text) return;
  // A text control: what it would do; the undoable ones then set Undo and Select All themselves.
  for (const char* name : kPlainEditItems) {
    if (!MenuBarAccess::InPass(QString::fromUtf8(name))) continue;
    QAction* item = MenuBarAccess::FindItem(QString::fromUtf8(name));
    if (item) item->setEnabled(TextCommandActs(owner.text, QString::fromUtf8(name)));
  }
  // The control's checks run for the entries the pass asks for.
  const auto asked = [](const char* name) {
    const QString command = QString::fromUtf8(name);
    return MenuBarAccess::InPass(command) ? MenuBarAccess::FindItem(command) : nullptr;
  };
  TextAreaMenuBar bar;
  bar.EditUndo = asked("EditUndo");
  bar.EditSelectAll = asked("EditSelectAll");
  bar.EditFind = asked("EditFind");
  bar.EditFindSubMenu = asked("EditFindSubMenu");
  bar.FindNext = asked("FindNext");
  bar.FindPrevious = asked("FindPrevious");
  bar.EditSpeech = asked("EditSpeech");
  bar.SpeechStartSpeaking = asked("SpeechStartSpeaking");
  bar.SpeechStopSpeaking = asked("SpeechStopSpeaking");
  if (auto* area = qobject_cast<TextAreaUndo*>(owner.text)) area->Event_MenuBarSelected(bar);
  else if (auto* field = qobject_cast<TextFieldUndo*>(owner.text)) field->Event_MenuBarSelected(bar);
}

}  // namespace AppEditMenu
