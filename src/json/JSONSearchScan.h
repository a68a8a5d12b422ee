#pragma once

#include "json/model/JSONTree.h"

#include <QString>
#include <QStringMatcher>

#include <functional>
#include <string>
#include <vector>

// A quick pass over a parsed tree that answers whether a SEARCH can find anything, without the
// sorted walk, labels or paths as QStrings. It first looks for the query's longest piece that
// must lie inside one key or value in the raw source bytes (and in the few strings an escape
// changes); where that is nowhere, nothing can match. Otherwise it goes node by node: a node's
// search text is its label, a space, its path and, for a scalar, a space and its text, built as
// ASCII bytes in reused buffers. Where that cannot be done exactly (a non-ASCII query or key, an
// unusual key) it says Unknown and the full walk decides; a non-ASCII value is matched exactly
// through QString.
namespace JSONSearchScan {

enum class Answer { NoHit, Hit, Unknown };

Answer Scan(const JSONTree& tree, const QString& query, const std::function<bool()>& cancelled);

// Where in the source a node's search text can take the query's anchor (the piece the raw pass
// looks for): the anchor's raw occurrences, characters beyond ASCII that fold into its letters,
// and strings whose escapes decode, or as a key quote again, into text holding it. A subtree
// whose key and value span hold none, and whose path lacks the anchor, has no match in it, so a
// walk with hits can pass it by without building its labels and paths.
class Spots {
 public:
  // False where they cannot cut a walk: the query has no anchor, they are too many to be worth
  // it, or cancelled answered true.
  bool Find(const JSONTree& tree, const QString& query, const std::function<bool()>& cancelled);
  bool Empty() const { return mOffsets.empty(); }
  // Whether a spot lies in the source bytes [from, to).
  bool Within(quint32 from, quint32 to) const;
  // Whether a node's subtree may hold a match, its path aside: its key (a member) through the
  // end of its last key or scalar.
  bool InSubtree(const JSONTree& tree, quint32 node, bool member) const;
  // Whether a text of the walk (a path step) holds the anchor, folded as the walk folds.
  bool InText(const QString& text) const { return mMatcher.indexIn(text) >= 0; }

 private:
  std::vector<quint32> mOffsets;  // ascending
  QStringMatcher mMatcher;
};

}  // namespace JSONSearchScan
