#pragma once

// Installs the crash reporter into the application shell: start-up preparation, the
// last-chance handler of unhandled exceptions and the clean-shutdown mark.
namespace BugReporterShell {

void Install();

}  // namespace BugReporterShell
