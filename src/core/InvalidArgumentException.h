#pragma once

#include "core/RuntimeException.h"

// A caller passed what an operation cannot take: a missing item or callback, a refused text,
// source bytes that do not decode.
class InvalidArgumentException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
