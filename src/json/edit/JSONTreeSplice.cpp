#include "json/edit/JSONTreeSplice.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

namespace {

// Margins below the parser's own limits: near them, the whole text is parsed so that its
// refusal and message are the parser's.
constexpr int kDepthMargin = 2;
constexpr qint64 kNodeLimit = qint64(0xFFFFFFF0u) - 16;

}  // namespace

// Values begin in strictly rising order in document order, so a binary search finds it.
qint64 JSONTreeSplice::ValueAt(const JSONTree& tree, qint64 offset) {
  if (offset < 0) return -1;
  quint32 low = 0;
  quint32 high = tree.NodeCount();
  while (low < high) {
    const quint32 mid = low + (high - low) / 2;
    if (qint64(tree.ValueStart(mid)) < offset)
      low = mid + 1;
    else
      high = mid;
  }
  if (low == tree.NodeCount() || qint64(tree.ValueStart(low)) != offset) return -1;
  return low;
}

namespace {

// The comparison of long ranges, in shares on threads of their own.
bool SameBytes(const char* a, const char* b, qint64 size) {
  constexpr qint64 kSharedFrom = qint64(4) << 20;
  constexpr int kShares = 4;
  if (size < kSharedFrom) return std::memcmp(a, b, size_t(size)) == 0;
  const qint64 share = (size + kShares - 1) / kShares;
  bool same = true;
  std::vector<std::future<bool>> others;
  for (int k = 1; k < kShares; ++k) {
    const qint64 from = k * share;
    const qint64 length = std::min(share, size - from);
    if (length <= 0) break;
    auto compare = [a, b, from, length] { return std::memcmp(a + from, b + from, size_t(length)) == 0; };
    try {
      others.push_back(std::async(std::launch::async, compare));
    } catch (const std::system_error&) {
      same = compare() && same;  // no thread to be had: compared here
    }
  }
  same = std::memcmp(a, b, size_t(std::min(share, size))) == 0 && same;
  for (std::future<bool>& other : others) same = other.get() && same;
  return same;
}

// The note describes the new text exactly: old bytes around one replaced range.
bool Describes(const QByteArray& oldText, const QByteArray& newText, const JSONSpliceNote& note) {
  const qint64 oldSize = oldText.size();
  if (note.start < 0 || note.end < note.start || note.end > oldSize) return false;
  const qint64 delta = note.replacement.size() - (note.end - note.start);
  if (newText.size() != oldSize + delta) return false;
  const qint64 tail = oldSize - note.end;
  return SameBytes(newText.constData(), oldText.constData(), note.start) &&
         std::memcmp(newText.constData() + note.start, note.replacement.constData(),
                     size_t(note.replacement.size())) == 0 &&
         SameBytes(newText.constData() + note.start + note.replacement.size(), oldText.constData() + note.end, tail);
}

}  // namespace

std::shared_ptr<const JSONTree> JSONTreeSplice::Apply(const JSONTree& before, const QByteArray& newText,
                                                      const JSONSpliceNote& note, bool spliced) {
  const qint64 delta = note.replacement.size() - (note.end - note.start);
  if (newText.size() != before.mText.size() + delta) return nullptr;
  if (spliced) {
    std::shared_ptr<JSONTree> tree = Build(before, note);
    if (!tree) return nullptr;
    tree->mText = newText;
    tree->mData = tree->mText.constData();
    return tree;
  }
  // The comparison reads both whole texts, so it runs on a thread of its own beside the work
  // below, which reads neither; the tree is given only when it found them the same.
  auto described = [&] { return Describes(before.mText, newText, note); };
  std::future<bool> describing;
  try {
    describing = std::async(std::launch::async, described);
  } catch (const std::system_error&) {
    if (!described()) return nullptr;  // no thread to be had: compared here first
  }
  std::shared_ptr<JSONTree> tree = Build(before, note);
  if (!tree || (describing.valid() && !describing.get())) return nullptr;
  tree->mText = newText;
  tree->mData = tree->mText.constData();
  return tree;
}

