#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <variant>

#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

// What a step of the database window's work comes to, as values the window applies: a worker's
// result, a message, a status, a control to empty, a deferred action. The work hands them on in
// order once the step that made them has ended, so the window shows what it would have shown had
// it been asked directly; a test reads the same values without a window.
namespace SQLDatabaseOutcome {

// The window's title names the file.
struct Titled {
  QString name;
};
// The status line shows this, as text and tooltip; empty clears it.
struct Status {
  QString text;
};
// The table list empties; the shown table's details empty (the list stays); the record page empties.
struct TablesCleared {};
struct DetailsCleared {};
struct RecordCleared {};
// An OPEN's table list, to be shown.
struct Opened {
  SQLDataWork::OpenResult result;
};
// A QUERY's page (its first page while its matches are counted), or a typed SELECT's.
struct TablePage {
  SQLDataWork::Query query;
  SQLDataWork::QueryResult result;
};
struct ManualPage {
  SQLDataWork::Manual manual;
  SQLDataWork::ManualResult result;
};
// An edit's end; no result when the worker published none.
struct Mutated {
  SQLDataWork::Mutate edit;
  std::optional<SQLDataWork::MutateResult> result;
};
// A CSV export's preflight, with the request whose written count the export goes on from.
struct Preflighted {
  SQLDataWork::ExportPrepare prepare;
  std::shared_ptr<SQLDataRequest> request;
  std::optional<SQLDataWork::ExportPrepareResult> result;
};
// An export's end: whether it saved, what to say, and whether to say it.
struct ExportEnded {
  bool saved = false;
  QString message;
  bool report = true;
};
// A message shown later as a sheet; nothing for an empty text or a closing window.
struct Message {
  QString text;
};
// An action the window runs later, by name.
struct WindowAction {
  int delay = 1;
  QString name;
  QVariant payload;
};
// The controls follow the work's state; the progress sheet keeps step with the worker, or ends.
struct ActionsChanged {};
struct Progressed {};
struct ProgressEnded {};
// A stop closes the record form.
struct RecordFormClosed {};

using Outcome = std::variant<Titled, Status, TablesCleared, DetailsCleared, RecordCleared, Opened, TablePage, ManualPage,
                             Mutated, Preflighted, ExportEnded, Message, WindowAction, ActionsChanged, Progressed,
                             ProgressEnded, RecordFormClosed>;

}  // namespace SQLDatabaseOutcome
