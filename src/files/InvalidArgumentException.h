#pragma once

#include "core/RuntimeException.h"

// A caller passed what an operation cannot take (a missing file item or callback).
class InvalidArgumentException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
