#include "sqlite/ui/wndSQLQuery.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <QMenu>
#include <QRegularExpression>

#include <cmath>

#include "controls/AccessibleNames.h"
#include "controls/TextAreaUndo.h"
#include "sqlite/SQLRecordValue.h"
#include "sqlite/SQLValueText.h"
#include "controls/table/ConditionTableBRV.h"
#include "core/GlobalHelpers.h"
#include "core/InvalidArgumentException.h"
#include "graphics/ExtensionMenu.h"
#include "prefs/CoreBasicUI.h"
#include "sqlite/ui/wndSQLDatabase.h"
#include "windows/MessageBoxes.h"

namespace {

using GlobalMethods::Is;

}  // namespace

std::function<void(wndSQLQuery& dialog)> wndSQLQuery::TestDriver;

wndSQLQuery::wndSQLQuery(QWidget* parent) : WindowBRV(parent) {
  setWindowTitle(QStringLiteral("SQL Query"));
  resize(680, 360);
  setMinimumSize(560, 300);
  setMaximumSize(32000, 32000);
  setWindowFlag(Qt::Dialog);
  auto* central = new QWidget(this);
  setCentralWidget(central);
  mCancel = new QPushButton(QStringLiteral("Cancel"), central);
  mOK = new QPushButton(QStringLiteral("OK"), central);
  mText = new TextAreaUndo(central, true);
  mText->setObjectName(QStringLiteral("txtSQL"));
  mText->setAccessibleName(QStringLiteral("SQL"));
  // The platform's fixed-width font stands for the monospaced one the dialog is drawn with.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(12);
  mText->setFont(fixed);
  mText->SetStyledText(false);
  mText->setTabChangesFocus(false);
  mText->setLineWrapMode(QTextEdit::WidgetWidth);
  mText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mCopy = new QPushButton(QStringLiteral("Copy"), central);
  mExport = new QPushButton(QStringLiteral("Export\u2026"), central);
  mHeading = new QLabel(central);
  mHeading->setTextFormat(Qt::PlainText);
  QFont bold = mHeading->font();
  bold.setBold(true);
  mHeading->setFont(bold);
  mHeading->hide();
  mFields = new ConditionTableBRV(central);
  mFields->setObjectName(QStringLiteral("lstRecordFields"));
  mFields->hide();
  // Outside a dialog an auto-default button stops being the default once it loses the focus;
  // Return reaches the default button through the window instead.
  mOK->setDefault(true);
  WindowBRV::SetCancelButtonBRV(mCancel);
  connect(mOK, &QPushButton::clicked, this, [this] { btnOK_Pressed(); });
  connect(mCancel, &QPushButton::clicked, this, [this] { btnCancel_Pressed(); });
  connect(mCopy, &QPushButton::clicked, this, [this] { btnCopy_Pressed(); });
  connect(mExport, &QPushButton::clicked, this, [this] { btnExport_Pressed(); });
  // Return is text in the SQL field and a commit in a value cell; Ctrl+Return presses the
  // default button from anywhere in the window.
  auto* submit = new QAction(this);
  submit->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  submit->setShortcutContext(Qt::WindowShortcut);
  connect(submit, &QAction::triggered, this, [this] {
    if (mOK->isVisible() && mOK->isEnabled()) mOK->click();
  });
  addAction(submit);
  QWidget::setTabOrder(mText, mCopy);
  QWidget::setTabOrder(mCopy, mExport);
  QWidget::setTabOrder(mExport, mCancel);
  QWidget::setTabOrder(mCancel, mOK);
  Relayout();
}

void wndSQLQuery::Relayout() {
  QWidget* area = centralWidget();
  const int w = area ? area->width() : 680;
  const int h = area ? area->height() : 360;
  mText->setGeometry(20, 20, std::max(1, w - 40), std::max(1, h - 78));
  mHeading->setGeometry(20, 20, std::max(1, w - 40), 20);
  mFields->setGeometry(20, 50, std::max(1, w - 40), std::max(1, h - 108));
  const int buttons = h - 40;
  mCopy->setGeometry(20, buttons, 120, 24);
  mExport->setGeometry(152, buttons, 80, 24);
  mCancel->setGeometry(w - 192, buttons, 80, 24);
  mOK->setGeometry(w - 100, buttons, 80, 24);
}

