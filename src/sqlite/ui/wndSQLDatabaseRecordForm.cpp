// The database window's record form: its rows, opening it, taking its changes and deleting a record.
#include "sqlite/ui/wndSQLDatabase.h"

#include <utility>

#include "controls/table/DesktopTableBRV.h"
#include "sqlite/SQLRecordValue.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/SQLValueType.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"
#include "sqlite/ui/wndSQLQuery.h"

// Turns the displayed record, or a blank one, into an edit form and the form's result into a
// queued mutation. BeginRecordForm builds the rows and a request; OpenRecordForm shows them and
// keeps the request in mRecordRequest while the form is up. The form reports its close to
// RecordFormClosing, which queues FinishRecordForm to collect the result, release the form and
// queue the mutation. RetryRecordForm reopens a form from a request that still carries its rows.
// The data generation in the request ties these steps to one state of the data. Deleting needs no
// form, just a confirmation.
QString wndSQLDatabase::PreferredRecordKind(const QString& declaredType) {
  const QString type = declaredType.toUpper();
  // The order of the tests decides: "FLOATING POINT" contains INT and gives Integer, never
  // reaching the REAL test, while "DECIMAL(10,2)" matches nothing and ends as Text.
  if (type.contains(QLatin1String("INT"))) return QStringLiteral("Integer");
  if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) || type.contains(QLatin1String("TEXT")))
    return QStringLiteral("Text");
  if (type.contains(QLatin1String("BLOB"))) return QStringLiteral("Text");
  if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
    return QStringLiteral("Real");
  return QStringLiteral("Text");
}

QList<Dictionary> wndSQLDatabase::RecordFormRows(bool isNew) const {
  QList<Dictionary> rows;
  for (int r = 0; r < mStructure->RowCount(); ++r) {
    const QVariant tag = mStructure->RowTagAt(r);
    if (!tag.canConvert<SQLColumnFact>()) continue;
    const SQLColumnFact column = tag.value<SQLColumnFact>();
    const QString& name = column.name;
    const qsizetype index = mColumnNames.indexOf(name);
    // The index is the position in the shown data, not in the structure list, and the form later
    // uses it as the key of a change: the third name gives column 2 and the change key "2".
    if (index < 0) continue;
    const qint64 hidden = column.hidden;
    // A new record starts every writable field at Default with no input; the form leaves a field
    // still at Default out of its changes.
    QString kind = QStringLiteral("Default");
    QString input;
    if (!isNew && mWork.ShownRecord()) {
      const SQLCell cell = mWork.ShownRecord()->cells.value(index);
      kind = SQLValueType::KindName(cell.storage);
      input = SQLDatabaseTasks::RecordInput(cell.stored, cell.storage);
    }
    // Set after the cell is read, so a hidden column still shows its value but gets a kind of its
    // own and, through readOnly, stays out of the changes.
    if (hidden != 0) kind = QStringLiteral("Computed");
    rows.append(Dictionary{{QStringLiteral("column"), qint64(index)},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("readOnly"), hidden != 0},
                           {QStringLiteral("kind"), kind},
                           {QStringLiteral("input"), input},
                           {QStringLiteral("originalKind"), kind},
                           {QStringLiteral("originalInput"), input},
                           {QStringLiteral("preferredKind"), PreferredRecordKind(column.type)}});
  }
  return rows;
}

void wndSQLDatabase::BeginRecordForm(bool isNew) {
  SQLDatabaseWork& w = mWork;
  if (w.IsBusy() || w.CatalogNeedsRefresh() || !w.DataReady() || !mDatabaseWriteable || w.ShowsManualQuery() ||
      QuitPending())
    return;
  const QString table = SelectedEditTable();
  if (!IsEditableTable(table) || (!isNew && !w.ShownRecord())) return;
  QVariantList rows;
  for (const Dictionary& row : RecordFormRows(isNew)) rows.append(row.ToVariant());
  SQLDataWork::Mutate request;
  request.action = isNew ? SQLDataWork::MutateAction::Insert : SQLDataWork::MutateAction::Update;
  request.table = table;
  // OpenRecordForm and FinishRecordForm compare this with the current generation, so it must be
  // the one the rows were built from.
  request.generation = w.DataGeneration();
  request.formRows = rows;
  AddRecordSnapshot(request);
  OpenRecordForm(request);
}

