#include "docengine/edit/JSONTreeSplice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The value that begins at offset: values begin in strictly rising order in document order, so
// a binary search finds it. -1 when no value begins there.
qint64 NodeAt(const LargeArray<quint32>& starts, qint64 offset) {
  if (offset < 0) return -1;
  const quint32* begin = starts.data();
  const quint32* end = begin + starts.size();
  const quint32* it = std::lower_bound(begin, end, offset, [](quint32 start, qint64 at) { return qint64(start) < at; });
  if (it == end || qint64(*it) != offset) return -1;
  return it - begin;
}

bool Bit(const LargeArray<quint64>& mask, qint64 index) { return (mask[size_t(index >> 6)] >> (index & 63)) & 1; }

// Margins below the parser's own limits: near them, the whole text is parsed so that its
// refusal and message are the parser's.
constexpr int kDepthMargin = 2;
constexpr qint64 kNodeLimit = qint64(0xFFFFFFF0u) - 16;

}  // namespace

std::shared_ptr<const JSONTree> JSONTreeSplice::Apply(const JSONTree& before, const QByteArray& newText,
                                                      const JSONSpliceNote& note) {
  const QByteArray& oldText = before.mText;
  const JSONTree::Storage& old = before.mStore;
  const qint64 oldSize = oldText.size();
  const qint64 count = static_cast<qint64>(old.starts.size());
  // A tree from the simdjson walk keeps container ends that brackets would not give back.
  if (count == 0 || !old.containerEnds.empty()) return nullptr;
  if (note.start < 0 || note.end < note.start || note.end > oldSize) return nullptr;
  const qint64 delta = note.replacement.size() - (note.end - note.start);
  if (newText.size() != oldSize + delta || newText.size() > JSONTree::kMaxText) return nullptr;
  // The note must describe the new text exactly: old bytes around one replaced range.
  const qint64 tail = oldSize - note.end;
  if (std::memcmp(newText.constData(), oldText.constData(), size_t(note.start)) != 0 ||
      std::memcmp(newText.constData() + note.start, note.replacement.constData(), size_t(note.replacement.size())) != 0 ||
      std::memcmp(newText.constData() + note.start + note.replacement.size(), oldText.constData() + note.end,
                  size_t(tail)) != 0)
    return nullptr;

  // first/last: the values replaced. enclosing: the containers around the edited place, whose
  // subtrees grow or shrink with it; parent: the innermost of them, whose entry count changes.
  qint64 first = 0;
  qint64 last = 0;
  qint64 parent = -1;
  int entries = 0;
  std::vector<quint32> enclosing;
  auto isContainer = [&](qint64 index) { return index >= 0 && before.IsContainer(quint32(index)); };
  if (note.kind == JSONSpliceNote::Kind::Insert) {
    parent = NodeAt(old.starts, note.container);
    if (!isContainer(parent) || qint64(before.ChildCount(quint32(parent))) != note.count) return nullptr;
    if (note.count == 0) {
      if (note.start != note.container + 1) return nullptr;
    } else {
      quint32 child = before.FirstChild(quint32(parent));
      for (qint64 k = 1; k < note.count; ++k) child = before.NextSibling(child);
      if (qint64(before.ValueEnd(child)) != note.lastEnd || note.start != note.lastEnd) return nullptr;
    }
    if (note.end != note.start) return nullptr;
    first = last = before.NextSibling(quint32(parent));
    for (qint64 a = 0; a <= parent; ++a)
      if (isContainer(a) && qint64(before.NextSibling(quint32(a))) > parent) enclosing.push_back(quint32(a));
    entries = 1;
  } else {
    first = NodeAt(old.starts, note.valueStart);
    if (first < 0 || qint64(before.ValueEnd(quint32(first))) != note.valueEnd) return nullptr;
    last = before.NextSibling(quint32(first));
    for (qint64 a = 0; a < first; ++a)
      if (isContainer(a) && qint64(before.NextSibling(quint32(a))) > first) enclosing.push_back(quint32(a));
    if (note.container < 0) {
      if (first != 0 || note.kind != JSONSpliceNote::Kind::Replace) return nullptr;
    } else {
      parent = NodeAt(old.starts, note.container);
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
    if (!fragment || !fragment->mStore.containerEnds.empty() || !fragment->IsContainer(0) ||
        fragment->NodeCount() <= note.firstNode)
      return nullptr;
    // Exactly the wrapper's own entries, and the new value the last of them.
    if (fragment->ChildCount(0) != note.firstNode || fragment->NextSibling(note.firstNode) != fragment->NodeCount())
      return nullptr;
    fragmentNodes = fragment->NodeCount() - note.firstNode;
    // Depths: a value of the fragment with k containers above it inside the wrapper has k - 1 +
    // the enclosing containers above it in the new text.
    std::vector<quint32> open;
    for (quint32 k = 0; k < fragment->NodeCount(); ++k) {
      while (!open.empty() && open.back() <= k) open.pop_back();
      if (!fragment->IsContainer(k)) continue;
      if (k >= note.firstNode && qint64(open.size()) - 1 + qint64(enclosing.size()) + kDepthMargin >= JSONTree::kMaxDepth)
        return nullptr;
      open.push_back(fragment->NextSibling(k));
    }
  }
  const qint64 nodeDelta = fragmentNodes - (last - first);
  const qint64 newCount = count + nodeDelta;
  if (newCount >= kNodeLimit) return nullptr;

  auto tree = std::make_shared<JSONTree>();
  tree->mText = newText;
  tree->mData = tree->mText.constData();
  JSONTree::Storage& out = tree->mStore;

  // Starts: kept before the edit, the fragment's moved to where it stands, the rest shifted.
  out.starts.reserve(size_t(newCount));
  for (qint64 k = 0; k < first; ++k) out.starts.push_back(old.starts[size_t(k)]);
  const qint64 shift = note.start - note.wrapOpen.size();
  for (qint64 k = note.firstNode; fragment && k < qint64(fragment->NodeCount()); ++k)
    out.starts.push_back(quint32(qint64(fragment->mStore.starts[size_t(k)]) + shift));
  const quint32 bytes = static_cast<quint32>(delta);
  for (qint64 k = last; k < count; ++k) out.starts.push_back(old.starts[size_t(k)] + bytes);

  // Which values are containers, 64 to a word, and the containers before each word.
  const size_t words = size_t((newCount + 63) / 64);
  out.containerMask.reserve(words);
  out.containerBase.reserve(words);
  auto newBit = [&](qint64 j) {
    if (j < first) return Bit(old.containerMask, j);
    if (j < first + fragmentNodes) return Bit(fragment->mStore.containerMask, j - first + note.firstNode);
    return Bit(old.containerMask, j - nodeDelta);
  };
  quint32 containers = 0;
  for (size_t w = 0; w < words; ++w) {
    const qint64 from = qint64(w) * 64;
    const qint64 to = std::min<qint64>(from + 64, newCount);
    quint64 word = 0;
    if (to <= first) {
      word = old.containerMask[w];
    } else if (from >= first + fragmentNodes) {
      // A whole word of the shifted rest: two old words put together.
      const qint64 source = from - nodeDelta;
      const qint64 at = source >> 6;
      const int offset = int(source & 63);
      word = old.containerMask[size_t(at)] >> offset;
      if (offset && size_t(at + 1) < old.containerMask.size()) word |= old.containerMask[size_t(at + 1)] << (64 - offset);
    } else {
      for (qint64 j = from; j < to; ++j)
        if (newBit(j)) word |= quint64(1) << (j - from);
    }
    if (to - from < 64) word &= (quint64(1) << (to - from)) - 1;
    out.containerMask.push_back(word);
    out.containerBase.push_back(containers);
    containers += quint32(__builtin_popcountll(word));
  }

  // Container records in document order: those before the edit (the enclosing ones grown), the
  // fragment's, then the rest, their subtree ends moved by the change in the number of values.
  out.containers.reserve(containers);
  qint64 keptContainers = 0;
  for (qint64 w = 0; w < (first + 63) / 64; ++w) {
    const qint64 from = w * 64;
    quint64 word = old.containerMask[size_t(w)];
    if (first - from < 64) word &= (quint64(1) << (first - from)) - 1;
    keptContainers += __builtin_popcountll(word);
  }
  for (qint64 k = 0; k < keptContainers; ++k) out.containers.push_back(old.containers[size_t(k)]);
  for (const quint32 a : enclosing) {
    JSONTree::Container& record = out.containers[size_t(&before.Record(a) - old.containers.data())];
    record.subtreeEnd = quint32(qint64(record.subtreeEnd) + nodeDelta);
    if (qint64(a) == parent) record.childCount = quint32(qint64(record.childCount) + entries);
  }
  if (fragment) {
    const qint64 renumber = first - qint64(note.firstNode);
    for (quint32 k = note.firstNode; k < fragment->NodeCount(); ++k) {
      if (!fragment->IsContainer(k)) continue;
      JSONTree::Container record = fragment->Record(k);
      record.subtreeEnd = quint32(qint64(record.subtreeEnd) + renumber);
      out.containers.push_back(record);
    }
  }
  qint64 removedContainers = 0;
  for (qint64 k = first; k < last; ++k) removedContainers += Bit(old.containerMask, k);
  const quint32 renumbered = static_cast<quint32>(nodeDelta);
  for (size_t k = size_t(keptContainers + removedContainers); k < old.containers.size(); ++k) {
    JSONTree::Container record = old.containers[k];
    record.subtreeEnd += renumbered;
    out.containers.push_back(record);
  }
  if (out.containers.size() != containers) return nullptr;
  return tree;
}
