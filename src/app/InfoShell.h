#pragma once

// Installs the About, Release Notes and account commands and the rate prompt into the shell
// before the application object exists.
namespace InfoShell {

void Install();

}  // namespace InfoShell
