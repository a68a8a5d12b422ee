#pragma once

#include "core/CancelToken.h"
#include "docengine/ContentWorkerRequest.h"
#include "docengine/StructuredSourceTask.h"
#include "docengine/edit/SourceWriter.h"
#include "files/FileSnapshot.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The writing side both engines share: the tree edit's start, save-destination checks and the
// verified, staged document write. A worker makes one task per request, as for the reading
// side, and runs TREE_EDIT, EXPORT_PREPARE or EXPORT on it; JSONSourceEditTask and
// XMLSourceEditTask make the edits of their own kind of document.
//
// Failures are thrown (InvalidArgumentException, IOException, RuntimeException) with the text
// to show; the worker body turns them into the result's "error".
class StructuredSourceEditTask : public virtual StructuredSourceTask, public SourceWriter::Kind {
 public:
  StructuredSourceEditTask() = default;

  // ---- Tree edits --------------------------------------------------------------------------
  // TREE_EDIT, made by the engine of the document's kind, with the document file's snapshot for
  // the next save taken beside it (SourceFileSnapshots::KeepBeside).
  virtual void PrepareTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result) = 0;

  // ---- Content pane --------------------------------------------------------------------------
  // DISPLAY: what the JSON window's content pane shows of the document in its mode; a kind
  // without content modes answers nothing.
  virtual void PrepareDisplay(const ContentWork::Display& /*request*/, ContentWork::DisplayResult& /*result*/) {}

  // ---- Save destination checks and saving: the writer part's --------------------------------
  void PrepareDestination(const ContentWork::ExportPrepare& request, ContentWork::ExportPrepareResult& result) {
    mWriter.PrepareDestination(request, result);
  }
  DestinationSnapshotInfo DestinationSnapshot(
      const QString& destination, Files::FileSnapshot::SignatureKind kind = Files::FileSnapshot::SignatureKind::SHA256) {
    return mWriter.DestinationSnapshot(destination, kind);
  }
  bool DestinationMatches(const QString& destination, const DestinationSnapshotInfo& snapshot) {
    return mWriter.DestinationMatches(destination, snapshot);
  }
  QString Signature(const QString& file, Files::FileSnapshot* seen = nullptr,
                    Files::FileSnapshot::SignatureKind kind = Files::FileSnapshot::SignatureKind::SHA256) {
    return mWriter.Signature(file, seen, kind);
  }
  bool ProtectsSource(const QString& destination, const QString& source, const Files::FileSnapshot& sourceBaseline) {
    return mWriter.ProtectsSource(destination, source, sourceBaseline);
  }
  void WriteSource(const ContentWork::Export& request, ContentWork::ExportResult& result) {
    mWriter.WriteSource(request, result);
  }
  void PrepareDraft(const ContentWork::ExportPrepare& request, const ContentWork::Draft& draft,
                    ContentWork::ParsedSource& result) {
    mWriter.PrepareDraft(request, draft, result);
  }

  static constexpr qint64 kSaveChunk = SourceWriter::kSaveChunk;
  static constexpr qint64 kWritebackSpan = SourceWriter::kWritebackSpan;

 private:
  SourceWriter mWriter{*this, *this};
};
