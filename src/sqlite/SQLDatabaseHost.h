#pragma once

#include "sqlite/SQLDatabaseOutcome.h"

// The window as the database work sees it: one applier of outcomes, and the one state of the
// window's own the work asks for, since a record form goes with its sheet. Implemented by the
// window; tests use a fake.
class SQLDatabaseHost {
 public:
  virtual ~SQLDatabaseHost() = default;

  // Applies an outcome at once; the work goes on after it, so an applier may call back into it.
  virtual void Apply(const SQLDatabaseOutcome::Outcome& outcome) = 0;
  virtual bool RecordFormOpen() const { return false; }
};
