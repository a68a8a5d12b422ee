#pragma once

#include "docengine/ContentWorkerResult.h"
#include "docengine/edit/DestinationSnapshotInfo.h"

#include <QStringList>

#include <optional>

// The result keys of tree edits, save checks and saves, on top of the common ones ("error",
// "bytes", "root", "rootRow", "signature", "identity" …).
struct ContentWorkerEditResult : ContentWorkerResult {
  // TREE_EDIT
  std::optional<QStringList> reveal;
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

  // EXPORT_PREPARE and EXPORT
  std::optional<DestinationSnapshotInfo> snapshot;
  std::optional<bool> saved;
};
