#pragma once

#include <QString>

#include <functional>
#include <utility>

// One entry from Qt's event loop into a tree document window (a table or control event): an
// exception ends there, is logged under the window's and the entry's names and never crosses
// the loop.
namespace ViewerEventEntry {

// Inside a catch: the message of the exception being handled, logged and given to shown.
QString Failed(const QString& window, const char* where, const std::function<void(const QString&)>& shown);

// A void event; the message also goes to shown when one is given.
template <typename F>
void Run(const QString& window, const char* where, F&& step, const std::function<void(const QString&)>& shown = {}) {
  try {
    std::forward<F>(step)();
  } catch (...) {
    Failed(window, where, shown);
  }
}

// An event that answers whether it handled the input; false when it failed.
template <typename F>
bool Answer(const QString& window, const char* where, F&& step) {
  try {
    return std::forward<F>(step)();
  } catch (...) {
    Failed(window, where, {});
    return false;
  }
}

}  // namespace ViewerEventEntry
