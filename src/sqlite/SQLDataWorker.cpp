/*
 * Runs one request's operation and turns whatever comes of it into a single result. RunDataWorker
 * visits the request's work, OperationRunner picks the body for that alternative, and RunTyped
 * calls it with a fresh typed result, catches what it throws and settles the error, cancelled and
 * diagnostic fields. Operations named by a string take a parallel path through RunPayload, which
 * looks the body up and fills a Dictionary. The named bodies and the replaceable query body are
 * process-wide state, each under its own mutex, and are copied out before they run so that neither
 * lock is held during database work.
 */
#include "sqlite/SQLDataWorker.h"

#include <QHash>
#include <QMutex>

#include "core/InvalidArgumentException.h"
#include "core/RuntimeException.h"
#include "sqlite/SQLCSVExport.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseCSVExport.h"
#include "sqlite/SQLDatabaseMutation.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLManualQuery.h"
#include "sqlite/SQLTableQuery.h"

namespace SQLDatabaseTasks {

namespace {

// Bodies are keyed by upper-case name, so "open" and "OPEN" mean the same entry. The lock must be
// held for each access to the hash.
struct OperationTable {
  QMutex lock;
  QHash<QString, DataOperation> operations;
};

// A function-local static is built on the first call, even when threads race to it, so callers do
// not depend on the order in which source files are initialized.
OperationTable& Operations() {
  static OperationTable table;
  return table;
}

// Returns a copy, so replacing or removing the entry later does not disturb a body already
// running. An unknown name gives a default-constructed operation, which RunPayload tests for.
DataOperation OperationFor(const QString& name) {
  QMutexLocker guard(&Operations().lock);
  return Operations().operations.value(name.toUpper());
}

struct QueryBodySlot {
  QMutex lock;
  TableQueryBody body;
};

QueryBodySlot& QueryBody() {
  static QueryBodySlot slot;
  return slot;
}

}  // namespace

void SetTableQueryBody(TableQueryBody body) {
  QMutexLocker guard(&QueryBody().lock);
  QueryBody().body = std::move(body);
}

void SetDataOperation(const QString& name, DataOperation operation) {
  QMutexLocker guard(&Operations().lock);
  if (operation) {
    Operations().operations.insert(name.toUpper(), std::move(operation));
  } else {
    Operations().operations.remove(name.toUpper());
  }
}

// RunPayload reads "saved", "phase" and "errorNumber" back from this dictionary, so the starting
// values let it finish a result even when the body set none of them.
Dictionary NewDataResult() {
  return Dictionary{{QStringLiteral("error"), QString()},
                    {QStringLiteral("cancelled"), false},
                    {QStringLiteral("saved"), false},
                    {QStringLiteral("phase"), QStringLiteral("Starting the operation")},
                    {QStringLiteral("errorNumber"), qint64(0)}};
}

namespace {

// Runs a typed operation's body and turns every outcome into its result: a failure is recorded
// unless the request was stopped, a stop counts unless the write was published.
template <typename Result, typename Body>
Result RunTyped(const std::shared_ptr<SQLDataRequest>& request, const char* operation, Body body) {
  Result result;
  // Once the request is stopped, an exception is taken as a consequence of the stop and its
  // message is dropped.
  auto record = [&](const QString& message, qint64 number) {
    if (request->IsCancelled()) return;
    result.error = message.isEmpty() ? QStringLiteral("The database operation could not finish.") : message;
    result.errorNumber = number;
  };
  try {
    if (!request->IsCancelled()) body(result);
  } catch (const RuntimeException& e) {
    record(e.Message(), e.ErrorNumber());
  } catch (const std::exception& e) {
    record(QString::fromUtf8(e.what()), 0);
  } catch (...) {
    record(QString(), 0);
  }
  // A stop that arrives after the write was published cannot undo it: with IsCancelled true and
  // saved true, cancelled stays false and the result reports the write.
  result.cancelled = request->IsCancelled() && !result.saved;
  if (!result.error.isEmpty() && !result.cancelled) {
    // A MUTATE failing with number 19 while it applies its edit gives "Database MUTATE: Applying
    // the database edit (error 19)", then the message on the next line. The phase is the last one
    // the body set.
    result.diagnostic = QStringLiteral("Database ") + QLatin1String(operation) + QStringLiteral(": ") + result.phase +
                        QStringLiteral(" (error ") + QString::number(result.errorNumber) + QStringLiteral(")\n") +
                        result.error;
  }
  return result;
}

Dictionary RunPayload(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request) {
  Dictionary result = NewDataResult();
  const QString operation = payload.Value(QStringLiteral("operation"), QStringLiteral("UNKNOWN")).toString();

  auto record = [&](const QString& message, qint64 number) {
    if (request->IsCancelled()) return;
    result.SetValue(QStringLiteral("error"),
                    message.isEmpty() ? QStringLiteral("The database operation could not finish.") : message);
    result.SetValue(QStringLiteral("errorNumber"), number);
  };
  try {
    if (!request->IsCancelled()) {
      const DataOperation body = OperationFor(operation);
      if (!body) throw InvalidArgumentException(QStringLiteral("The database operation is not supported."), 0);
      body(payload, request, result);
    }
  } catch (const RuntimeException& e) {
    record(e.Message(), e.ErrorNumber());
  } catch (const std::exception& e) {
    record(QString::fromUtf8(e.what()), 0);
  } catch (...) {
    record(QString(), 0);
  }

  // The body reports through the dictionary, so the flag is read back only after it has ended; the
  // rule is the one RunTyped applies to its fields.
  const bool saved = result.Value(QStringLiteral("saved")).toBool();
  const bool cancelled = request->IsCancelled() && !saved;
  result.SetValue(QStringLiteral("cancelled"), cancelled);
  const QString error = result.Value(QStringLiteral("error")).toString();
  if (!error.isEmpty() && !cancelled) {
    result.SetValue(QStringLiteral("diagnostic"),
                    QStringLiteral("Database ") + operation + QStringLiteral(": ") +
                        result.Value(QStringLiteral("phase")).toString() + QStringLiteral(" (error ") +
                        QString::number(result.Value(QStringLiteral("errorNumber")).toLongLong()) +
                        QStringLiteral(")\n") + error);
  }
  return result;
}

// One step per operation; an operation without one does not compile.
struct OperationRunner {
  // A reference is enough because the runner lives only for the std::visit call in RunDataWorker,
  // whose caller holds the pointer.
  const std::shared_ptr<SQLDataRequest>& request;

