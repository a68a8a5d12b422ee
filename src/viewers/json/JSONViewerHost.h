#pragma once

#include "viewers/common/SourceViewerHost.h"

#include <QString>

#include <optional>

// What the JSON window's controls show of its work state; UpdateContentActions derives it and
// the window applies it to its controls.
struct JSONViewerControlState {
  bool TrackWork = false;       // the stoppable work-progress sheet is tracked
  QString WorkCaption;          // "Opening JSON…" or "Preparing JSON…"
  bool TreeEnabled = false;
  bool SearchEnabled = false;
  bool ContentModeEnabled = false;
  bool UpdateToolbar = false;   // the toolbar is built and not closed
  bool SaveEnabled = false;     // "save-document"
  bool ExportEnabled = false;   // "export-source"
};

// The JSON window's side of the host: the content-mode popup and its control state.
// Implemented by the window; tests use a fake.
class JSONViewerHost : public SourceViewerHost {
 public:
  // Selected row of the content-mode popup: 0 Selected value, 1 Formatted document, 2 Source;
  // -1 when none is selected.
  virtual int ContentMode() const = 0;
  virtual void ApplyControlState(const JSONViewerControlState& state) = 0;
};
