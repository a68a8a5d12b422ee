/*
 * Inherits RuntimeException's constructors, so it is built the same way but caught separately.
 */
#pragma once

#include "core/RuntimeException.h"

class UnsupportedOperationException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
