// Deferred actions, messages and the window's dialogs: the SELECT query and the table specification.
#include "sqlite/ui/wndSQLDatabase.h"


#include <exception>
#include <utility>

#include "controls/CheckboxBRV.h"
#include "controls/PopupMenuBRV.h"
#include "controls/TextFieldUndo.h"
#include "controls/table/DesktopTableBRV.h"
#include "prefs/CoreBasicUI.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLIdentifier.h"
#include "sqlite/SQLSelectCheck.h"
#include "sqlite/SQLValueText.h"
#include "sqlite/ui/wndSQLDatabaseInternal.h"
#include "sqlite/ui/wndSQLQuery.h"
#include "windows/MessageBoxes.h"

// ---- Deferred actions, messages and dialogs ------------------------------------------------

void wndSQLDatabase::QueueWindowAction(int delay, const QString& name, const QVariant& payload) {
  // Once this flag is set, new requests are dropped without notice, so callers need no check of
  // their own during shutdown.
  if (mWindowActionsClosed) return;
  CoreBasicUI::ScheduleWindowAction(&tmrDeferredActions, mDeferredActions, delay, name, payload);
}

// Handles at most one action per call, matched by the exact string passed to QueueWindowAction. A
// name with no branch here does nothing, so a new action needs both the queueing call and a
// branch.
void wndSQLDatabase::RunDeferredAction() {
  const std::optional<WindowAction> action = CoreBasicUI::TakeWindowAction(&tmrDeferredActions, mDeferredActions);
  if (!action) return;
  const QString& name = action->Name;
  if (Is(name, "ExportCurrentRecord")) {
    ExportCurrentRecord();
  } else if (Is(name, "PerformSQLToolbarAction")) {
    PerformSQLToolbarAction();
  } else if (Is(name, "EditSchema")) {
    // QVariant::value would hand back a default-constructed request for a payload of another type,
    // so the type is tested before any schema edit is run from it.
    if (action->Payload.canConvert<SchemaEditRequest>()) RunQueuedSchemaEdit(action->Payload.value<SchemaEditRequest>());
  } else if (Is(name, "BeginRecordForm")) {
    BeginRecordForm(action->Payload.toBool());
  } else if (Is(name, "FinishRecordForm")) {
    FinishRecordForm();
  } else if (Is(name, "RetryRecordForm")) {
    const auto retry = action->Payload.value<SQLDatabaseWindowInternal::RecordFormRetry>();
    RetryRecordForm(retry.request, retry.message);
  } else if (Is(name, "DeleteRecord")) {
    DeleteCurrentRecord();
  } else if (Is(name, "PresentDatabaseMessage")) {
    PresentHeldMessage();
  } else if (Is(name, "CloseAfterEdit")) {
    CloseAfterEdit();
  }
}

// Shows nothing by itself: the text joins mHeldMessages and a queued action presents it later.
// That lets code report a failure while its own dialog is still marked as open, as EditSchema does
// in its catch block.
void wndSQLDatabase::ShowDataMessage(const QString& text) {
  if (text.isEmpty() || mWork.IsClosingOrClosed()) return;
  mHeldMessages.append(text);
  QueueWindowAction(1, QStringLiteral("PresentDatabaseMessage"), QVariant());
}

// The messages wait in the order they were shown and each action presents the oldest: a retry
// that comes due just after a dialog closes must not let a later message overtake it.
void wndSQLDatabase::PresentHeldMessage() {
  // Actions and messages are not tied to each other, so an action may find the list already
  // emptied.
  if (mHeldMessages.isEmpty()) return;
  if (mWork.IsClosingOrClosed() || QuitPending()) {
    // Only the oldest message is discarded; a later one goes when its own action runs.
    mHeldMessages.removeFirst();
    return;
  }
  if (mWork.ModalDialogOpen() || mWork.ExportDialogOpen() || RecordFormOpen()) {
    // The message stays at the front of the list while another dialog or form is open, and a later
    // action tries again.
    QueueWindowAction(100, QStringLiteral("PresentDatabaseMessage"), QVariant());
    return;
  }
  PresentDatabaseMessage(mHeldMessages.takeFirst());
}

// Repeats the checks of PresentHeldMessage for a message handed over directly. Such a message is
// not in the list yet, so when it has to wait it joins at the end.
void wndSQLDatabase::PresentDatabaseMessage(const QString& message) {
  if (mWork.IsClosingOrClosed() || QuitPending()) return;
  if (mWork.ModalDialogOpen() || mWork.ExportDialogOpen() || RecordFormOpen()) {
    mHeldMessages.append(message);
    QueueWindowAction(100, QStringLiteral("PresentDatabaseMessage"), QVariant());
    return;
  }
  try {
    // The window is marked as having a dialog before the box appears, so a message action that
    // runs meanwhile waits.
    BeginDatabaseDialog();
    if (MessageShower) {
      MessageShower(message);
    } else {
      CoreBasicUI::MsgBoxBRV(message, false, true, true, this);
    }
  } catch (const std::exception& error) {
    // If the box itself fails, the text goes to the log together with the reason. Holding it again
    // would only repeat the failure.
    CoreBasicUI::DebugLogBRV(QStringLiteral("Database message: ") + MessageOf(error) + QLatin1Char('\n') + message);
  }
  EndDatabaseDialog();
}

