/*
 * A RuntimeException type of its own, so handlers can catch input/output failures separately.
 */
#pragma once

#include "core/RuntimeException.h"

class IOException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
