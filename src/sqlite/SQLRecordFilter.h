#pragma once

#include <QString>

// The record view's filter as the window's controls set it: handed on with each read, applied
// by the worker, and kept by the window as the one its shown page answers.
struct RecordFilter {
  QString text;
  // Every column, or the one named.
  bool allColumns = true;
  QString column;
  bool matchCase = false;
  bool operator==(const RecordFilter&) const = default;
};
