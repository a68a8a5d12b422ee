/*
 * A separate RuntimeException type that lets handlers single out nil objects.
 */
#pragma once

#include "core/RuntimeException.h"

class NilObjectException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
