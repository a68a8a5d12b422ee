#pragma once

// Wires the database window into the application shell: the opener of the SQLite kind. The
// application calls it once at start-up, before the first file is opened.
namespace SQLDatabaseShell {

void Install();

}  // namespace SQLDatabaseShell
