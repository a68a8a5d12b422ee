// The table list, structure and record page as results arrive: an open's table list, a page
// read's structure and record, and the status line.
#include "sqlite/ui/wndSQLDatabase.h"


#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>
#include <utility>
#include <variant>

#include <QItemSelectionModel>

#include "windows/AppShell.h"
#include "controls/AccessibleNames.h"
#include "controls/CheckboxBRV.h"
#include "controls/PopupMenuBRV.h"
#include "controls/TextFieldUndo.h"
#include "controls/table/DesktopTableBRV.h"
#include "core/Overloaded.h"
#include "core/RuntimeException.h"
#include "prefs/CoreBasicUI.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"
#include "windows/AccessibleNotify.h"
#include "windows/AccessibleQuiet.h"
#include "windows/wndPrompt.h"

namespace {

int ErrorNumberOf(const std::exception& error) {
  if (const auto* runtime = dynamic_cast<const RuntimeException*>(&error)) return runtime->ErrorNumber();
  return 0;
}

// A record value as one line of at most 256 characters. The text is cut first, at a whole
// character, so a value of megabytes costs what a short one does.
QString ShownValue(const QString& text) {
  constexpr int kLimit = 256;
  QString shown;
  int characters = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text.at(i);
    QString piece;
    if (c == QLatin1Char('\r')) {
      if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      piece = QStringLiteral(" ");
    } else if (c == QLatin1Char('\n')) {
      piece = QStringLiteral(" ");
    } else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      piece = text.mid(i, 2);
      ++i;
    } else {
      piece = c;
    }
    if (characters == kLimit) {
      // One more character than fits: the cut shows 253 and the ellipsis.
      int keep = 0;
      qsizetype end = 0;
      while (keep < kLimit - 3 && end < shown.size()) {
        end += shown.at(end).isHighSurrogate() && end + 1 < shown.size() ? 2 : 1;
        ++keep;
      }
      return shown.left(end) + QChar(0x2026);
    }
    shown += piece;
    ++characters;
  }
  return shown;
}


}  // namespace

// ---- The work's outcomes ------------------------------------------------------------------

void wndSQLDatabase::Apply(const SQLDatabaseOutcome::Outcome& outcome) {
  namespace Out = SQLDatabaseOutcome;
  std::visit(Overloaded{[this](const Out::Titled& o) { SetTitle(o.name); },
                        [this](const Out::Status& o) { SetFilterStatus(o.text); },
                        // Emptied as the work's own filling, not as the user's change: no read.
                        [this](const Out::TablesCleared&) {
                          const SQLDatabaseWork::Applying applying(mWork);
                          RemoveAllTableRows();
                        },
                        [this](const Out::DetailsCleared&) {
                          const SQLDatabaseWork::Applying applying(mWork);
                          ClearTableDetails();
                        },
                        [this](const Out::RecordCleared&) { RemoveAllRecordRows(); },
                        [this](const Out::Opened& o) { ApplyDatabaseOpen(o.result); },
                        [this](const Out::TablePage& o) { ApplyTableResult(o.query, o.result); },
                        [this](const Out::ManualPage& o) { ApplyTableResult(o.manual, o.result); },
                        [this](const Out::Mutated& o) { FinishDatabaseMutation(o.edit, o.result ? &*o.result : nullptr); },
                        [this](const Out::Preflighted& o) {
                          CompleteCSVPreflight(o.prepare, o.request, o.result ? &*o.result : nullptr);
                        },
                        [this](const Out::ExportEnded& o) { FinishExport(o.saved, o.message, o.report); },
                        [this](const Out::Message& o) { ShowDataMessage(o.text); },
                        [this](const Out::WindowAction& o) { QueueWindowAction(o.delay, o.name, o.payload); },
                        [this](const Out::ActionsChanged&) { UpdateDataActions(); },
                        [this](const Out::Progressed&) { UpdateSQLProgress(); },
                        [this](const Out::ProgressEnded&) { EndWorkProgress(); },
                        [this](const Out::RecordFormClosed&) { CloseRecordForm(); }},
             outcome);
}

// ---- Table list, structure and record page ------------------------------------------------

