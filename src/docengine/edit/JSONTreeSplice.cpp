#include "docengine/edit/JSONTreeSplice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Node = JSONTree::Node;

// The node whose value begins at offset: values begin in strictly rising order in a pre-order
// array, so a binary search finds it. -1 when no value begins there.
qint64 NodeAt(const JSONTree::NodeArray& nodes, qint64 offset) {
  if (offset < 0) return -1;
  const auto it = std::lower_bound(nodes.begin(), nodes.end(), offset,
                                   [](const Node& n, qint64 at) { return qint64(n.valueStart) < at; });
  if (it == nodes.end() || qint64(it->valueStart) != offset) return -1;
  return it - nodes.begin();
}

quint32 Shifted(quint32 value, qint64 by) { return static_cast<quint32>(qint64(value) + by); }

// Margins below the parser's own limits: near them, the whole text is parsed so that its
// refusal and message are the parser's.
constexpr int kDepthMargin = 2;
constexpr qint64 kNodeLimit = qint64(0xFFFFFFF0u) - 16;

}  // namespace

std::shared_ptr<const JSONTree> JSONTreeSplice::Apply(const JSONTree& before, const QByteArray& newText,
                                                      const JSONSpliceNote& note) {
  const QByteArray& oldText = before.mText;
  const JSONTree::NodeArray& nodes = before.mNodes;
  const qint64 oldSize = oldText.size();
  const qint64 count = static_cast<qint64>(nodes.size());
  if (count == 0 || note.start < 0 || note.end < note.start || note.end > oldSize) return nullptr;
  const qint64 delta = note.replacement.size() - (note.end - note.start);
  if (newText.size() != oldSize + delta || newText.size() > JSONTree::kMaxText) return nullptr;
  // The note must describe the new text exactly: old bytes around one replaced range.
  const qint64 tail = oldSize - note.end;
  if (std::memcmp(newText.constData(), oldText.constData(), size_t(note.start)) != 0 ||
      std::memcmp(newText.constData() + note.start, note.replacement.constData(), size_t(note.replacement.size())) != 0 ||
      std::memcmp(newText.constData() + note.start + note.replacement.size(), oldText.constData() + note.end,
                  size_t(tail)) != 0)
    return nullptr;

  // first/last: the nodes replaced. enclosing: the containers around the edited place, which
  // grow or shrink with it; parent: the innermost of them, whose entry count changes by entries.
  qint64 first = 0;
  qint64 last = 0;
  qint64 parent = -1;
  int entries = 0;
  std::vector<quint32> enclosing;
  auto isContainer = [&](qint64 index) { return index >= 0 && before.IsContainer(static_cast<quint32>(index)); };
  if (note.kind == JSONSpliceNote::Kind::Insert) {
    parent = NodeAt(nodes, note.container);
    if (!isContainer(parent) || qint64(before.ChildCount(quint32(parent))) != note.count) return nullptr;
    const Node& p = nodes[size_t(parent)];
    if (note.count == 0) {
      if (note.start != qint64(p.valueStart) + 1) return nullptr;
    } else {
      quint32 child = before.FirstChild(quint32(parent));
      for (qint64 k = 1; k < note.count; ++k) child = before.NextSibling(child);
      if (qint64(nodes[child].valueEnd) != note.lastEnd || note.start != note.lastEnd) return nullptr;
    }
    if (note.end != note.start) return nullptr;
    first = last = p.subtreeEnd;
    for (qint64 a = 0; a <= parent; ++a)
      if (qint64(nodes[size_t(a)].subtreeEnd) > parent) enclosing.push_back(quint32(a));
    entries = 1;
  } else {
    first = NodeAt(nodes, note.valueStart);
    if (first < 0 || qint64(nodes[size_t(first)].valueEnd) != note.valueEnd) return nullptr;
    last = nodes[size_t(first)].subtreeEnd;
    for (qint64 a = 0; a < first; ++a)
      if (qint64(nodes[size_t(a)].subtreeEnd) > first) enclosing.push_back(quint32(a));
    if (note.container < 0) {
      if (first != 0 || note.kind != JSONSpliceNote::Kind::Replace) return nullptr;
    } else {
      parent = NodeAt(nodes, note.container);
      if (!isContainer(parent) || enclosing.empty() || qint64(enclosing.back()) != parent) return nullptr;
    }
    entries = note.kind == JSONSpliceNote::Kind::Remove ? -1 : 0;
  }
  if (parent >= 0) {
    const qint64 children = qint64(before.ChildCount(quint32(parent))) + entries;
    if (children < 0 || children >= qint64(JSONTree::kChildMask) - 1) return nullptr;
  }

  // The inserted text, parsed on its own inside a container of its own.
  std::shared_ptr<const JSONTree> fragment;
  qint64 fragmentNodes = 0;
  if (note.kind != JSONSpliceNote::Kind::Remove) {
    JSONTree::ParseError error;
    fragment = JSONTree::Parse(note.wrapOpen + note.replacement + note.wrapClose, error);
    if (!fragment || !fragment->IsContainer(0) || fragment->NodeCount() <= note.firstNode) return nullptr;
    // Exactly the wrapper's own entries, and the new value the last of them.
    if (fragment->ChildCount(0) != note.firstNode || fragment->At(note.firstNode).subtreeEnd != fragment->NodeCount())
      return nullptr;
    fragmentNodes = fragment->NodeCount() - note.firstNode;
    // Depths: a value of the fragment with k containers above it inside the wrapper has k - 1 +
    // the enclosing containers above it in the new text.
    std::vector<quint32> open;
    for (quint32 k = 0; k < fragment->NodeCount(); ++k) {
      while (!open.empty() && open.back() <= k) open.pop_back();
      if (k >= note.firstNode && fragment->IsContainer(k) &&
          qint64(open.size()) - 1 + qint64(enclosing.size()) + kDepthMargin >= JSONTree::kMaxDepth)
        return nullptr;
      if (fragment->IsContainer(k)) open.push_back(fragment->At(k).subtreeEnd);
    }
  }
  const qint64 nodeDelta = fragmentNodes - (last - first);
  if (count + nodeDelta >= kNodeLimit) return nullptr;

  auto tree = std::make_shared<JSONTree>();
  tree->mText = newText;
  JSONTree::NodeArray& out = tree->mNodes;
  out.reserve(size_t(count + nodeDelta));
  out.insert(out.end(), nodes.begin(), nodes.begin() + first);
  for (const quint32 a : enclosing) {
    out[a].valueEnd = Shifted(out[a].valueEnd, delta);
    out[a].subtreeEnd = Shifted(out[a].subtreeEnd, nodeDelta);
  }
  if (parent >= 0) out[size_t(parent)].bits = Shifted(out[size_t(parent)].bits, entries);
  if (fragment) {
    const qint64 shift = note.start - note.wrapOpen.size();
    const qint64 renumber = first - qint64(note.firstNode);
    for (quint32 k = note.firstNode; k < fragment->NodeCount(); ++k) {
      Node n = fragment->At(k);
      n.valueStart = Shifted(n.valueStart, shift);
      n.valueEnd = Shifted(n.valueEnd, shift);
      n.subtreeEnd = Shifted(n.subtreeEnd, renumber);
      out.push_back(n);
    }
  }
  // The rest is copied whole and shifted in place: one plain loop the compiler vectorises.
  const size_t from = out.size();
  out.insert(out.end(), nodes.begin() + last, nodes.end());
  const quint32 bytes = static_cast<quint32>(delta);
  const quint32 renumbered = static_cast<quint32>(nodeDelta);
  Node* moved = out.data() + from;
  const size_t moving = out.size() - from;
  for (size_t k = 0; k < moving; ++k) {
    moved[k].valueStart += bytes;
    moved[k].valueEnd += bytes;
    moved[k].subtreeEnd += renumbered;
  }
  return tree;
}
