#pragma once

#include <memory>

class TextRecovery;

// Wires text recovery into the application shell: a new service becomes the editors' service,
// the quit's background service and the "WindowRecoverText" command. The application calls it
// once at start-up and keeps the service for the process.
namespace TextRecoveryShell {

std::shared_ptr<TextRecovery> Install();

}  // namespace TextRecoveryShell