void wndSQLQuery::Resized() { Relayout(); }

void wndSQLQuery::Opening() {
  if (IsRecordMode()) {
    ShowRecordControls();
    return;
  }
  // The editor takes what the statement check can measure; the viewer shows anything.
  mText->SetText(InitialValue);
  mText->setReadOnly(ReadOnlyMode);
  mCopy->setVisible(ReadOnlyMode || CanBrowseTable);
  mCopy->setText(ReadOnlyMode ? QStringLiteral("Copy") : QStringLiteral("Browse Table"));
  mExport->setVisible(ReadOnlyMode);
  mCancel->setVisible(!ReadOnlyMode);
  mOK->setText(ReadOnlyMode ? QStringLiteral("Done") : QStringLiteral("Run"));
  // The viewer has no Cancel: Escape ends it through Done.
  WindowBRV::SetCancelButtonBRV(mOK, ReadOnlyMode);
  if (!ReadOnlyMode) {
    mText->setToolTip(QStringLiteral("Tab types a tab. Ctrl+Tab moves on to the buttons; Ctrl+Return runs the query."));
    mText->setFocus();
  }
}

void wndSQLQuery::btnOK_Pressed() {
  if (IsRecordMode()) {
    SubmitRecord();
    return;
  }
  FinalValue = mText->Text();
  ChosenAction = ReadOnlyMode ? QString() : QStringLiteral("run");
  CloseBRV();
}

void wndSQLQuery::btnCancel_Pressed() {
  ChosenAction.clear();
  if (IsRecordMode()) {
    CloseRecordForm();
    return;
  }
  CloseBRV();
}

void wndSQLQuery::btnCopy_Pressed() {
  if (ReadOnlyMode) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(mText->Text());
    return;
  }
  if (!CanBrowseTable) return;
  ChosenAction = QStringLiteral("browse");
  CloseBRV();
}

void wndSQLQuery::btnExport_Pressed() {
  FinalValue = mText->Text();
  ChosenAction = QStringLiteral("export");
  CloseBRV();
}

std::pair<QString, QString> wndSQLQuery::Present(QWidget* parent, const QString& title, const QString& text,
                                                 bool readOnly, bool canBrowse) {
  auto* dialog = new wndSQLQuery();
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setWindowTitle(title);
  dialog->InitialValue = text;
  dialog->ReadOnlyMode = readOnly;
  dialog->CanBrowseTable = canBrowse;
  if (TestDriver) {
    dialog->Opening();  // showing would run it
    TestDriver(*dialog);
  } else {
    dialog->ShowModal(parent);
  }
  std::pair<QString, QString> result{dialog->ChosenAction, dialog->FinalValue};
  dialog->deleteLater();
  return result;
}

// ---- Record mode --------------------------------------------------------------------------

void wndSQLQuery::ConfigureRecord(wndSQLDatabase* owner, const QString& table, bool isNew, const QList<Dictionary>& rows) {
  mRecordMode = true;
  // The owner reads the changes after the close and then lets the form go.
  setAttribute(Qt::WA_DeleteOnClose, false);
  mRecordOwner = owner;
  mRecordInserting = isNew;
  mRecordFields = rows;
  setWindowTitle((isNew ? QStringLiteral("New Record") : QStringLiteral("Edit Record")) + QStringLiteral(" in ") +
                 SQLDatabaseTasks::DisplayName(table));
  const int ownerHeight = owner ? owner->height() : 390;
  resize(width(), std::clamp(ownerHeight - 30, 360, 560));
}

void wndSQLQuery::PresentRecordSheet(wndSQLDatabase* owner) {
  // One sheet at a time on the owner: its record form or any counted dialog.
  if (!owner || (owner->RecordFormOpen() && owner->RecordForm() != this) || owner->Work().ModalDialogOpen())
    throw InvalidArgumentException(QStringLiteral("The database window cannot accept a sheet."), 0);
  ShowRecordControls();
  // A sheet is a window-modal dialog here: shown at once, modal to its owner only.
  setParent(owner, windowFlags() | Qt::Dialog);
  setWindowModality(Qt::WindowModal);
  show();
}

