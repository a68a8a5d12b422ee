// The tree of an edited JSON text made by splicing the tree before the edit: where the splice
// gives a tree, it is the tree a whole parse of the new text gives, value for value. The input's
// first byte picks the value replaced, its first line is the document and the rest the new value.
// A first byte from 128 on takes three more: the document is an array of that many copies of
// the line (thousands of values, so the values after the edit are copied block by block), and
// the value replaced is picked among all of them.
#include "FuzzSupport.h"

#include "json/model/JSONTree.h"
#include "json/edit/JSONSourceEditTask.h"
#include "json/edit/JSONTreeSplice.h"
#include "json/edit/JSONSpliceNote.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char* kName = "json_splice";

// The value start of each node's container, -1 for the root.
std::vector<qint64> Containers(const JSONTree& tree) {
  std::vector<qint64> parents(tree.NodeCount(), -1);
  std::vector<quint32> open;
  for (quint32 i = 0; i < tree.NodeCount(); ++i) {
    while (!open.empty() && tree.NextSibling(open.back()) <= i) open.pop_back();
    if (!open.empty()) parents[i] = tree.ValueStart(open.back());
    if (tree.IsContainer(i)) open.push_back(i);
  }
  return parents;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned pick = FuzzSupport::Choice(data, size, 256);
  unsigned copies = 0;
  if (pick >= 128) {
    copies = 2 + FuzzSupport::Choice(data, size, 256);
    pick = FuzzSupport::Choice(data, size, 256) << 8;
    pick |= FuzzSupport::Choice(data, size, 256);
  }
  const uint8_t* line = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
  if (!line) return 0;
  QByteArray text(reinterpret_cast<const char*>(data), qsizetype(line - data));
  if (copies > 0) {
    const QByteArray one = text;
    text = "[" + one;
    for (unsigned k = 1; k < copies; ++k) text += ",\n" + one;
    text += "]";
  }
  const QByteArray replacement(reinterpret_cast<const char*>(line + 1), qsizetype(size - size_t(line - data) - 1));
  JSONTree::ParseError error;
  const auto before = JSONTree::Parse(text, error);
  if (!before) return 0;
  const quint32 node = pick % before->NodeCount();
  JSONSpliceNote note;
  note.kind = JSONSpliceNote::Kind::Replace;
  note.container = Containers(*before)[node];
  note.valueStart = before->ValueStart(node);
  note.valueEnd = before->ValueEnd(node);
  note.start = note.valueStart;
  note.end = note.valueEnd;
  note.replacement = replacement;
  note.wrapOpen = "[";
  note.wrapClose = "]";
  const QByteArray newText = text.left(note.start) + replacement + text.mid(note.end);
  const auto spliced = JSONTreeSplice::Apply(*before, newText, note);
  const auto whole = JSONTree::Parse(newText, error);
  if (!spliced) return 0;
  FUZZ_CHECK(whole, kName, QStringLiteral("a splice gave a tree for a text that does not parse"));
  FUZZ_CHECK(spliced->NodeCount() == whole->NodeCount(), kName, QStringLiteral("a splice gave another count of values"));
  for (quint32 i = 0; i < whole->NodeCount(); ++i) {
    const JSONTree::Node a = spliced->At(i);
    const JSONTree::Node b = whole->At(i);
    FUZZ_CHECK(a.valueStart == b.valueStart && a.valueEnd == b.valueEnd && a.subtreeEnd == b.subtreeEnd && a.bits == b.bits,
               kName, QStringLiteral("a splice differs from the whole parse at value %1").arg(i));
  }
  return 0;
}
