/*
 * Checks a CSV destination in a preflight and then writes the CSV through a staged save. The
 * preflight takes a snapshot of the destination; the export gets a snapshot back in its payload
 * and compares it before staging and again before publishing. Files::RunSave drives the export
 * through callbacks that share the writer, connection, cursor and counters by reference. Produce
 * fills the staging file from a text, from selected lines or from a database cursor. Failures
 * leave as exceptions, while result.phase keeps the last step begun.
 */
#include "sqlite/SQLCSVExport.h"

#include <QFileInfo>

#include "core/IOException.h"
#include "files/FolderItemExtension.h"
#include "files/FolderItemExtensionSaveLeftovers.h"
#include "files/SaveProcedure.h"
#include "sqlite/SQLCSVFormat.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLExportIdentity.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLReadScope.h"
#include "sqlite/SQLValueText.h"

namespace SQLDatabaseTasks {

namespace {

const QString kProtected =
    QStringLiteral("Choose a different filename so the CSV cannot replace the database or its journal files.");

// Number 0 says that no system error code belongs to the message.
[[noreturn]] void Fail(const QString& message) { throw IOException(message, 0); }

// A null request reads as not cancelled.
bool Cancelled(const std::shared_ptr<SQLDataRequest>& request) { return request && request->IsCancelled(); }

void Phase(SQLDataWork::Outcome& result, const char* text) { result.phase = QString::fromLatin1(text); }

}  // namespace

void RunCSVPreflight(const SQLDataWork::ExportPrepare& payload, const std::shared_ptr<SQLDataRequest>& request,
                     SQLDataWork::ExportPrepareResult& result) {
  if (Cancelled(request)) return;
  Phase(result, "Checking the source");
  RequireSourceIdentity(payload.sourceIdentity);
  const QString source = CheckedDatabaseSource(payload.path, payload.sourceIdentity).file;
  const QString destination = FolderItemExtension::NativePath(payload.destinationPath);
  // Refuse a protected path before the leftovers beside it are settled, so nothing next to the
  // database is touched on its behalf.
  if (IsProtectedDatabaseOutput(destination, source, payload.sourceIdentity)) Fail(kProtected);
  Phase(result, "Checking the export destination");
  // What a save cut short left beside the file goes before it is looked at.
  FolderItemExtension::SettleSaveLeftovers(destination);
  // Taken after the leftovers are settled, so the snapshot describes what the export will find
  // there later.
  result.destinationSnapshot = SQLDestinationSnapshot(destination, request);
  result.destinationName = FolderItemExtension::Name(destination);
}

void RunCSVExport(const SQLDataWork::Export& payload, const std::shared_ptr<SQLDataRequest>& request,
                  SQLDataWork::ExportResult& result) {
  // These outlive the callbacks that capture them. If an exception skips cleanUp, reverse
  // destruction drops the rows before the connection they read from.
  SQLCSVFileWriter writer;
  std::shared_ptr<SQLReadDatabase> connection;
  std::unique_ptr<SQLReadRows> rows;
  bool transaction = false;
  qint64 written = 0;
  bool saved = false;

  // After a cursor export this runs twice: at the end of Produce, and again from cleanUp with a
  // null connection and no transaction.
  auto closeConnection = [&] {
    EndDatabaseRead(connection, transaction, request, {&rows});
    connection.reset();
    transaction = false;
  };
  // The saved flag must reach the result here: RunTyped reports a request as cancelled only when
  // nothing was saved.
  auto cleanUp = [&] {
    writer.Abandon();
    closeConnection();
    result.written = written;
    result.saved = saved;
  };

  // Nothing is open before the producer opens it: a check that fails ahead of the save leaves
  // nothing to clean up.
  if (!Cancelled(request)) {
    Phase(result, "Checking the source");
    RequireSourceIdentity(payload.sourceIdentity);
    const DatabaseSource source = CheckedDatabaseSource(payload.path, payload.sourceIdentity);
    const QString& sourceIdentity = payload.sourceIdentity;
    const QString destination = FolderItemExtension::NativePath(payload.destinationPath);
    const Files::FileSnapshot& expected = payload.destinationSnapshot;
    if (IsProtectedDatabaseOutput(destination, source.file, sourceIdentity)) Fail(kProtected);

    Phase(result, "Checking the export destination");
    if (!SameDestination(SQLDestinationSnapshot(destination, request), expected))
      Fail(QStringLiteral("The destination changed after it was selected. Choose another filename and export again."));

    Phase(result, "Creating the temporary CSV");
    const QString unverified = QStringLiteral("The CSV file could not be verified after writing.");
    Files::SaveWords words;
    // Both branches throw, so the declared QString is never returned and the exception carries the
    // message itself.
    words.NotStaged = [](Files::StagedWriter::Failure failure, int) -> QString {
      if (failure == Files::StagedWriter::Failure::NotVerified)
        Fail(QStringLiteral("The temporary CSV could not be verified. Choose another location."));
      Fail(Files::NoStagingFileOnVolume());
    };
    words.NotWritten = [](int error) -> QString { throw IOException(CSVWriteFailure(error), 0); };
    words.NotFlushed = words.NotWritten;
    words.ChangedBeforeCheck = unverified;
    words.Incomplete = unverified;
    words.NotVerified = unverified;
    words.ChangedBeforePublish = QStringLiteral("The temporary CSV changed before it could be saved.");

    Files::SavePlan plan;
    plan.Destination = destination;
    plan.Stage = Files::StagedWriter::ExportStage();
    // Comes from the agreed snapshot, not from a fresh look: replacement is asked for only when a
    // file was already there at that time.
    plan.Replace = expected.Exists();
    plan.Cancelled = [&request] { return Cancelled(request); };
    // The text wins over the selected lines, and the query runs only when neither is set. The
    // result is false after a stop.
    plan.Produce = [&](Files::StagedWriter& staged) {
      // The line writer holds the staging writer only while it writes.
      try {
        writer.Begin(staged);
        if (payload.text) {
          const QByteArray bytes = payload.text->toUtf8();
          writer.Write(bytes);
          // ByteCount starts from the staging file's own count, so the two agree only when that
          // file was empty at Begin.
          if (writer.ByteCount() != quint64(bytes.size()))
            Fail(QStringLiteral("The specification could not be written completely."));
        } else if (payload.selected) {
          writer.WriteCSVLine(payload.header);
          const Dictionary& selected = *payload.selected;
          // Lines are keyed by decimal position: three lines are read as "0", "1", "2", whatever
          // order the dictionary keeps.
          for (qsizetype i = 0; i < selected.Count(); ++i) {
            // A stop leaves the loop but still reaches Finish; the value returned by Produce is
            // what ends the save.
            if (Cancelled(request)) break;
            const QVariant line = selected.Value(QString::number(i));
            // Lines made from stored bytes keep them exactly.
            if (line.typeId() == QMetaType::QByteArray) writer.WriteCSVLineBytes(line.toByteArray());
            else writer.WriteCSVLine(line.toString());
            // Counts data lines only; the header is left out.
            ++written;
            if (request) request->SetWritten(written);
          }
        } else {
          Phase(result, "Opening the read-only database");
          connection = OpenDatabaseForReading(source, request);
          connection->ExecuteSQL(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
          // Set only once BEGIN has succeeded, so the clean-up is not told of a transaction that
          // never started.
          transaction = true;
          Phase(result, "Reading the exported records");
          rows = connection->SelectSQLWithValues(payload.sql, payload.parameters);
          written = WriteCursorCSV(*rows, writer, request, written);
          rows->Close();
          rows.reset();
          // Reports the remainder: with 250 rows the cursor loop reports 100 and 200, and this
          // call reports 250.
          if (request) request->SetWritten(written);
        }

        Phase(result, "Finishing the CSV");
        writer.Finish();
      } catch (...) {
        // The writer lives longer than this callback, so it must let go of the staging writer
        // before the exception leaves.
        writer.Abandon();
        throw;
      }
      closeConnection();
      return !Cancelled(request);
    };
    plan.Flushing = [&result] { Phase(result, "Verifying the CSV"); };
    plan.BeforePublish = [&](QString&) {
      // The source is resolved again because files can be moved or linked while a long export
      // runs; the first check says nothing about the present.
      const QString sourceAgain = CheckedDatabaseSource(payload.path, payload.sourceIdentity).file;
      if (IsProtectedDatabaseOutput(destination, sourceAgain, sourceIdentity)) Fail(kProtected);
      if (!SameDestination(SQLDestinationSnapshot(destination, request), expected))
        Fail(QStringLiteral("The destination changed during export. Choose another filename and export again."));
      return true;
    };
    plan.Publishing = [&] {
      // The last point where a stop counts. Once BeginPublication returns true, later cancels are
      // ignored and the save runs to its end.
      if (request && !request->BeginPublication()) return false;
      Phase(result, "Saving the CSV");
      return true;
    };
    const Files::SaveOutcome outcome = Files::RunSave(plan, words);
    saved = outcome.Saved;
    // Not saved and without an error means a stop: that case throws nothing and goes on to the
    // ordinary clean-up below.
    if (!saved && (outcome.Raised != Files::SaveOutcome::Raise::None || !outcome.Error.isEmpty())) {
      cleanUp();
      throw IOException(outcome.Error, outcome.ErrorNumber);
    }
  }
  // Also reached when the request was cancelled before the start; the result then says 0 written
  // and not saved.
  cleanUp();
}

}  // namespace SQLDatabaseTasks