// ConfirmAnswer, when set, replaces the box and sees only the message, not the explanation or
// captions.
bool wndSQLDatabase::ConfirmDatabaseAction(const QString& message, const QString& explanation, const QString& okCaption,
                                           const QString& cancelCaption) {
  if (ConfirmAnswer) return ConfirmAnswer(message);
  // Only the result 1 counts as consent; any other result is a refusal.
  return CoreBasicUI::MsgDialogBRV(2, message, explanation, true, okCaption, true, cancelCaption, false, QString()) == 1;
}

void wndSQLDatabase::BeginDatabaseDialog() {
  mWork.BeginModalDialog();
  UpdateDataActions();
}

void wndSQLDatabase::EndDatabaseDialog() {
  mWork.EndModalDialog();
  UpdateDataActions();
  // A close requested during the dialog is queued, not run here, because the callers still have
  // code to finish on this window after this returns.
  if (mWork.CloseWhenStopped() && !mWork.IsBusy()) QueueWindowAction(1, QStringLiteral("CloseAfterEdit"), QVariant());
}

// ---- SELECT and specification -------------------------------------------------------------

std::optional<std::pair<QString, QString>> wndSQLDatabase::PresentSQLDialog(const QString& title, const QString& text,
                                                                          bool readOnly, bool canBrowse) {
  // Remembered before the dialog opens, so that an answer given for data that has since been
  // replaced can be recognised and dropped.
  const qint64 generation = mWork.DataGeneration();
  BeginDatabaseDialog();
  std::optional<std::pair<QString, QString>> result;
  QString failure;
  try {
    result = wndSQLQuery::Present(this, title, text, readOnly, canBrowse);
  } catch (const std::exception& error) {
    // The failure is only noted here and reported after EndDatabaseDialog, so the dialog state is
    // closed on this path too.
    failure = MessageOf(error);
  }
  EndDatabaseDialog();
  if (!DialogOutcomeUsable(failure, generation)) return std::nullopt;
  return result;
}

// Judges in a fixed order: a pending close wins over a failure message, and a failure wins over
// the generation check. A result that is merely out of date is dropped without a message.
bool wndSQLDatabase::DialogOutcomeUsable(const QString& failure, qint64 generation) {
  // A close asked for while the dialog was open happens now; its result is dropped.
  if (mWork.CloseWhenStopped()) {
    if (!mWork.IsBusy()) CloseBRV();
    return false;
  }
  if (!failure.isEmpty()) {
    ShowDataMessage(QStringLiteral("The dialog could not open.\n\n") + failure);
    return false;
  }
  return mWork.DataGeneration() == generation;
}

void wndSQLDatabase::ShowSQLQuery() {
  if (mWork.IsBusy() || !mWork.DatabaseReady() || mWork.CloseWhenStopped()) return;
  QString text = mLastManualQuery;
  if (text.isEmpty()) {
    text = mTables->SelectedRowIndex() >= 0
               ? QStringLiteral("SELECT * FROM ") + SQLDatabaseTasks::QuoteIdentifier(SelectedTableName())
               : QStringLiteral("SELECT name, type FROM sqlite_master ORDER BY name");
  }
  // Going back to browsing makes sense only when a manual query is on screen and a table is
  // selected to reload.
  const bool canBrowse = mWork.ShowsManualQuery() && mTables->SelectedRowIndex() >= 0;
  const auto result = PresentSQLDialog(QStringLiteral("Read-Only SELECT Query"), text, false, canBrowse);
  if (!result) return;
  if (Is(result->first, "browse")) {
    ReloadTable();
  } else if (Is(result->first, "run")) {
    // Stored before the check, so a rejected query is offered again for correction the next time
    // the dialog opens.
    mLastManualQuery = result->second;
    QString checked;
    try {
      // The check throws on text it refuses. It runs before UseManualQuery, so a refused query
      // leaves the current view as it was.
      checked = SQLDatabaseTasks::CheckedSelectSQL(mLastManualQuery);
    } catch (const std::exception& error) {
      ShowDataMessage(MessageOf(error));
      return;
    }
    mWork.UseManualQuery(checked);
    {
      // The guard covers just the reset of the search controls; the braces end it before the new
      // query is queued.
      const SQLDatabaseWork::Applying applying(mWork, SQLDatabaseWork::Applying::Then::Clear);
      mSearch->setText(QString());
      mMatchCase->SetValue(false);
      mFilterColumn->setCurrentIndex(0);
    }
    mWork.SetRecordPosition(0);
    mWork.QueueDataQuery(true, CurrentView());
  }
}

void wndSQLDatabase::ShowTableSpecification() {
  // A selected row is required as well as a specification, because the table name goes into the
  // title and on to the export.
  if (mWork.IsBusy() || !mWork.DataReady() || mTableSpecification.isEmpty() || mTables->SelectedRowIndex() < 0) return;
  const QString table = SelectedTableName();
  const auto result = PresentSQLDialog(SQLDatabaseTasks::DisplayName(table) + QStringLiteral(" \u2014 Specification"),
                                       mTableSpecification, true, false);
  if (!result) return;
  if (Is(result->first, "export")) BeginSpecificationExport(result->second, table);
}
