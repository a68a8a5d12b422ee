#pragma once

#include "core/RuntimeException.h"

// Raised by the recursive value conversions past their nesting limit. It is never swallowed
// with the failures of single elements.
class NestingTooDeepException : public RuntimeException {
 public:
  explicit NestingTooDeepException(int limit);
};
