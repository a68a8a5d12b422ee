#pragma once

// Wires the JSON window into the application shell: the opener and the new-document command
// of the JSON kind. The application calls it once at start-up, before the first file is opened.
namespace JSONViewerShell {

void Install();

}  // namespace JSONViewerShell
