#pragma once

namespace AppEntry {

// Runs the application: builds the application object, routes SIGTERM and SIGINT to the
// normal quit path and enters the event loop. Returns the process exit code.
int Run(int argc, char** argv);

}  // namespace AppEntry
