/*
 * Creates an empty SQLite database by letting the engine write to a staging file, which RunSave
 * then publishes at the destination. AskLocation picks a free name, and Create checks it again
 * because a file may appear between the two calls. Failure texts gather in one message, and an
 * empty message means success.
 */
#include "app/NewSQLiteDatabase.h"

#include <QFileInfo>

#include <sqlite3.h>

#include "files/SaveProcedure.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "windows/MessageBoxes.h"

namespace {

const QString kExists = QStringLiteral("A file already exists there. Choose another name for the new database.");

// Writes an empty database (one 4,096-byte page, user version 0) at file, closed again.
bool WriteEmptyDatabase(const QString& file, QString& message) {
  sqlite3* db = nullptr;
  const QByteArray path = file.toUtf8();
  int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  if (rc == SQLITE_OK) {
    char* error = nullptr;
    // Opening alone writes no content; this write gives the file its first page.
    rc = sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
      message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    }
    sqlite3_free(error);
  } else {
    // The handle is null when SQLite could not allocate it, so the text then comes from the result
    // code.
    message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  }
  // A handle can exist even after a failed open, so it is closed on both paths; closing null does
  // nothing. An earlier message is kept because it names the first cause.
  if (sqlite3_close(db) != SQLITE_OK && message.isEmpty()) message = QString::fromUtf8(sqlite3_errmsg(db));
  if (rc != SQLITE_OK && message.isEmpty()) message = QStringLiteral("The SQLite database could not be created.");
  return rc == SQLITE_OK && message.isEmpty();
}

}  // namespace

namespace NewSQLiteDatabase {

bool Create(const QString& destination, QString& message) {
  message.clear();
  // exists() follows links and is false for a dangling one, so the link itself is tested too.
  if (QFileInfo(destination).exists() || QFileInfo(destination).isSymLink()) {
    message = kExists;
    return false;
  }
  Files::SaveWords words;
  words.NotStaged = [](Files::StagedWriter::Failure, int) {
    return QStringLiteral("The temporary database could not be created.");
  };
  // The identity is proved of the finished, closed file: the pragma's write and the removal of
  // the journal come before it.
  words.ChangedBeforeCheck = QStringLiteral("The temporary database could not be verified.");
  words.ChangedBeforePublish = words.ChangedBeforeCheck;
  Files::SavePlan plan;
  plan.Destination = destination;
  plan.Made = Files::StagingMade::ByName;
  // Capturing message by reference lets the engine's own text reach the checks after RunSave.
  plan.Produce = [&message](Files::StagedWriter& writer) { return WriteEmptyDatabase(writer.StagingFile(), message); };
  // The publish flushes the file the engine wrote and closed.
  plan.Flush = Files::SaveFlush::AtPublish;
  const Files::SaveOutcome outcome = Files::RunSave(plan, words);
  if (outcome.Raised != Files::SaveOutcome::Raise::None) {
    // A raised outcome replaces whatever the producer reported.
    message = outcome.Error.isEmpty() ? QStringLiteral("The SQLite database could not be created.") : outcome.Error;
  } else if (message.isEmpty() && !outcome.Saved) {
    message = outcome.Error;
    if (message.isEmpty()) message = QStringLiteral("The database could not be saved at the selected location.");
  }
  return message.isEmpty();
}

QString AskLocation(const QList<DialogFileType>& types) {
  FolderDialogOptionsBRV options;
  options.Title = QStringLiteral("New SQLite Database");
  options.SaveFileName = QStringLiteral("Untitled.sqlite");
  options.FilterExtensions = types;
  options.ConfirmReplace = false;
  for (;;) {
    const QString chosen = FolderItemExtension::GetSaveMasterDialogBRV(options);
    if (chosen.isEmpty()) return QString();
    if (!QFileInfo(chosen).exists() && !QFileInfo(chosen).isSymLink()) return chosen;
    CoreBasicUI::MsgBoxBRV(kExists, false, true, false, nullptr);
    // The dialog reopens in the folder the user had chosen.
    options.StartDirectory = QFileInfo(chosen).absolutePath();
  }
}

}  // namespace NewSQLiteDatabase
