#pragma once

#include "viewers/common/SourceViewerWork.h"

#include <QString>

#include <optional>

// What the JSON window's controls show of its work state; UpdateContentActions derives it and
// the window applies it to its controls.
struct JSONViewerControlState : SourceViewerControlState {
  bool ContentModeEnabled = false;
};

// The JSON window's side of the host: the content-mode popup and its control state.
// Implemented by the window; tests use a fake.
class JSONViewerHost : public virtual SourceViewerHost {
 public:
  // Selected row of the content-mode popup: 0 Selected value, 1 Formatted document, 2 Source;
  // -1 when none is selected.
  virtual int ContentMode() const = 0;
  virtual void ApplyControlState(const JSONViewerControlState& state) = 0;
};
