/*
 * Keeps one process-wide flag, off until set, in an atomic that threads may share.
 */
#include "windows/DebugMode.h"

#include <atomic>

namespace {
std::atomic<bool> gDebugging{false};
}

namespace WindowsDebugMode {

bool DebuggingEnabledBRV() { return gDebugging.load(); }
void SetDebuggingEnabled(bool on) { gDebugging.store(on); }

}  // namespace WindowsDebugMode
