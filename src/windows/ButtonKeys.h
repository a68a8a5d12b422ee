#pragma once

// Return and Enter press the focused push or tool button in every window, as Space does; Qt
// presses by Return only the buttons of a dialog.
namespace ButtonKeys {

// Installs the application-wide handler; once per process, later calls do nothing.
void Install();

}  // namespace ButtonKeys
