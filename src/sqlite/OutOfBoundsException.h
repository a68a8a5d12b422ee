#pragma once

#include "core/RuntimeException.h"

// A column index that is not valid for the current row.
class OutOfBoundsException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
