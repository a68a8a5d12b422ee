#pragma once

// Installs the Settings command into the shell before the application object exists.
namespace SettingsShell {

void Install();

}  // namespace SettingsShell