void wndSQLDatabase::OpenRecordForm(const SQLDataWork::Mutate& request) {
  if (mWork.IsBusy() || mWork.CloseWhenStopped() || QuitPending()) return;
  if (request.generation != mWork.DataGeneration()) return;
  QList<Dictionary> rows;
  for (const QVariant& row : request.formRows.value_or(QVariantList())) rows.append(row.value<Dictionary>());
  try {
    auto* form = new wndSQLQuery();
    // Stored before presenting: PresentRecordSheet refuses an owner whose open form is a different
    // one, and the catch below finds the form to delete through this member.
    mRecordForm = form;
    mRecordRequest = request;
    form->ConfigureRecord(this, request.table, request.action == SQLDataWork::MutateAction::Insert, rows);
    form->PresentRecordSheet(this);
  } catch (const std::exception& error) {
    if (mRecordForm) mRecordForm->deleteLater();
    mRecordForm.clear();
    mRecordRequest.reset();
    ShowDataMessage(QStringLiteral("The record editor could not open.\n\n") + MessageOf(error));
  }
  UpdateDataActions();
}

void wndSQLDatabase::RecordFormClosing(wndSQLQuery* sheet) {
  // Queued because the form calls this from inside its own closing code, while FinishRecordForm
  // releases it. A sheet that is not the current form is ignored.
  if (sheet && sheet == mRecordForm.data()) QueueWindowAction(1, QStringLiteral("FinishRecordForm"), QVariant());
}

void wndSQLDatabase::CloseRecordForm() {
  if (wndSQLQuery* form = mRecordForm.data()) form->CloseRecordForm();
}

void wndSQLDatabase::FinishRecordForm() {
  if (mRecordForm.isNull()) return;
  // Both results are copied out before the form is released. The changes stay unset unless the
  // form was submitted, which is how a cancel is told from a submit with nothing changed.
  const std::optional<Dictionary> changes = mRecordForm->RecordChanges();
  const QList<Dictionary> rows = mRecordForm->RecordRows();
  // Moving from an optional leaves it engaged, so the reset below is still needed to empty the
  // member.
  std::optional<SQLDataWork::Mutate> request = std::move(mRecordRequest);
  mRecordForm->deleteLater();
  mRecordForm.clear();
  mRecordRequest.reset();
  // An insert may have zero changes, meaning every column keeps its default; an update with zero
  // changes has nothing to write and is dropped.
  if (changes && request && request->generation == mWork.DataGeneration() &&
      (request->action == SQLDataWork::MutateAction::Insert || changes->Count() > 0)) {
    // The rows keep what the user typed, for a form reopened after a refused save.
    QVariantList formRows;
    for (const Dictionary& row : rows) formRows.append(row.ToVariant());
    request->formRows = formRows;
    request->changes = *changes;
    QueueDatabaseMutation(*request);
  }
  UpdateDataActions();
}

void wndSQLDatabase::RetryRecordForm(const SQLDataWork::Mutate& request, const QString& message) {
  // A request without form rows, such as a delete, has no form to reopen.
  if (!request.formRows || mWork.CloseWhenStopped() || QuitPending()) return;
  PresentDatabaseMessage(message);
  OpenRecordForm(request);
}

// Records which names, record and row ID were on display. The change keys are positions in these
// names, so both must come from the same data.
void wndSQLDatabase::AddRecordSnapshot(SQLDataWork::Mutate& request) const {
  request.names = mColumnNames;
  request.record = mWork.ShownRecord();
  request.rowID = mRecordRowID;
}

void wndSQLDatabase::DeleteCurrentRecord() {
  SQLDatabaseWork& w = mWork;
  if (w.IsBusy() || !w.ShownRecord() || !w.DataReady() || !mDatabaseWriteable || w.ShowsManualQuery()) return;
  const QString table = SelectedEditTable();
  if (!IsEditableTable(table)) return;
  // Taken before the dialog, since the data may be reloaded while the question is up; a different
  // generation afterwards cancels the delete.
  const qint64 generation = w.DataGeneration();
  bool confirmed = false;
  BeginDatabaseDialog();
  try {
    confirmed = ConfirmDatabaseAction(QStringLiteral("Delete this record?"),
                                      QStringLiteral("This removes the displayed record from ") +
                                          SQLDatabaseTasks::DisplayName(table) + QStringLiteral("."),
                                      QStringLiteral("Delete"), QStringLiteral("Cancel"));
  } catch (...) {
    // The dialog must be ended on the throwing path too, to balance BeginDatabaseDialog.
    EndDatabaseDialog();
    throw;
  }
  EndDatabaseDialog();
  if (!confirmed || w.DataGeneration() != generation) return;
  SQLDataWork::Mutate request;
  request.action = SQLDataWork::MutateAction::Delete;
  request.table = table;
  AddRecordSnapshot(request);
  QueueDatabaseMutation(request);
}
