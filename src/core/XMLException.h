#pragma once

#include "core/RuntimeException.h"

// A failure of the XML document model: a query it cannot read, a name XML cannot hold.
class XMLException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
