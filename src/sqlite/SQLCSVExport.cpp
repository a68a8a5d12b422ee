#include "sqlite/SQLCSVExport.h"

#include <QFileInfo>

#include "core/IOException.h"
#include "files/FolderItemExtension.h"
#include "files/StagedWriter.h"
#include "files/QuorrinOutputSafety.h"
#include "sqlite/SQLCSVFormat.h"
#include "sqlite/SQLDataRequest.h"
#include "sqlite/SQLDatabaseOpen.h"
#include "sqlite/SQLExportIdentity.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLValueText.h"

namespace SQLDatabaseTasks {

namespace {

const QString kProtected =
    QStringLiteral("Choose a different filename so the CSV cannot replace the database or its journal files.");

[[noreturn]] void Fail(const QString& message) { throw IOException(message, 0); }

bool Cancelled(const std::shared_ptr<SQLDataRequest>& request) { return request && request->IsCancelled(); }

void Phase(SQLDataWork::Outcome& result, const char* text) { result.phase = QString::fromLatin1(text); }

}  // namespace

void RunCSVPreflight(const SQLDataWork::ExportPrepare& payload, const std::shared_ptr<SQLDataRequest>& request,
                     SQLDataWork::ExportPrepareResult& result) {
  if (Cancelled(request)) return;
  Phase(result, "Checking the source");
  RequireSourceIdentity(payload.sourceIdentity);
  const QString source = CheckedDatabaseSource(payload.path, payload.sourceIdentity);
  const QString destination = FolderItemExtension::NativePath(payload.destinationPath);
  if (IsProtectedDatabaseOutput(destination, source, payload.sourceIdentity)) Fail(kProtected);
  Phase(result, "Checking the export destination");
  // What a save cut short left beside the file goes before it is looked at.
  FolderItemExtension::SettleSaveLeftovers(destination);
  result.destinationSnapshot = SQLDestinationSnapshot(destination, request);
  result.destinationName = FolderItemExtension::Name(destination);
}

void RunCSVExport(const SQLDataWork::Export& payload, const std::shared_ptr<SQLDataRequest>& request,
                  SQLDataWork::ExportResult& result) {
  Files::StagedWriter staged(Files::StagedWriter::ExportStage());
  SQLCSVFileWriter writer;
  std::shared_ptr<SQLReadDatabase> connection;
  std::unique_ptr<SQLReadRows> rows;
  bool transaction = false;
  qint64 written = 0;
  bool saved = false;

  auto closeConnection = [&] {
    EndDatabaseRead(connection, transaction, request, {&rows});
    connection.reset();
    transaction = false;
  };
  auto cleanUp = [&] {
    writer.Abandon();
    closeConnection();
    staged.Cleanup();
    result.written = written;
    result.saved = saved;
  };

  try {
    if (!Cancelled(request)) {
      Phase(result, "Checking the source");
      RequireSourceIdentity(payload.sourceIdentity);
      const QString source = CheckedDatabaseSource(payload.path, payload.sourceIdentity);
      const QString& sourceIdentity = payload.sourceIdentity;
      const QString destination = FolderItemExtension::NativePath(payload.destinationPath);
      const Files::FileSnapshot& expected = payload.destinationSnapshot;
      if (IsProtectedDatabaseOutput(destination, source, sourceIdentity)) Fail(kProtected);

      Phase(result, "Checking the export destination");
      if (!SameDestination(SQLDestinationSnapshot(destination, request), expected))
        Fail(QStringLiteral("The destination changed after it was selected. Choose another filename and export again."));

      Phase(result, "Creating the temporary CSV");
      if (!staged.Open(destination)) {
        if (staged.LastFailure() == Files::StagedWriter::Failure::NotVerified)
          Fail(QStringLiteral("The temporary CSV could not be verified. Choose another location."));
        Fail(QStringLiteral("A temporary file could not be created on the selected volume."));
      }
      const QString staging = staged.StagingFile();
      QString message;
      writer.Begin(staged);
      const QString stageIdentity = QuorrinOutputSafety::StageIdentity(staging);
      if (stageIdentity.isEmpty())
        Fail(QStringLiteral("The temporary CSV could not be verified. Choose another location."));

      if (payload.text) {
        const QByteArray bytes = payload.text->toUtf8();
        writer.Write(bytes);
        if (writer.ByteCount() != quint64(bytes.size()))
          Fail(QStringLiteral("The specification could not be written completely."));
      } else if (payload.selected) {
        writer.WriteCSVLine(payload.header);
        const Dictionary& selected = *payload.selected;
        for (qsizetype i = 0; i < selected.Count(); ++i) {
          if (Cancelled(request)) break;
          const QVariant line = selected.Value(QString::number(i));
          // Lines made from stored bytes keep them exactly.
          if (line.typeId() == QMetaType::QByteArray) writer.WriteCSVLineBytes(line.toByteArray());
          else writer.WriteCSVLine(line.toString());
          ++written;
          if (request) request->SetWritten(written);
        }
      } else {
        Phase(result, "Opening the read-only database");
        connection = OpenDatabaseForReading(source, request);
        connection->ExecuteSQL(QStringLiteral("BEGIN DEFERRED TRANSACTION"));
        transaction = true;
        Phase(result, "Reading the exported records");
        rows = connection->SelectSQLWithValues(payload.sql, payload.parameters);
        written = WriteCursorCSV(*rows, writer, request, written);
        rows->Close();
        rows.reset();
        if (request) request->SetWritten(written);
      }

      Phase(result, "Finishing the CSV");
      const quint64 byteCount = writer.ByteCount();
      writer.Finish();
      closeConnection();

      if (!Cancelled(request)) {
        Phase(result, "Verifying the CSV");
        const QFileInfo stagedFile(staging);
        if (!stagedFile.exists() || stagedFile.isDir() || quint64(stagedFile.size()) != byteCount ||
            QuorrinOutputSafety::StageIdentity(staging) != stageIdentity)
          Fail(QStringLiteral("The CSV file could not be verified after writing."));
        const QString sourceAgain = CheckedDatabaseSource(payload.path, payload.sourceIdentity);
        if (IsProtectedDatabaseOutput(destination, sourceAgain, sourceIdentity)) Fail(kProtected);
        if (!SameDestination(SQLDestinationSnapshot(destination, request), expected))
          Fail(QStringLiteral("The destination changed during export. Choose another filename and export again."));
        if (QuorrinOutputSafety::StageIdentity(staging) != stageIdentity)
          Fail(QStringLiteral("The temporary CSV changed before it could be saved."));

        if (!request || request->BeginPublication()) {
          Phase(result, "Saving the CSV");
          const bool replace = expected.Exists();
          if (!staged.Publish(destination, replace, message)) Fail(message);
          saved = true;
        }
      }
    }
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

}  // namespace SQLDatabaseTasks
