#pragma once

// Installs the web services into the shell before the application object exists: the update
// command, the start-up hooks (checkers, the automatic checks, usage report, the maker's
// applications menu).
namespace WebServicesShell {

void Install();

}  // namespace WebServicesShell
