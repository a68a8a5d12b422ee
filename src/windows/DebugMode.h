#pragma once

// The debug-mode flag that start-up caches from "ShowDebugMenu". Core utilities will own the
// cached flag; until then start-up sets it here.
namespace WindowsDebugMode {

bool DebuggingEnabledBRV();
void SetDebuggingEnabled(bool on);

}  // namespace WindowsDebugMode
