/*
 * Adds a distinct type to catch, while RuntimeException handlers still match it.
 */
#pragma once

#include "core/RuntimeException.h"

class UnsupportedFormatException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
};
