#pragma once

#include "tree/ContentWorkerRequest.h"
#include "tree/edit/SourceWriter.h"

// The editing side of an engine, as the worker reaches it: the kind's tree edits and content
// pane, and the writer part its saves go through. An engine is one object: its reading task
// (StructuredSourceTask) and this side; it gives its writer the kind's save steps (the
// SourceWriter::Kind hooks).
//
// Failures are thrown (InvalidArgumentException, IOException, RuntimeException) with the text
// to show; the worker body turns them into the result's "error".
class SourceEditing : public SourceWriter::Kind {
 public:
  // TREE_EDIT, made by the engine of the document's kind, with the document file's snapshot for
  // the next save taken beside it (SourceFileSnapshots::KeepBeside).
  virtual void PrepareTreeEdit(const ContentWork::TreeEdit& request, ContentWork::TreeEditResult& result) = 0;
  // DISPLAY: what the JSON window's content pane shows of the document in its mode; a kind
  // without content modes answers nothing.
  virtual void PrepareDisplay(const ContentWork::Display& /*request*/, ContentWork::DisplayResult& /*result*/) {}
  // EXPORT_PREPARE and EXPORT: the destination checks and the save.
  virtual SourceWriter& Writer() = 0;
};
