#pragma once

#include "core/RuntimeException.h"

// Refused arguments and texts.
class InvalidArgumentException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
