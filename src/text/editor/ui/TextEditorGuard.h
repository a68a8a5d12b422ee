#pragma once

#include <exception>

#include "windows/WindowBRV.h"

// Runs an event step of the editor or its sheets; an exception goes to the application's
// handler and never into Qt's event loop.
template <typename F>
void RunGuarded(F&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    WindowBRV::ReportUnhandledException(error);
  }
}
