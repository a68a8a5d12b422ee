#pragma once

#include "tree/ContentWorkerRequest.h"
#include "files/SignatureKind.h"

#include <QByteArray>
#include <QString>

class StructuredSourceTask;

namespace Files {
class FileSnapshot;
}

// The writing side each engine holds as a part: save-destination checks and the verified, staged
// document write. It works for the engine it is part of: that task's cancel flag and publication
// gate, its parse of a draft, and the kind's own steps (Kind).
//
// Failures are thrown (InvalidArgumentException, IOException, RuntimeException) with the text
// to show; the worker body turns them into the result's "error".
class SourceWriter {
 public:
  // What a save asks of the kind of document it writes.
  class Kind {
   public:
    virtual ~Kind() = default;
    // The encoding a draft is saved in when its own text names one (an XML declaration): output
    // and mark start as the source's and are changed where the text says otherwise.
    virtual void ChooseDraftEncoding(const QString& text, const QString& sourceEncoding, QString& output,
                                     QByteArray& mark) const;
    // The reformatting an export may ask the write step for: bytes become the formatted text,
    // and stay as they are when the request asks for none.
    virtual void FormatExport(const ContentWork::Export& request, QByteArray& bytes) = 0;
    // Called between the written chunks and between verified chunks of a save; tests use it to
    // change the disk in the middle of a save.
    virtual void SaveStep(const char* step);
  };

  SourceWriter(StructuredSourceTask& task, Kind& kind) : mTask(task), mKind(kind) {}
  SourceWriter(const SourceWriter&) = delete;
  SourceWriter& operator=(const SourceWriter&) = delete;

  // ---- Save destination checks ---------------------------------------------------------------
  void PrepareDestination(const ContentWork::ExportPrepare& request, ContentWork::ExportPrepareResult& result);
  // kind Check gives the snapshot with the fast check of this run in place of the SHA-256; save
  // says the snapshot is a save's, not an export's.
  DestinationSnapshotInfo DestinationSnapshot(
      const QString& destination, Files::SignatureKind kind = Files::SignatureKind::SHA256,
      bool save = false);
  bool DestinationMatches(const QString& destination, const DestinationSnapshotInfo& snapshot);
  // seen (when given) takes the file as it stood while hashed, where that proves its bytes.
  QString Signature(const QString& file, Files::FileSnapshot* seen = nullptr,
                    Files::SignatureKind kind = Files::SignatureKind::SHA256);
  bool ProtectsSource(const QString& destination, const QString& source, const Files::FileSnapshot& sourceBaseline);

  // ---- Saving --------------------------------------------------------------------------------
  void WriteSource(const ContentWork::Export& request, ContentWork::ExportResult& result);
  // The draft's text in the source's encoding and line ending, parsed.
  void PrepareDraft(const ContentWork::ExportPrepare& request, const ContentWork::Draft& draft,
                    ContentWork::ParsedSource& result);

  // Chunk of hashing, writing and verifying; the cancel flag is read between chunks.
  static constexpr qint64 kSaveChunk = 65536;
  // Written bytes handed to the disk in spans of this size while the save goes on.
  static constexpr qint64 kWritebackSpan = qint64(8) << 20;

 private:
  bool IsCancelled() const;

  StructuredSourceTask& mTask;
  Kind& mKind;
};
