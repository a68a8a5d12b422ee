#pragma once

#include "core/RuntimeException.h"

// An index outside the range of what it indexes (a column, a row, an item).
class OutOfBoundsException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
