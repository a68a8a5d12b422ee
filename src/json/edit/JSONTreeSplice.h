#pragma once

#include "json/model/JSONTree.h"
#include "json/edit/JSONSpliceNote.h"

#include <QByteArray>

#include <future>
#include <memory>

// The tree of a JSON text after one edit, made from the tree of the text before it: the nodes
// before the edited range are kept, those after it are shifted, and only the inserted text is
// parsed. Nothing is made (nullptr) whenever the result might differ from parsing the new text
// whole — the tree does not match the note, the inserted text does not parse, or a limit of
// the parser (depth, entries, size) comes near — and the caller parses it whole instead.
class JSONTreeSplice {
 public:
  // spliced: newText was made by the note from before's own text (the same buffer), so it is
  // not compared with it again.
  static std::shared_ptr<const JSONTree> Apply(const JSONTree& before, const QByteArray& newText,
                                               const JSONSpliceNote& note, bool spliced = false);
  // Apply in two steps, so that the nodes are laid out while the new text is still being made:
  // Build reads the tree before and the note only (never the new text) and gives the new
  // tree without its text; Attach gives it the new text once the note is found to describe it.
  static std::shared_ptr<JSONTree> Build(const JSONTree& before, const JSONSpliceNote& note);
  static std::shared_ptr<const JSONTree> Attach(std::future<std::shared_ptr<JSONTree>> building, const JSONTree& before,
                                                const QByteArray& newText, const JSONSpliceNote& note,
                                                bool spliced = false);
  // The value that begins at offset, or -1 when none does.
  static qint64 ValueAt(const JSONTree& tree, qint64 offset);
  // The tree came from the strict direct pass, so its text is well-formed JSON (the simdjson walk
  // that stands in after a refusal lets some malformed text through).
  static bool Strict(const JSONTree& tree) { return !tree.mStore.HasEnds(); }
};
