#pragma once

// The keys coming back from a menu or a box that closed are told a moment later, once it is clear
// where they stay: not when the chosen item, or what asked, opened a window (About, a box, a sheet,
// the refusal of an answer), which takes them at once, so that a reader hears no control that no
// longer holds them (AccessibleNotify's focus return). A key pressed meanwhile ends the wait.
namespace MenuFocusReturn {

// Installs the application-wide watch; once per process.
void Install();

// How long a return waits for a window to open before it is told: after a menu, and after a box,
// whose asker may first check the answer and build the next box.
inline constexpr int kSettleMs = 40;
inline constexpr int kBoxSettleMs = 150;

}  // namespace MenuFocusReturn
