#pragma once

#include "core/RuntimeException.h"

// A failure reported by SQLite (error number = its result code), a stopped operation (9), or a
// refusal of this layer (0).
class DatabaseException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
