#pragma once

// Opening the Debug Log window and feeding it new lines.
namespace CoreBasicUI {

// Brings an open Debug Log window to the front, or creates one filled from the log and shows it.
void DebugLogShow();

// Hands the lines of each feed tick to the open Debug Log window; idempotent.
void InstallDebugLogFeed();

}  // namespace CoreBasicUI