QString wndSQLDatabase::SelectedTableName() const {
  const int row = mTables->SelectedRowIndex();
  return row >= 0 ? mTables->CellTextAt(row, 0) : QString();
}

void wndSQLDatabase::RemoveAllTableRows() { mTables->RemoveAllRows(); }

PageView wndSQLDatabase::CurrentView() const {
  PageView view;
  if (mTables->SelectedRowIndex() >= 0) view.table = SelectedTableName();
  view.noTables = mTables->RowCount() == 0;
  // The first entry is "All columns"; with none chosen (-1) every column counts too.
  const int column = mFilterColumn->currentIndex();
  view.filter.text = mSearch->text();
  view.filter.allColumns = column <= 0;
  if (column >= 1) view.filter.column = mFilterColumn->currentText();
  view.filter.matchCase = mMatchCase->Value();
  return view;
}

void wndSQLDatabase::SetFilterStatus(const QString& text) {
  {
    // The status's words are told where the reader is, below, not again as the label changes.
    const AccessibleQuiet quiet;
    mStatus->setText(text);
  }
  mStatus->setToolTip(text);
  // The record list's description is the record it shows: a reader in the list hears the record
  // a key moved to ("Record 2 of 3"), as the search field tells its count.
  // The status is cleared while a page is read: only the record that comes is told.
  if (mRecords->accessibleDescription() != text) AccessibleNotify::SetDescription(mRecords, text, true);
  TellRecordInFocusedList();
}

void wndSQLDatabase::TellRecordInFocusedList() {
  // The record keys work in the table and structure lists too, and a reader there hears only
  // the list it is in: the focused one tells the record as well. The structure list gets its
  // focus back only once the read has ended, so this runs again then. Out of the focus such a
  // list drops the told record, so it never reads one that is gone.
  // A filter control tells the outcome of the read it started the same way: the reader is on it,
  // not on the record list.
  const QString text = mStatus->text();
  for (QWidget* control : std::initializer_list<QWidget*>{mTables, mStructure, mSearch, mFilterColumn, mMatchCase}) {
    if (!control->hasFocus()) {
      AccessibleNotify::SetDescription(control, QString(), false);
    } else if (!text.isEmpty() && control->accessibleDescription() != text) {
      AccessibleNotify::SetDescription(control, text, true);
    }
  }
}

void wndSQLDatabase::RemoveAllRecordRows() { mRecords->RemoveAllRows(); }

void wndSQLDatabase::SetTitle(const QString& title) { setWindowTitle(SQLDatabaseTasks::DisplayName(title)); }

void wndSQLDatabase::EndWorkProgress() { wndPrompt::TrackWork(this, false, QString(), nullptr); }

void wndSQLDatabase::ClearTableDetails() {
  mWork.ClearTableState();
  mFirstPageGeneration.reset();
  mManualHasMore = false;
  mTableSpecification.clear();
  mRecordRowID.clear();
  TotalRecords = 0;
  mUnfilteredCount = 0;
  mColumnNames.clear();
  mAppliedParameters.clear();
  mAppliedSQL.clear();
  mAppliedFilter = RecordFilter();
  {
    const SQLDatabaseWork::Applying applying(mWork);
    mShownStructure.clear();
    mStructure->RemoveAllRows();
    mRecords->RemoveAllRows();
    mFilterColumn->RemoveAllRows();
    mFilterColumn->AddRowWithTagBRV(QStringLiteral("All columns"), -1);
    mFilterColumn->setCurrentIndex(0);
    mSearch->setText(QString());
    mMatchCase->SetValue(false);
    mRecordLabel->setText(QStringLiteral("Record"));
    mStructureLabel->setText(QStringLiteral("Structure"));
    AccessibleNames::NameAfterLabel(mRecords, mRecordLabel);
    AccessibleNames::NameAfterLabel(mStructure, mStructureLabel);
    SetFilterStatus(QString());
  }
}