void wndSQLQuery::ShowRecordControls() {
  if (mRecordControlsReady) return;
  mRecordControlsReady = true;
  mText->hide();
  mCopy->hide();
  mExport->hide();
  mCancel->show();
  mOK->setText(mRecordInserting ? QStringLiteral("Create") : QStringLiteral("Save"));
  mHeading->setText(windowTitle());
  AccessibleNames::NameAfterLabel(mFields, mHeading);
  mHeading->setToolTip(windowTitle());
  mHeading->show();
  mFields->ConfigureColumns(QStringLiteral("Norvalk.RecordFields"), {"field", "type", "value"},
                            {"Field Name", "Storage Type", "Value"}, {"30%", "126", "*"}, std::nullopt);
  mFields->SetHasColumnHeader(true);
  mFields->SetColumnAlignmentAt(0, Qt::AlignRight);
  mFields->setSelectionMode(QAbstractItemView::SingleSelection);
  mFields->setSelectionBehavior(QAbstractItemView::SelectRows);
  mFields->DefaultFirstColumnMinimumWidthBRV = 100;
  mFields->QuickLookOnSpace = false;
  mFields->ConfigureConditionPresentation(QStringLiteral("type"), QStringLiteral("unused-operator"), QStringLiteral("value"),
                                          true);
  mFields->SetColumnTypeAt(2, TableCellType::TextField);
  mFields->ConditionEvents.PopupMenuForCell = [this](int row, const QString& id) { return PopupMenuForCell(row, id); };
  mFields->ConditionEvents.PopupMenuSelected = [this](int row, const QString& id, QAction* item, const QVariant& tag) {
    PopupMenuSelected(row, id, item, tag);
  };
  mFields->Events.ColumnHeaderPressed = [](int) { return true; };
  // A press on an editable Value cell edits it at once; the table alone would first only select
  // the row, and what the user typed next would reach no field.
  mFields->Events.MouseDown = [this](int x, int y) {
    const QModelIndex index = mFields->indexAt(QPoint(x, y));
    if (!index.isValid() || index.column() != 2 || !RecordFieldAt(index.row())) return false;
    if (mFields->CellTypeAt(index.row(), 2) != TableCellType::TextField) return false;
    mFields->SetSelectedRowIndex(index.row());
    mFields->EditCellAt(index.row(), 2);
    return mFields->IsEditingCell();
  };
  mFields->Events.CellFocusReceived = [this](int row, int column) {
    if (column == 2) mEditingField = row;
  };
  mFields->Events.CellFocusLost = [this](int row, int column) {
    if (column == 2 && row == mEditingField) mEditingField = -1;
  };
  mFields->Events.CellAction = [this](int row, int column) {
    if (column == 2) StoreRecordValue(row, mFields->CellTextAt(row, 2));
  };
  // F2, Return or typing on a row edits its value, as a click on the cell does.
  mFields->EditsOnKeys = true;
  // Each row is a column of the record: a reader hears the field with its value, and its
  // storage popup by what it chooses.
  mFields->RowsAreFields = true;
  mFields->ConditionEvents.PopupName = [this](int row, const QString&) {
    return QStringLiteral("Storage of ") + mFields->CellTextAt(row, 0);
  };
  // Beside the storage it chooses, the popup tells the value: a choice that empties it is heard.
  mFields->ConditionEvents.PopupDescription = [this](int row, const QString&) {
    const QString value = mFields->CellTextAt(row, 2);
    return value.isEmpty() ? QStringLiteral("No value") : QStringLiteral("Value: ") + value;
  };
  for (qsizetype i = 0; i < mRecordFields.size(); ++i) {
    const Dictionary& field = mRecordFields.at(i);
    mFields->AddRow({field.Value(QStringLiteral("name")).toString(), field.Value(QStringLiteral("kind")).toString(),
                     field.Value(QStringLiteral("input")).toString()});
    const int row = mFields->LastAddedRowIndex();
    mFields->SetRowTagAt(row, qint64(i));
    if (field.Value(QStringLiteral("readOnly")).toBool()) {
      mFields->SetCellTypeAt(row, 1, TableCellType::Normal);
      mFields->SetCellTypeAt(row, 2, TableCellType::Normal);
    }
  }
  mFields->show();
  // The form opens on its first value, not on a button: Tab then reaches Cancel and Save.
  QWidget::setTabOrder(mFields, mCancel);
  QWidget::setTabOrder(mCancel, mOK);
  for (int row = 0; row < mFields->RowCount(); ++row) {
    if (mFields->CellTypeAt(row, 2) != TableCellType::TextField) continue;
    mFields->SetSelectedRowIndex(row);
    mFields->setCurrentIndex(mFields->RowModel()->index(row, 2));
    break;
  }
  mFields->setFocus(Qt::OtherFocusReason);
  Relayout();
}

