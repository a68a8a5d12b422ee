#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "core/Dictionary.h"

// The database window's worker messages: one struct per operation, each holding what the
// operation reads, and its own result type.
namespace SQLDataWork {

// What every result carries: the failure, if any, the step it happened in, and whether a write
// was published.
struct Outcome {
  QString error;
  bool cancelled = false;
  bool saved = false;
  QString phase = QStringLiteral("Starting the operation");
  qint64 errorNumber = 0;
  QString diagnostic;
  bool operator==(const Outcome&) const = default;
};

// The OPEN result: schema version, tables and views, which of them are editable tables (the
// value says STRICT), whether the user may write the file, and its identity.
struct OpenResult : Outcome {
  qint64 schemaVersion = 0;
  QStringList tables;
  Dictionary editableTables;
  bool writeable = false;
  QString sourceIdentity;
  bool operator==(const OpenResult&) const = default;
};

// OPEN: the database file, and the identity it must still have when the list is read again.
struct Open {
  QString path;
  std::optional<QString> sourceIdentity;
  qint64 generation = 0;  // the window's; the worker never reads it
  using Result = OpenResult;
};

// Operations that still travel as a payload dictionary, named by its "operation".
using Payload = Dictionary;

using Operation = std::variant<Open, Payload>;
// The answer to an Operation: the alternative of the same place.
using Reply = std::variant<OpenResult, Payload>;

}  // namespace SQLDataWork