void wndSQLDatabase::ApplyDatabaseOpen(const SQLDataWork::OpenResult& result) {
  using Applying = SQLDatabaseWork::Applying;
  std::optional<Applying> applying(std::in_place, mWork, Applying::Then::Clear);
  mWork.WithdrawDatabase();
  QString failure;
  int errorNumber = 0;
  bool failed = false;
  try {
    mEditableTables = result.editableTables;
    mDatabaseWriteable = result.writeable;
    const QStringList& tables = result.tables;
    mTables->RemoveAllRows();
    for (const QString& name : tables) mTables->AddRow({name});
    if (mTables->RowCount() > 0)
      mTables->SetSelectedRowIndex(std::max<qsizetype>(0, tables.indexOf(mWork.TableAfterEdit())));
    mWork.ForgetTableAfterEdit();
    mWork.AcceptOpenResult(result);
    // The list is filled: the page read its selection asks for may start.
    applying.reset();
    ReloadTable();
    UpdateDataActions();
  } catch (const std::exception& error) {
    failed = true;
    failure = MessageOf(error).isEmpty() ? QStringLiteral("The database could not be displayed.") : MessageOf(error);
    errorNumber = ErrorNumberOf(error);
  }
  if (failed) {
    mWork.RejectOpenResult();
    if (!applying) applying.emplace(mWork, Applying::Then::Clear);
    try {
      mTables->RemoveAllRows();
      ClearTableDetails();
    } catch (...) {
    }
  }
  applying.reset();
  if (failed) {
    mWork.StopPolling();
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database OPEN: Displaying the table list (error ") +
                             QString::number(errorNumber) + QStringLiteral("): ") + failure);
    UpdateDataActions();
    if (mWork.ShowsOpenErrors())
      ShowDataMessage(QStringLiteral("The database opened, but its contents could not be displayed.\n\n") + failure);
    return;
  }
  try {
    SetWindowFileBRV(mWork.SourceFile());
    if (!QuitPending()) AppShell::Remember(mWork.SourceFile(), DocumentGrant);
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database window proxy icon: ") + QString::number(ErrorNumberOf(error)) +
                             QLatin1Char(' ') + MessageOf(error));
  }
  try {
    mTables->AdjustColumnWidths(true, false);
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database table column width: ") + QString::number(ErrorNumberOf(error)) +
                             QLatin1Char(' ') + MessageOf(error));
  }
}

bool wndSQLDatabase::ReloadTable() {
  if (mWork.ApplyingUI() || mWork.UpdatingDataActions() || RecordFormOpen() || mWork.ModalDialogOpen() ||
      mWork.ExportDialogOpen() || mWork.OpeningDatabase() || mWork.ExportActive())
    return false;
  ClearTableDetails();
  const std::optional<ViewAfterEdit> kept = std::exchange(mViewAfterEdit, std::nullopt);
  if (!kept || mTables->SelectedRowIndex() < 0 || SelectedTableName() != kept->table) {
    mWork.QueueDataQuery(true, CurrentView());
    return mTables->SelectedRowIndex() >= 0;
  }
  // After a column edit the table comes back with its filter, at the record it showed (or the
  // last one there is now).
  {
    const SQLDatabaseWork::Applying applying(mWork);
    mSearch->setText(kept->filter.text);
    mMatchCase->SetValue(kept->filter.matchCase);
    if (!kept->filter.allColumns) {
      // Listed until the page lists the columns again and chooses it among them.
      mFilterColumn->AddRowWithTagBRV(kept->filter.column, -1);
      mFilterColumn->setCurrentIndex(1);
    }
  }
  mWork.SetRecordPosition(kept->position);
  mWork.QueueDataQuery(false, CurrentView());
  return true;
}

void wndSQLDatabase::ApplyTableResult(const SQLDataWork::Query& query, const SQLDataWork::QueryResult& result) {
  const std::optional<qint64> firstPage = std::exchange(mFirstPageGeneration, std::nullopt);
  mAllCountPending = result.allCountPending;
  if (result.pagePublished && mCountPending && firstPage == query.generation && mWork.DataReady()) {
    ApplyPageCount(result);
  } else {
    ApplyPage(query, result, result.rowID, result.specification, result.countPending, false);
  }
  if (result.countPending && mWork.DataReady()) mFirstPageGeneration = query.generation;
}

void wndSQLDatabase::ApplyPageCount(const SQLDataWork::QueryResult& result) {
  TotalRecords = result.count;
  mUnfilteredCount = result.allCount;
  mCountPending = result.countPending;
  if (result.specification) mTableSpecification = *result.specification;
  UpdateDataStatus();
  UpdateDataActions();
}