Dictionary* wndSQLQuery::RecordFieldAt(int row) {
  if (row < 0 || row >= mFields->RowCount()) return nullptr;
  const qint64 index = mFields->RowTagAt(row).toLongLong();
  if (index < 0 || index >= mRecordFields.size()) return nullptr;
  return &mRecordFields[index];
}

QMenu* wndSQLQuery::PopupMenuForCell(int row, const QString& columnIdentifier) {
  if (!Is(columnIdentifier, "type")) return nullptr;
  const Dictionary* field = RecordFieldAt(row);
  if (!field || field->Value(QStringLiteral("readOnly")).toBool()) return nullptr;
  QStringList kinds{"Text", "Integer", "Real", "Blob", "Null"};
  if (mRecordInserting) kinds.prepend(QStringLiteral("Default"));
  auto* menu = new QMenu(this);
  const QString current = field->Value(QStringLiteral("kind")).toString();
  for (const QString& kind : kinds) {
    QAction* item = ExtensionMenu::AppendBRV(menu, kind, kind);
    item->setCheckable(true);
    item->setChecked(kind.compare(current, Qt::CaseInsensitive) == 0);
  }
  return menu;
}

void wndSQLQuery::PopupMenuSelected(int row, const QString& columnIdentifier, QAction* item, const QVariant& rowTag) {
  if (!Is(columnIdentifier, "type") || !item) return;
  Dictionary* field = RecordFieldAt(row);
  // A choice from a popup whose row has since been rebuilt is dropped.
  if (!field || rowTag != mFields->RowTagAt(row) || field->Value(QStringLiteral("readOnly")).toBool()) return;
  const QString kind = item->text();
  field->SetValue(QStringLiteral("kind"), kind);
  mFields->SetCellTextAt(row, 1, kind);
  const QString input = field->Value(QStringLiteral("input")).toString();
  if (Is(kind, "Default") || Is(kind, "Null")) {
    // An arrow key on the popup steps through the kinds: the value it empties is kept aside, and
    // the next kind that holds a value takes it back.
    if (!input.isEmpty()) field->SetValue(QStringLiteral("setAsideInput"), input);
    field->SetValue(QStringLiteral("input"), QString());
    mFields->SetCellTextAt(row, 2, QString());
  } else if (input.isEmpty() && field->HasKey(QStringLiteral("setAsideInput"))) {
    const QString kept = field->Value(QStringLiteral("setAsideInput")).toString();
    field->Remove(QStringLiteral("setAsideInput"));
    field->SetValue(QStringLiteral("input"), kept);
    mFields->SetCellTextAt(row, 2, kept);
  }
}

void wndSQLQuery::StoreRecordValue(int row, const QString& text) {
  Dictionary* field = RecordFieldAt(row);
  if (!field || field->Value(QStringLiteral("readOnly")).toBool()) return;
  if (field->Value(QStringLiteral("input")).toString() == text) return;
  field->SetValue(QStringLiteral("input"), text);
  field->Remove(QStringLiteral("setAsideInput"));
  const QString kind = field->Value(QStringLiteral("kind")).toString();
  if (Is(kind, "Default") || Is(kind, "Null")) {
    const QString preferred = field->Value(QStringLiteral("preferredKind")).toString();
    field->SetValue(QStringLiteral("kind"), preferred);
    mFields->SetCellTextAt(row, 1, preferred);
    mFields->RefreshPopupRow(row);  // the popup keeps its caption until it is configured again
  }
}

