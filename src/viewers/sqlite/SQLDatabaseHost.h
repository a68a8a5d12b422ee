#pragma once

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

#include "core/Dictionary.h"
#include "sqlite/SQLDataWork.h"

class SQLDataRequest;

// What the database window's work side reaches of the window: its controls, the appliers of
// results, messages and deferred actions. Implemented by the window; tests use a fake.
class SQLDatabaseHost {
 public:
  virtual ~SQLDatabaseHost() = default;

  virtual void RemoveAllTableRows() = 0;
  // The status line: its text and its tooltip take the same text.
  virtual void SetFilterStatus(const QString& text) = 0;
  virtual void RemoveAllRecordRows() = 0;
  virtual void SetTitle(const QString& title) = 0;

  // Empties the details of the shown table (the table list stays).
  virtual void ClearTableDetails() = 0;
  virtual void ApplyDatabaseOpen(const SQLDataWork::OpenResult& result) = 0;
  // A page read's result, or a QUERY's first page while its matches are counted.
  virtual void ApplyTableResult(const SQLDataWork::Query& query, const SQLDataWork::QueryResult& result) = 0;
  virtual void ApplyTableResult(const SQLDataWork::Manual& manual, const SQLDataWork::ManualResult& result) = 0;

  // The editing and export side; until it exists nothing reaches these.
  virtual void FinishDatabaseMutation(const SQLDataWork::Mutate& /*edit*/, const SQLDataWork::MutateResult* /*result*/) {}
  virtual void CompleteCSVPreflight(const SQLDataWork::ExportPrepare& /*prepare*/,
                                    const std::shared_ptr<SQLDataRequest>& /*request*/,
                                    const SQLDataWork::ExportPrepareResult* /*result*/) {}
  virtual void FinishExport(bool /*saved*/, const QString& /*message*/, bool /*report*/) {}
  virtual bool RecordFormOpen() const { return false; }
  virtual void CloseRecordForm() {}

  // A message shown later as a sheet; nothing for an empty text or a closing window.
  virtual void ShowDataMessage(const QString& text) = 0;
  virtual void UpdateDataActions() = 0;
  // Keeps the work-progress sheet in step with the worker; active false ends it.
  virtual void UpdateSQLProgress() = 0;
  virtual void EndWorkProgress() = 0;
  virtual void QueueWindowAction(int delay, const QString& name, const QVariant& payload) = 0;
};
