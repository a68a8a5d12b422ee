#pragma once

#include "docengine/ContentWorkerResult.h"
#include "docengine/edit/DestinationSnapshotInfo.h"

#include <QStringList>
#include <QVariantList>

#include <optional>

// The answers of tree edits, save checks, saves and the formatted view.
namespace ContentWork {

struct TreeEditResult : ParsedSource {
  std::optional<QStringList> reveal;
  QVariantList revealParts;  // JSON: the steps of reveal's last path, one a level
  std::optional<QString> preview;
  std::optional<SourceNodeRow> selectedRow;
  std::optional<SourceNodeRow> parentRow;
  std::optional<SourceNodeRow> valueRow;
  std::optional<bool> leafHidden;
  std::optional<XMLNodeDetails> details;
  std::optional<qint64> oldChildCount;
  std::optional<bool> adjacentText;
  std::optional<qint64> leafIndex;
  std::optional<int> leafType;
  std::optional<QString> leafValue;
};

struct ExportPrepareResult : ContentWorkerResult {
  std::optional<DestinationSnapshotInfo> snapshot;
};

struct ExportResult : ContentWorkerResult {
  // A document save's: the file written, looked at once it was published, with the hex of the
  // bytes written (an export reports none).
  std::optional<Files::FileSnapshot> file;
  std::optional<bool> saved;
};

struct DisplayResult : ContentWorkerResult {
  std::optional<QString> text;
};

}  // namespace ContentWork