Dictionary wndSQLQuery::MakeRecordValue(const QString& kind, const QString& input) {
  return SQLDatabaseTasks::RecordValue(kind, input);
}

void wndSQLQuery::SubmitRecord() {
  if (mEditingField >= 0 && mFields->IsEditingCell()) StoreRecordValue(mEditingField, mFields->CellEditorText());
  Dictionary changes;
  for (int i = 0; i < mFields->RowCount(); ++i) {
    const Dictionary* field = RecordFieldAt(i);
    if (!field || field->Value(QStringLiteral("readOnly")).toBool()) continue;
    const QString kind = field->Value(QStringLiteral("kind")).toString();
    const QString input = field->Value(QStringLiteral("input")).toString();
    if (Is(kind, "Default")) continue;
    if (kind.compare(field->Value(QStringLiteral("originalKind")).toString(), Qt::CaseInsensitive) == 0 &&
        input == field->Value(QStringLiteral("originalInput")).toString())
      continue;
    try {
      changes.SetValue(QString::number(field->Value(QStringLiteral("column")).toLongLong()),
                       MakeRecordValue(kind.toLower(), input).ToVariant());
    } catch (const InvalidArgumentException& error) {
      mFields->SetSelectedRowIndex(i);
      mFields->SetScrollPosition(std::max(0, i - 1));
      // The column's name heads the box and the reason is its description, as in every other box.
      const QString text = field->Value(QStringLiteral("name")).toString() + QStringLiteral("\n\n") + error.Message();
      if (MessageShower) {
        MessageShower(text);
      } else {
        CoreBasicUI::MsgBoxBRV(text, false, true, false, nullptr);
      }
      return;
    }
  }
  mRecordChanges = changes;
  CloseRecordForm();
}

bool wndSQLQuery::HasRecordChanges() const {
  if (!mRecordMode) return false;
  for (int i = 0; i < mFields->RowCount(); ++i) {
    const qint64 index = mFields->RowTagAt(i).toLongLong();
    if (index < 0 || index >= mRecordFields.size()) continue;
    const Dictionary& field = mRecordFields.at(index);
    if (field.Value(QStringLiteral("readOnly")).toBool()) continue;
    QString input = field.Value(QStringLiteral("input")).toString();
    if (i == mEditingField && mFields->IsEditingCell()) input = mFields->CellEditorText();
    if (field.Value(QStringLiteral("kind")).toString().compare(field.Value(QStringLiteral("originalKind")).toString(),
                                                              Qt::CaseInsensitive) != 0 ||
        input != field.Value(QStringLiteral("originalInput")).toString())
      return true;
  }
  return false;
}

void wndSQLQuery::keyPressEvent(QKeyEvent* event) {
  // Escape would drop what the form holds at once: with changes it asks first. (A cell being
  // edited takes its own Escape before this.)
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (mRecordMode && plain && event->key() == Qt::Key_Escape && HasRecordChanges()) {
    event->accept();
    const bool discard =
        DiscardQuestion ? DiscardQuestion()
                        : CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Discard the changes to this record?"),
                                                    QStringLiteral("The values you entered will be lost."), true,
                                                    QStringLiteral("Discard"), true, QStringLiteral("Keep Editing"),
                                                    false, QString()) == 1;
    if (discard) btnCancel_Pressed();
    return;
  }
  WindowBRV::keyPressEvent(event);
}

void wndSQLQuery::CloseRecordForm() {
  EndRecordSheet();
  CloseBRV();
  NotifyRecordOwner();
}

void wndSQLQuery::EndRecordSheet() {
  // A window-modal dialog ends with its window; nothing else holds it.
}

void wndSQLQuery::NotifyRecordOwner() {
  // Told once, whichever of the close paths comes first; an owner gone meanwhile hears nothing.
  if (!mRecordMode || mReportedRecordClose) return;
  mReportedRecordClose = true;
  if (wndSQLDatabase* owner = mRecordOwner.data()) owner->RecordFormClosing(this);
}

void wndSQLQuery::Closing() {
  if (!mRecordMode) return;
  EndRecordSheet();
  NotifyRecordOwner();
}