  SQLDataWork::Reply operator()(const SQLDataWork::Open& open) const {
    return RunTyped<SQLDataWork::OpenResult>(
        request, "OPEN", [&](SQLDataWork::OpenResult& result) { RunDatabaseOpen(open, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::ExportPrepare& prepare) const {
    return RunTyped<SQLDataWork::ExportPrepareResult>(
        request, "EXPORT_PREPARE", [&](SQLDataWork::ExportPrepareResult& result) { RunCSVPreflight(prepare, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Export& work) const {
    return RunTyped<SQLDataWork::ExportResult>(
        request, "EXPORT", [&](SQLDataWork::ExportResult& result) { RunCSVExport(work, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::ExportDatabase& work) const {
    return RunTyped<SQLDataWork::ExportDatabaseResult>(
        request, "EXPORT_DATABASE", [&](SQLDataWork::ExportDatabaseResult& result) { RunDatabaseCSVExport(work, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Mutate& edit) const {
    return RunTyped<SQLDataWork::MutateResult>(
        request, "MUTATE", [&](SQLDataWork::MutateResult& result) { RunDatabaseMutation(edit, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Query& query) const {
    // The body is copied under the lock and run after its release, so SetTableQueryBody can be
    // called while a long read is in progress and affects only later reads.
    TableQueryBody body;
    {
      QMutexLocker guard(&QueryBody().lock);
      body = QueryBody().body;
    }
    if (!body) body = RunTableQuery;
    return RunTyped<SQLDataWork::QueryResult>(
        request, "QUERY", [&](SQLDataWork::QueryResult& result) { body(query, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Manual& manual) const {
    return RunTyped<SQLDataWork::ManualResult>(
        request, "MANUAL", [&](SQLDataWork::ManualResult& result) { RunManualQuery(manual, request, result); });
  }
  SQLDataWork::Reply operator()(const SQLDataWork::Payload& payload) const { return RunPayload(payload, request); }
};

}  // namespace

void RunDataWorker(const std::shared_ptr<SQLDataRequest>& request) {
  request->MarkStarted();
  request->SetResult(std::visit(OperationRunner{request}, request->Work));
}

}  // namespace SQLDatabaseTasks
