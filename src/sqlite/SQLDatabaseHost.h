#pragma once

#include "sqlite/SQLDatabaseOutcome.h"

// The window as the database work sees it: one applier of outcomes, and the one state of the
// window's own the work asks for, since a record form goes with its sheet. Implemented by the
// window; tests use a fake.
class SQLDatabaseHost {
 public:
  virtual ~SQLDatabaseHost() = default;

  // Applies an outcome of a step that has ended; the work is in no step meanwhile, so an applier
  // may start one, whose outcomes come once this apply has returned.
  virtual void Apply(const SQLDatabaseOutcome::Outcome& outcome) = 0;
  virtual bool RecordFormOpen() const { return false; }
};
