#pragma once

#include <QList>
#include <QString>

#include "files/ui/FolderDialogOptionsBRV.h"

// A new, empty SQLite database written through the staged save: it never stands half-written
// at the destination and never replaces a file there.
namespace NewSQLiteDatabase {

// Creates the database at destination; false with the message for the user.
bool Create(const QString& destination, QString& message);

// The save dialog ("New SQLite Database", "Untitled.sqlite"). It does not offer to replace an
// existing file, since the publish would refuse it: such a name gets a message and the
// dialog again. Empty when cancelled.
QString AskLocation(const QList<DialogFileType>& types);

}  // namespace NewSQLiteDatabase