std::shared_ptr<const JSONTree> JSONTreeSplice::Attach(std::future<std::shared_ptr<JSONTree>> building,
                                                       const JSONTree& before, const QByteArray& newText,
                                                       const JSONSpliceNote& note, bool spliced) {
  // Compared while the nodes may still be laid out.
  const bool described =
      spliced ? newText.size() == before.mText.size() + note.replacement.size() - (note.end - note.start)
              : Describes(before.mText, newText, note);
  std::shared_ptr<JSONTree> built = building.get();
  if (!built || !described) return nullptr;
  built->mText = newText;
  built->mData = built->mText.constData();
  return built;
}

std::shared_ptr<JSONTree> JSONTreeSplice::Build(const JSONTree& before, const JSONSpliceNote& note) {
  const QByteArray& oldText = before.mText;
  const JSONTree::Storage& old = before.mStore;
  const qint64 oldSize = oldText.size();
  const qint64 count = static_cast<qint64>(old.Count());
  // A tree from the simdjson walk keeps container ends that brackets would not give back.
  if (count == 0 || old.HasEnds()) return nullptr;
  if (note.start < 0 || note.end < note.start || note.end > oldSize) return nullptr;
  const qint64 delta = note.replacement.size() - (note.end - note.start);
  if (oldSize + delta > JSONTree::kMaxText) return nullptr;

  // first/last: the values replaced. enclosing: the containers around the edited place, whose
  // subtrees grow or shrink with it; parent: the innermost of them, whose entry count changes.
  qint64 first = 0;
  qint64 last = 0;
  qint64 parent = -1;
  int entries = 0;
  std::vector<quint32> enclosing;
  auto isContainer = [&](qint64 index) { return index >= 0 && before.IsContainer(quint32(index)); };
  if (note.kind == JSONSpliceNote::Kind::Insert) {
    parent = ValueAt(before, note.container);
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
    first = ValueAt(before, note.valueStart);
    if (first < 0 || qint64(before.ValueEnd(quint32(first))) != note.valueEnd) return nullptr;
    last = before.NextSibling(quint32(first));
    for (qint64 a = 0; a < first; ++a)
      if (isContainer(a) && qint64(before.NextSibling(quint32(a))) > first) enclosing.push_back(quint32(a));
    if (note.container < 0) {
      if (first != 0 || note.kind != JSONSpliceNote::Kind::Replace) return nullptr;
    } else {
      parent = ValueAt(before, note.container);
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
    if (!fragment || fragment->mStore.HasEnds() || !fragment->IsContainer(0) ||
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
  JSONTree::Storage& out = tree->mStore;
  // The tables at their full size at once: growing them maps them again on the way.
  out.Reserve(quint32(newCount), old.ContainerCount() + (fragment ? fragment->mStore.ContainerCount() : 0));

  // Values in their new order: kept before the edit (the enclosing containers grown), the
  // fragment's moved to where it stands, then the rest shifted; each container with its record.
  std::vector<JSONTree::Storage::Changed> grown;
  grown.reserve(enclosing.size());
  for (quint32 a : enclosing) {
    JSONTree::Container record = old.Record(a);
    record.subtreeEnd = quint32(qint64(record.subtreeEnd) + nodeDelta);
    if (qint64(a) == parent) record.childCount = quint32(qint64(record.childCount) + entries);
    grown.push_back({a, record});
  }
  if (out.CopyFrom(old, 0, quint32(first), 0, grown) != grown.size()) return nullptr;
  const qint64 shift = note.start - note.wrapOpen.size();
  const qint64 renumber = first - qint64(note.firstNode);
  for (qint64 j = first; j < first + fragmentNodes; ++j) {
    const quint32 k = quint32(j - first + note.firstNode);
    const bool container = fragment->IsContainer(k);
    const quint32 position = out.Add(quint32(qint64(fragment->ValueStart(k)) + shift), container);
    if (!container) continue;
    const JSONTree::Container record = fragment->mStore.Record(k);
    out.Close(position, quint32(j), quint32(qint64(record.subtreeEnd) + renumber), record.childCount);
  }
  out.CopyFrom(old, quint32(last), quint32(count), delta, {});
  out.Finish();
  return tree;
}
