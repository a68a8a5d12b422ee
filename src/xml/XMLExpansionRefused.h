#pragma once

#include "core/RuntimeException.h"

// A copy of an element's content whose entity references expand past the bound of
// XMLSourceTask::ExpansionLimit: refused, and its user told why.
class XMLExpansionRefused : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
