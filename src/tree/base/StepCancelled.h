#pragma once

#include <QString>

#include "core/RuntimeException.h"

// Raised by a step that its task's cancel flag ended before it had anything to write; the worker
// body records no error for it.
class StepCancelled : public RuntimeException {
 public:
  StepCancelled() : RuntimeException(QString()) {}
};
