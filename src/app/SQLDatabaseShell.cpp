/*
 * Registers OpenDatabaseFile as the opener for the SQLite kind, moving the file reference on and
 * returning its result.
 */
#include "app/SQLDatabaseShell.h"

#include "app/DocumentWindows.h"
#include "sqlite/ui/wndSQLDatabase.h"

namespace SQLDatabaseShell {

void Install() {
  DocumentWindows::SetOpener(DocumentKind::SQLite, [](const QString& file, bool report, FileReference reference) {
    return CommandOpenSQLDatabase::OpenDatabaseFile(file, report, std::move(reference));
  });
}

}  // namespace SQLDatabaseShell
