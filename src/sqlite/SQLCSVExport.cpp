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
#include "sqlite/SQLPayload.h"
#include "sqlite/SQLReadDatabase.h"
#include "sqlite/SQLReadRows.h"
#include "sqlite/SQLValueText.h"

namespace SQLDatabaseTasks {

namespace {

const QString kProtected =
    QStringLiteral("Choose a different filename so the CSV cannot replace the database or its journal files.");

[[noreturn]] void Fail(const QString& message) { throw IOException(message, 0); }

bool Cancelled(const std::shared_ptr<SQLDataRequest>& request) { return request && request->IsCancelled(); }

void Phase(Dictionary& result, const char* text) { result.SetValue(QStringLiteral("phase"), QString::fromLatin1(text)); }

}  // namespace

void RunCSVPreflight(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request, Dictionary& result) {
  if (Cancelled(request)) return;
  RequireSourceIdentity(payload);
  Phase(result, "Checking the source");
  const QString source = CheckedDatabaseSource(payload);
  const QString destination =
      FolderItemExtension::NativePath(RequiredValue(payload, QStringLiteral("destinationPath")).toString());
  if (IsProtectedDatabaseOutput(destination, source, payload.Value(QStringLiteral("sourceIdentity")).toString()))
    Fail(kProtected);
  Phase(result, "Checking the export destination");
  result.SetValue(QStringLiteral("destinationSnapshot"), SQLDestinationSnapshot(destination, request));
  result.SetValue(QStringLiteral("destinationName"), FolderItemExtension::Name(destination));
}

void RunCSVExport(const Dictionary& payload, const std::shared_ptr<SQLDataRequest>& request, Dictionary& result) {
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
    result.SetValue(QStringLiteral("written"), written);
    result.SetValue(QStringLiteral("saved"), saved);
  };

  try {
    if (!Cancelled(request)) {
      RequireSourceIdentity(payload);
      Phase(result, "Checking the source");
      const QString source = CheckedDatabaseSource(payload);
      const QString sourceIdentity = payload.Value(QStringLiteral("sourceIdentity")).toString();
      const QString destination =
          FolderItemExtension::NativePath(RequiredValue(payload, QStringLiteral("destinationPath")).toString());
      const QString expected = RequiredValue(payload, QStringLiteral("destinationSnapshot")).toString();
      if (IsProtectedDatabaseOutput(destination, source, sourceIdentity)) Fail(kProtected);

      Phase(result, "Checking the export destination");
      if (SQLDestinationSnapshot(destination, request) != expected)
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

      if (payload.HasKey(QStringLiteral("text"))) {
        const QByteArray bytes = payload.Value(QStringLiteral("text")).toString().toUtf8();
        writer.Write(bytes);
        if (writer.ByteCount() != quint64(bytes.size()))
          Fail(QStringLiteral("The specification could not be written completely."));
      } else if (payload.HasKey(QStringLiteral("selected"))) {
        writer.WriteCSVLine(RequiredValue(payload, QStringLiteral("header")).toString());
        const Dictionary selected = payload.Value(QStringLiteral("selected")).value<Dictionary>();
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
        const QVariantList parameters = payload.Value(QStringLiteral("parameters")).toList();
        Phase(result, "Reading the exported records");
        rows = connection->SelectSQLWithValues(RequiredValue(payload, QStringLiteral("sql")).toString(), parameters);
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
        const QString sourceAgain = CheckedDatabaseSource(payload);
        if (IsProtectedDatabaseOutput(destination, sourceAgain, sourceIdentity)) Fail(kProtected);
        if (SQLDestinationSnapshot(destination, request) != expected)
          Fail(QStringLiteral("The destination changed during export. Choose another filename and export again."));
        if (QuorrinOutputSafety::StageIdentity(staging) != stageIdentity)
          Fail(QStringLiteral("The temporary CSV changed before it could be saved."));

        if (!request || request->BeginPublication()) {
          Phase(result, "Saving the CSV");
          const bool replace = expected.compare(QLatin1String("missing"), Qt::CaseInsensitive) != 0;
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