void wndSQLDatabase::ApplyTableResult(const SQLDataWork::Manual& manual, const SQLDataWork::ManualResult& result) {
  mFirstPageGeneration.reset();
  mAllCountPending = false;
  ApplyPage(manual, result, QString(), std::nullopt, false, result.hasMore);
}

void wndSQLDatabase::ApplyPage(const SQLDataWork::PageRead& read, const SQLDataWork::PageResult& page,
                               const QString& rowID, const std::optional<QString>& specification, bool countPending,
                               bool hasMore) {
  // Held through the clean-up of a failed fill too; let go before the actions are updated.
  std::optional<SQLDatabaseWork::Applying> applying(std::in_place, mWork);
  mWork.ForgetShownRecord();
  QString stage = QStringLiteral("Preparing the records");
  try {
    mColumnNames = page.names;
    mAppliedParameters = page.parameters;
    mAppliedSQL = page.sql;
    mAppliedFilter = read.filter;
    mWork.SetRecordPosition(page.offset);
    TotalRecords = page.count;
    mUnfilteredCount = page.allCount;
    mCountPending = countPending;

    stage = QStringLiteral("Displaying the table structure");
    // Built again only when the columns differ: another filter or record of the shown table leaves
    // the list, and the column chosen in it, as they are.
    if (page.structure != mShownStructure || mStructure->RowCount() != page.structure.size()) {
      mShownStructure.clear();
      mStructure->RemoveAllRows();
      mStructure->SetColumnCount(2);
      mStructure->SetColumnHeaderAt(0, QStringLiteral("Name"));
      mStructure->SetColumnHeaderAt(1, QStringLiteral("Type"));
      mStructure->SetColumnAlignmentAt(0, Qt::AlignRight);
      for (const SQLColumnFact& column : page.structure) {
        mStructure->AddRow({column.name, column.type});
        mStructure->SetRowTagAt(mStructure->LastAddedRowIndex(), QVariant::fromValue(column));
      }
      mShownStructure = page.structure;
      try {
        mStructure->AdjustColumnWidths(true, false);
      } catch (const std::exception& error) {
        CoreBasicUI::DebugLogBRV(QStringLiteral("Database structure column widths: ") + QString::number(ErrorNumberOf(error)) +
                                 QLatin1Char(' ') + MessageOf(error));
      }
    }

    stage = QStringLiteral("Displaying the filter columns");
    // Filled again only when the columns differ: a new filter of the shown table leaves the popup
    // as the user set it, and raises no change of it.
    bool listed = mFilterColumn->count() == mColumnNames.size() + 1;
    for (qsizetype i = 0; listed && i < mColumnNames.size(); ++i)
      listed = mFilterColumn->itemText(int(i) + 1) == mColumnNames.at(i);
    if (!listed) {
      mFilterColumn->RemoveAllRows();
      mFilterColumn->AddRowWithTagBRV(QStringLiteral("All columns"), -1);
      for (qsizetype i = 0; i < mColumnNames.size(); ++i) mFilterColumn->AddRowWithTagBRV(mColumnNames.at(i), int(i));
    }
    int selected = 0;
    for (qsizetype i = 0; i < mColumnNames.size(); ++i)
      if (!mAppliedFilter.allColumns && mColumnNames.at(i) == mAppliedFilter.column) selected = int(i) + 1;
    mFilterColumn->setCurrentIndex(selected);

    stage = QStringLiteral("Displaying the record");
    // The keys stay on the field they were on: a record move or a refresh tells the reader that
    // field's new value, not the first field. The same fields keep the row (a query may repeat a
    // name); other fields keep it by the field's name where it is among them.
    const QModelIndex wasCurrent = mRecords->currentIndex();
    QStringList wasFields;
    for (int row = 0; row < mRecords->RowCount(); ++row) wasFields << mRecords->CellTextAt(row, 0);
    const bool wasSelected = wasCurrent.isValid() && mRecords->RowSelectedAt(wasCurrent.row());
    mRecords->RemoveAllRows();
    mRecords->SetColumnCount(2);
    mRecords->SetColumnHeaderAt(0, QStringLiteral("Field Name"));
    mRecords->SetColumnHeaderAt(1, QStringLiteral("Value"));
    mRecords->SetColumnAlignmentAt(0, Qt::AlignRight);
    mRecords->SetColumnAlignmentAt(1, Qt::AlignLeft);
    const QList<SQLPageRow>& rows = page.rows;
    if (rows.size() > 1) throw RuntimeException(QStringLiteral("The database returned more than one record for this view."), 0);
    if (rows.size() == 1) {
      const SQLPageRow& record = rows.front();
      for (qsizetype j = 0; j < mColumnNames.size(); ++j) {
        const SQLCell cell = record.cells.value(j);
        mRecords->AddRow({mColumnNames.at(j), ShownValue(cell.display)});
        const int row = mRecords->LastAddedRowIndex();
        mRecords->SetCellTagAt(row, 0, mColumnNames.at(j));
        mRecords->SetCellTagAt(row, 1, cell.stored);
      }
      mWork.ShowRecord(record);
      if (wasCurrent.isValid() && mRecords->RowCount() > 0) {
        const qsizetype named =
            wasFields == mColumnNames ? -1 : mColumnNames.indexOf(wasFields.value(wasCurrent.row()));
        const int row = named >= 0 ? int(named) : std::min(wasCurrent.row(), mRecords->LastRowIndex());
        const QModelIndex current = mRecords->model()->index(row, std::min(wasCurrent.column(), mRecords->LastColumnIndex()));
        // Put back, not chosen: the focus told once the list is on again says where the keys are.
        const AccessibleQuiet quiet;
        mRecords->selectionModel()->setCurrentIndex(
            current, wasSelected ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
      }
    }
    mRecordRowID = rowID;
    mManualHasMore = hasMore;
    if (specification) mTableSpecification = *specification;
    const bool manual = mWork.ShowsManualQuery();
    mRecordLabel->setText(manual ? QStringLiteral("Query Record") : QStringLiteral("Record"));
    mStructureLabel->setText(manual ? QStringLiteral("Columns") : QStringLiteral("Structure"));
    AccessibleNames::NameAfterLabel(mRecords, mRecordLabel);
    AccessibleNames::NameAfterLabel(mStructure, mStructureLabel);
    mWork.MarkDataReady();
    UpdateDataStatus();
  } catch (const std::exception& error) {
    const QString message = MessageOf(error).isEmpty()
                                ? QStringLiteral("An unexpected error occurred while displaying this table.")
                                : MessageOf(error);
    mWork.DropShownData();
    mAppliedSQL.clear();
    mAppliedParameters.clear();
    try {
      mRecords->RemoveAllRows();
    } catch (...) {
    }
    applying.reset();
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database QUERY: ") + stage + QStringLiteral(" (error ") +
                             QString::number(ErrorNumberOf(error)) + QStringLiteral("): ") + message);
    ShowDataMessage(QStringLiteral("The records could not be displayed.\n\n") + message);
    UpdateDataActions();
    return;
  }
  applying.reset();
  UpdateDataActions();
}

void wndSQLDatabase::UpdateDataStatus() {
  if (!mWork.DataReady()) return;
  QString text;
  if (!mWork.ShownRecord()) {
    text = mAppliedFilter.text.isEmpty() ? QStringLiteral("No records") : QStringLiteral("No matches");
  } else {
    text = QStringLiteral("Record ") + QString::number(mWork.CurrentRecord() + 1);
    if (mWork.ShowsManualQuery()) {
      text += mManualHasMore ? QStringLiteral(" \u2022 more results") : QStringLiteral(" \u2022 end of results");
    } else {
      if (mCountPending) {
        // A first page shown while its records, or a filter's matches, are still counted; a
        // filter's says the table's count once it is known.
        if (!mAppliedFilter.text.isEmpty() && !mAllCountPending)
          text += QStringLiteral(" matching (") + QString::number(mUnfilteredCount) + QStringLiteral(" total)");
        text += QStringLiteral(" \u2022 counting\u2026");
      } else {
        text += QStringLiteral(" of ") + QString::number(TotalRecords);
        if (!mAppliedFilter.text.isEmpty())
          text += QStringLiteral(" matching (") + QString::number(mUnfilteredCount) + QStringLiteral(" total)");
      }
    }
  }
  SetFilterStatus(text);
}
