#pragma once

#include "core/RuntimeException.h"

// An argument that cannot be used as given, such as source bytes that do not decode.
class InvalidArgumentException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
