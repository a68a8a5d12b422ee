#pragma once

#include "windows/AccessibleNotify.h"

// Nothing is told while one lives: for a focus the program takes from a control and gives back
// without the user moving it, which the framework would tell twice. The caller tells where the
// focus ends, if that is news to a reader.
class AccessibleQuiet {
 public:
  AccessibleQuiet() { AccessibleNotify::BeginQuiet(); }
  ~AccessibleQuiet() { AccessibleNotify::EndQuiet(); }
  AccessibleQuiet(const AccessibleQuiet&) = delete;
  AccessibleQuiet& operator=(const AccessibleQuiet&) = delete;
};
