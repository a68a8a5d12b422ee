/*
 * Exports the tables of one database into a hidden staging folder and renames that folder into
 * place as the last step, so a partly written export does not appear under the final name. All
 * tables are read in one transaction, and each file's identity and size are recorded as it is
 * written, then compared again before the move. Control leaves through cleanUp on success, stop
 * and failure alike; it closes the database and, unless the folder was published, deletes only
 * files whose recorded identity still matches. The flags stagingCreated and published decide what
 * it may touch, so they are set directly after the step they describe.
 */
#include "sqlite/SQLDatabaseCSVExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/IOException.h"
#include "files/FolderItemExtension.h"
#include "files/stage/PosixFile.h"
#include "files/stage/QuorrinOutputSafety.h"
#include "sqlite/SQLCSVFormat.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLExportIdentity.h"
#include "sqlite/SQLIdentifier.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLValueText.h"

namespace SQLDatabaseTasks {

namespace {

[[noreturn]] void Fail(const QString& message) { throw IOException(message, 0); }

// A null request counts as one that is not stopped, so the export can run without one.
bool Cancelled(const std::shared_ptr<SQLDataRequest>& request) { return request && request->IsCancelled(); }

// lstat does not follow links, so a symbolic link whose target is gone still counts as something
// occupying the name.
bool ExistsNoFollow(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Hidden and system entries are counted too, because the result is compared with the number of
// files this run made and decides whether the folder may be removed.
qint64 EntryCount(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size();
}

// What a finished file must still look like just before publication. The byte count stays 0 until
// the writer has finished and the size on disk has been checked.
struct Recorded {
  QuorrinOutputSafety::StagedItem identity;
  quint64 bytes = 0;
};

// A virtual table whose module this library does not have cannot be read at all.
bool MissingModule(const RuntimeException& error) {
  return error.Message().startsWith(QLatin1String("no such module"), Qt::CaseInsensitive);
}

}  // namespace

void RunDatabaseCSVExport(const SQLDataWork::ExportDatabase& payload, const std::shared_ptr<SQLDataRequest>& request,
                          SQLDataWork::ExportDatabaseResult& result) {
  if (Cancelled(request)) return;

  std::shared_ptr<SQLReadDatabase> connection;
  std::unique_ptr<SQLReadRows> rows;
  SQLCSVFileWriter writer;
  QString staging;
  QuorrinOutputSafety::StagedItem stagingIdentity;
  bool stagingCreated = false;
  bool published = false;
  QList<QString> order;  // recorded file names, in the order they were made
  QHash<QString, Recorded> files;
  QStringList skipped;

  // The read transaction is never committed or rolled back: closing the connection ends it.
  auto closeConnection = [&] {
    // cleanUp calls this again after the normal close, and also when the database was never
    // opened, so EndDatabaseRead has to accept an empty connection.
    EndDatabaseRead(connection, false, request, {&rows});
    connection.reset();
  };
  auto cleanUp = [&] {
    writer.Abandon();
    closeConnection();
    // The path alone does not prove ownership: the folder must have been made by this run, must
    // not be published, and must still have the identity noted after mkdir.
    if (stagingCreated && !published && !stagingIdentity.IsEmpty() &&
        SQLExportFolderIdentity(staging) == stagingIdentity) {
      for (const QString& name : order) {
        const QString file = staging + QLatin1Char('/') + name;
        // A file that is gone or was replaced by another one is left alone; only the files
        // recorded by this run are unlinked.
        if (!ExistsNoFollow(file) || QuorrinOutputSafety::StageIdentity(file) != files.value(name).identity) continue;
        if (::unlink(QFile::encodeName(file).constData()) != 0) {
          result.error = QStringLiteral("The unfinished export could not be removed completely. ") +
                         QString::fromLocal8Bit(::strerror(errno));
          break;
        }
      }
      // The folder goes only when it is empty, so a file put there by something else keeps both
      // itself and the folder.
      if (EntryCount(staging) == 0 && ::rmdir(QFile::encodeName(staging).constData()) != 0 &&
          result.error.isEmpty())
        result.error = QStringLiteral("The unfinished export could not be removed completely. ") +
                       QString::fromLocal8Bit(::strerror(errno));
    }
    result.saved = published;
    result.skippedTables = skipped;
  };

  try {
    result.phase = QStringLiteral("Checking the source");
    RequireSourceIdentity(payload.sourceIdentity);
    const DatabaseSource source = CheckedDatabaseSource(payload.path, payload.sourceIdentity);
    const QString parent = FolderItemExtension::NativePath(payload.parentPath);
    if (!QFileInfo(parent).isDir()) Fail(QStringLiteral("The selected export folder is unavailable."));
    const QString parentIdentity = SQLFileIdentity(parent);
    if (parentIdentity.isEmpty()) Fail(QStringLiteral("The selected folder could not be verified."));

    const QString hex = QUuid::createUuid().toString(QUuid::Id128);
    const QString folderName = SafeCSVBaseName(FolderItemExtension::Name(source.file)) + QStringLiteral(" - CSV ") + hex.left(8);
    const QString exportFolder = parent + QLatin1Char('/') + folderName;
    // The staging folder sits beside the final one in the same parent, so the last step can be a
    // rename rather than a copy. The leading dot hides it meanwhile.
    staging = parent + QStringLiteral("/.norvalk-") + hex + QStringLiteral(".csv-export");
    result.folderName = folderName;
    if (ExistsNoFollow(exportFolder)) Fail(QStringLiteral("The export folder already exists. Export again to create a new folder."));
    if (ExistsNoFollow(staging)) Fail(QStringLiteral("The temporary export folder already exists. Try again."));
    // A read-only folder is named as such, by its mode bits as the single-file export does.
    const QString refusal = FolderItemExtension::SaveRefusal(exportFolder, true);
    if (!refusal.isEmpty()) Fail(refusal);
    if (::mkdir(QFile::encodeName(staging).constData(), 0700) != 0)
      Fail(errno == EROFS ? QStringLiteral("The folder is read-only. Choose another folder for the export.")
                          : QStringLiteral("The temporary export folder could not be created. Choose another location."));
    stagingCreated = true;
    stagingIdentity = SQLExportFolderIdentity(staging);
    if (stagingIdentity.IsEmpty()) Fail(QStringLiteral("The temporary export folder could not be verified."));

    connection = OpenDatabaseForReading(source, request);
    // A deferred transaction takes its read lock at the first SELECT and keeps one snapshot, so
    // the table list and the rows of every table belong to the same state of the database.
    connection->ExecuteSQL(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
    QStringList tables;
    rows = connection->SelectSQL(QStringLiteral(
        "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY name COLLATE NOCASE, name COLLATE BINARY"));
    while (!rows->AfterLastRow() && !Cancelled(request)) {
      tables.append(rows->TextAt(0));
      rows->MoveToNextRow();
    }
    rows->Close();
    rows.reset();

    QList<QByteArray> index{QByteArrayLiteral("Table,CSV File,Records")};
    qint64 total = 0;
    for (qsizetype i = 0; i < tables.size(); ++i) {
      if (Cancelled(request)) break;
      const QString& table = tables.at(i);
      result.phase = QStringLiteral("Exporting table “") + table + QStringLiteral("”");
      // Checked again for each table, so a staging folder that was swapped during a long export is
      // noticed before another file is created in it.
      if (SQLExportFolderIdentity(staging) != stagingIdentity) Fail(QStringLiteral("The temporary export folder changed."));
      try {
        rows = connection->SelectSQL(QStringLiteral("SELECT * FROM ") + QuoteIdentifier(table));
      } catch (const RuntimeException& error) {
        if (!MissingModule(error) || Cancelled(request)) throw;
        // No file, no index line; its number stays unused so the others keep theirs.
        skipped.append(table);
        continue;
      }
      // The number keeps file names apart even when two tables reduce to the same base name. With
      // tables A, B and C and B skipped, the files are "1 - A.csv" and "3 - C.csv".
      const QString name = QString::number(i + 1) + QStringLiteral(" - ") + SafeCSVBaseName(table) + QStringLiteral(".csv");
      const QString file = staging + QLatin1Char('/') + name;
      if (ExistsNoFollow(file)) Fail(QStringLiteral("A file appeared in the temporary export folder."));
      QString message;
      if (!writer.Create(file, message)) Fail(message);
      const QuorrinOutputSafety::StagedItem identity = QuorrinOutputSafety::StageIdentity(file);
      if (identity.IsEmpty()) Fail(QStringLiteral("A temporary CSV could not be verified."));
      // Recorded before the first row is written, so a failure in the middle of a table still lets
      // cleanUp remove the partial file.
      order.append(name);
      files.insert(name, Recorded{identity, 0});

      const qint64 before = total;
      // WriteCursorCSV takes and returns the running total over all tables. If it was 120 before
      // and 150 after, this table's index line says 30.
      total = WriteCursorCSV(*rows, writer, request, total);
      const qint64 count = total - before;
      rows->Close();
      rows.reset();
      const quint64 bytes = writer.ByteCount();
      writer.Finish(false);  // synced with the others before the folder is moved
      const QFileInfo written(file);
      if (!written.exists() || written.isDir() || quint64(written.size()) != bytes ||
          QuorrinOutputSafety::StageIdentity(file) != identity)
        Fail(QStringLiteral("An exported CSV could not be verified."));
      files[name].bytes = bytes;
      // After a stop the file may end in the middle of the table, so no record count is listed for
      // it.
      if (!Cancelled(request))
        index.append(CSVCellBytes(table.toUtf8()) + ',' + CSVCellBytes(name.toUtf8()) + ',' + QByteArray::number(count));
    }

    if (!Cancelled(request)) {
      const QString file = staging + QStringLiteral("/Tables.csv");
      QString message;
      if (!writer.Create(file, message)) Fail(message);
      const QuorrinOutputSafety::StagedItem identity = QuorrinOutputSafety::StageIdentity(file);
      if (identity.IsEmpty()) Fail(QStringLiteral("The table index could not be verified."));
      order.append(QStringLiteral("Tables.csv"));
      files.insert(QStringLiteral("Tables.csv"), Recorded{identity, 0});
      for (const QByteArray& line : index) writer.WriteCSVLineBytes(line);
      const quint64 bytes = writer.ByteCount();
      writer.Finish(false);
      if (quint64(QFileInfo(file).size()) != bytes) Fail(QStringLiteral("The table index could not be verified."));
      files[QStringLiteral("Tables.csv")].bytes = bytes;
    }

    // The database is closed before the checks and the syncing below, so the read transaction is
    // not held open while files are flushed.
    closeConnection();
    if (request) request->SetWritten(total);
    result.written = total;
    // The index starts with its heading line, which is not a table: three lines mean two exported
    // tables.
    result.tables = qint64(index.size() - 1);

    if (!Cancelled(request)) {
      // Repeats the check made at the start, so rows from a file that has since been replaced are
      // not published under its name.
      CheckedDatabaseSource(payload.path, payload.sourceIdentity);
      if (SQLFileIdentity(parent) != parentIdentity || SQLExportFolderIdentity(staging) != stagingIdentity)
        Fail(QStringLiteral("The export destination changed."));
      if (ExistsNoFollow(exportFolder)) Fail(QStringLiteral("The destination appeared during export. Existing files were kept."));
      for (const QString& name : order) {
        const QString file = staging + QLatin1Char('/') + name;
        if (QuorrinOutputSafety::StageIdentity(file) != files.value(name).identity)
          Fail(QStringLiteral("A temporary CSV changed before saving."));
        if (quint64(QFileInfo(file).size()) != files.value(name).bytes)
          Fail(QStringLiteral("An exported CSV changed before saving."));
      }
      // The loop above proves that the recorded files are unchanged; the count proves that nothing
      // else would be moved along with them.
      if (EntryCount(staging) != order.size()) Fail(QStringLiteral("The temporary export folder contains unexpected files."));
      // Every file is on stable storage before the folder gets its final name.
      for (const QString& name : order) {
        if (!SQLCSVFileWriter::SyncFile(staging + QLatin1Char('/') + name)) Fail(CSVWriteFailure(errno));
      }
      PosixFile::SyncFolder(staging);
      // When BeginPublication refuses, nothing is thrown: published stays false and cleanUp
      // removes the staging folder.
      if (!request || request->BeginPublication()) {
        // Never a plain rename: it would replace an empty folder that appeared meanwhile.
        if (!PosixFile::MoveWithoutReplacing(AT_FDCWD, QFile::encodeName(staging).constData(), AT_FDCWD,
                                             QFile::encodeName(exportFolder).constData()))
          Fail(QStringLiteral("The completed export folder could not be saved.\n") +
               QString::fromLocal8Bit(::strerror(errno)));
        // Set before the parent folder is synced, so whatever happens there, cleanUp does not
        // treat the moved export as unfinished and the result says saved.
        published = true;
        PosixFile::SyncFolder(parent);
      }
    }
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

}  // namespace SQLDatabaseTasks
