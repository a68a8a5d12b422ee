#include "controls/ComboBoxUndo.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

#include "controls/Speech.h"

namespace {

QAction* AppendItem(QMenu& menu, const QString& caption, bool enabled) {
  QAction* action = menu.addAction(caption);
  action->setEnabled(enabled);
  return action;
}

}  // namespace

ComboBoxUndo::ComboBoxUndo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // The control's own menu replaces the line editor's.
  lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
  connect(this, &QComboBox::editTextChanged, this, [this](const QString&) { Event_TextChanged(); });
  LastChangedText = currentText();
  ResetHistory();
}

void ComboBoxUndo::ResetHistory() { mHistory.Reset(currentText()); }

void ComboBoxUndo::ForceCheckTextChanged() {
  // Exact comparison: a change of letter case is a change the owner must hear of and can undo.
  const QString text = currentText();
  if (text == LastChangedText) return;
  if (!Undoing) mHistory.Take(text);
  LastChangedText = text;
  Q_EMIT TextChanged();
}

void ComboBoxUndo::AddRowWithTagBRV(const QString& text, const QVariant& tag) {
  addItem(text);
  setItemData(count() - 1, tag, Qt::UserRole);
}

void ComboBoxUndo::SetText(const QString& text) { setEditText(text); }

int ComboBoxUndo::SelStart() const {
  const QLineEdit* edit = lineEdit();
  return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

int ComboBoxUndo::SelLength() const { return lineEdit()->hasSelectedText() ? lineEdit()->selectionLength() : 0; }

void ComboBoxUndo::SetSelection(int start, int length) {
  if (length > 0)
    lineEdit()->setSelection(start, length);
  else
    lineEdit()->setCursorPosition(start);
}

void ComboBoxUndo::UndoAction() {
  const std::optional<QString> previous = mHistory.StepBack();
  if (!previous) return;
  Undoing = true;
  setEditText(*previous);
  lineEdit()->setCursorPosition(static_cast<int>(currentText().size()));
  Undoing = false;
}

void ComboBoxUndo::PopulateBase(QMenu& base) const {
  const int length = SelLength();
  const QString text = currentText();
  AppendItem(base, QStringLiteral("Undo"), mHistory.CanUndo());
  base.addSeparator();
  AppendItem(base, QStringLiteral("Cut"), length != 0);
  AppendItem(base, QStringLiteral("Copy"), length != 0);
  AppendItem(base, QStringLiteral("Paste"), !QApplication::clipboard()->text().isEmpty());
  AppendItem(base, QStringLiteral("Delete"), length != 0);
  base.addSeparator();
  AppendItem(base, QStringLiteral("Select All"), !text.isEmpty() && length != text.size());
  base.addSeparator();
  QMenu* speech = base.addMenu(QStringLiteral("Speech"));
  AppendItem(*speech, QStringLiteral("Start Speaking"), !text.isEmpty());
  AppendItem(*speech, QStringLiteral("Stop Speaking"), true);
}

void ComboBoxUndo::ReplaceSelection(const QString& replacement, bool selectReplacement) {
  const int start = SelStart();
  const int length = SelLength();
  const QString text = currentText();
  setEditText(text.left(start) + replacement + text.mid(start + length));
  SetSelection(start, selectReplacement ? static_cast<int>(replacement.size()) : 0);
}

void ComboBoxUndo::HandleItem(const QString& caption) {
  const auto is = [&caption](const char* name) {
    return QString::compare(caption, QLatin1String(name), Qt::CaseInsensitive) == 0;
  };
  QClipboard* clipboard = QApplication::clipboard();
  const QString selected = currentText().mid(SelStart(), SelLength());
  if (is("Undo")) {
    UndoAction();
  } else if (is("Cut")) {
    clipboard->setText(selected);
    ReplaceSelection(QString(), false);
  } else if (is("Copy")) {
    clipboard->setText(selected);
  } else if (is("Paste")) {
    ReplaceSelection(clipboard->text(), true);
  } else if (is("Delete")) {
    ReplaceSelection(QString(), false);
  } else if (is("Select All")) {
    SetSelection(0, static_cast<int>(currentText().size()));
  } else if (is("Start Speaking")) {
    Speech::Speak(SelLength() > 0 ? selected : currentText());
  } else if (is("Stop Speaking")) {
    Speech::Stop();
  }
}

void ComboBoxUndo::Event_TextChanged() {
  LastChangedText = currentText();
  Q_EMIT TextChanged();
}

void ComboBoxUndo::Event_FocusReceived() {
  mHasFocus = true;
  Q_EMIT FocusReceived();
}

void ComboBoxUndo::Event_FocusLost() {
  mHasFocus = false;
  ForceCheckTextChanged();
  Q_EMIT FocusLost();
}

void ComboBoxUndo::focusInEvent(QFocusEvent* event) {
  QComboBox::focusInEvent(event);
  if (!mHasFocus) Event_FocusReceived();
}

void ComboBoxUndo::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  // The popup list taking the focus is not leaving the control.
  if (event->reason() == Qt::PopupFocusReason) return;
  if (mHasFocus) Event_FocusLost();
}

void ComboBoxUndo::contextMenuEvent(QContextMenuEvent* event) {
  if (!mHasFocus) setFocus(Qt::MouseFocusReason);
  QMenu menu;
  PopulateBase(menu);
  if (QAction* chosen = menu.exec(event->globalPos())) HandleItem(chosen->text());
  event->accept();
}

void ComboBoxUndo::showEvent(QShowEvent* event) {
  QComboBox::showEvent(event);
  if (mOpened) return;
  mOpened = true;
  Q_EMIT Opening();
}
