// The copies an edit makes: a tree for the edited source that shares every block the edit left
// alone, with the offsets after the edit moved.
#include "xml/model/XMLTree.h"

#include "core/DocumentText.h"

#include <algorithm>
#include <limits>

quint32 XMLTree::AddName(const QByteArray& name) {
  mNames.push_back(name);
  mNameTexts.push_back(DocumentText::FromUtf8(name));
  return static_cast<quint32>(mNames.size() - 1);
}

std::shared_ptr<XMLTree> XMLTree::CopyFor(const QByteArray& newSource,
                                          const std::function<quint32(quint32)>& moved) const {
  auto tree = std::make_shared<XMLTree>();
  tree->mSource = newSource;
  tree->mOwnText = mOwnText;
  tree->mEncoding = mEncoding;
  tree->mEntities = mEntities;
  tree->mDeclaresAttributes = mDeclaresAttributes;
  tree->mNames = mNames;
  tree->mNameTexts = mNameTexts;
  if (mRootOpen != kNone && mRootFinish != kNone) {
    tree->mRootOpen = moved(mRootOpen);
    tree->mRootFinish = moved(mRootFinish);
  }
  return tree;
}

void XMLTree::StoreWhole(Node& node, quint32 index, quint32 rebuilt, const std::vector<quint32>& oldShifts,
                         qint64 delta) {
  const quint32 block = NodeBlocks::BlockOf(index);
  if (block < rebuilt || (node.y & kOwn)) return;
  const quint32 x = oldShifts.empty() ? node.x : node.x + oldShifts[block];
  node.x = static_cast<quint32>(x + delta);
}

void XMLTree::KeepShiftsBefore(quint32 rebuilt, const std::vector<quint32>& oldShifts) {
  mNodeShifts.assign(mNodes.BlockCount(), 0);
  for (size_t b = 0; b < rebuilt && b < oldShifts.size(); ++b) mNodeShifts[b] = oldShifts[b];
}

std::shared_ptr<XMLTree> XMLTree::Moved(const QByteArray& newSource, const std::vector<Shift>& shifts, quint32 changed,
                                        const std::function<qint64(quint32)>& runDelta, quint32 firstAttribute) const {
  // Shifts in order of place, each with the sum of the deltas up to it.
  std::vector<Shift> moves = shifts;
  std::sort(moves.begin(), moves.end(), [](const Shift& a, const Shift& b) { return a.at < b.at; });
  qint64 sum = 0;
  for (Shift& move : moves) move.delta = (sum += move.delta);
  const auto moved = [&moves](quint32 offset) -> quint32 {
    qint64 delta = 0;
    for (const Shift& move : moves) {
      if (offset < move.at) break;
      delta = move.delta;
    }
    return static_cast<quint32>(offset + delta);
  };
  std::shared_ptr<XMLTree> tree = CopyFor(newSource, moved);
  // A block of nodes wholly in one run only moves, and is shared; the others are copied with
  // their texts' offsets moved.
  const size_t blocks = mNodes.BlockCount();
  tree->mNodeShifts.assign(blocks, 0);
  std::vector<char> shared(blocks, 0);
  for (size_t b = 0; b < blocks; ++b) {
    const quint32 first = static_cast<quint32>(b) << NodeBlocks::kShift;
    const quint32 last = std::min<quint32>(first + NodeBlocks::kMask, NodeCount() - 1);
    const quint32 old = mNodeShifts.empty() ? 0 : mNodeShifts[b];
    const bool one = runDelta(first) == runDelta(last) && !(changed >= first && changed <= last);
    shared[b] = one;
    tree->mNodeShifts[b] = one ? static_cast<quint32>(old + runDelta(first)) : old;
  }
  tree->mNodes = mNodes.CopySharing(
      std::min(changed, NodeCount()), [&](quint32 b) { return shared[b] != 0; },
      [&](quint32 index, Node& node) {
        if ((node.bits >> kKindShift) != 0 && !(node.y & kOwn)) node.x = static_cast<quint32>(node.x + runDelta(index));
      });
  tree->mAttributes = mAttributes.CopyChangedFrom(firstAttribute, [&](Attribute& attribute) {
    if (!(attribute.length & kOwn)) attribute.start = moved(attribute.start);
  });
  return tree;
}

std::shared_ptr<const XMLTree> XMLTree::Renamed(const QByteArray& newSource, quint32 element, const QByteArray& name,
                                                const std::vector<Shift>& shifts) const {
  if (element >= NodeCount() || !IsElement(element) || newSource.size() >= std::numeric_limits<int>::max() ||
      shifts.empty() || shifts.size() > 2)
    return nullptr;
  // The same id is the same name: an existing name keeps its id.
  quint32 id = NameId(name);
  if (id == kNone && mNames.size() > kNameMask) return nullptr;
  // The nodes of the element's content lie between the shifts of its two tags, those after its
  // subtree past both.
  const quint32 contentEnd = SubtreeEnd(element);
  const bool ordered = shifts.size() < 2 || shifts.front().at <= shifts.back().at;
  const qint64 inside = (ordered ? shifts.front() : shifts.back()).delta;
  const qint64 after = shifts.size() == 2 ? shifts.front().delta + shifts.back().delta : inside;
  std::shared_ptr<XMLTree> tree = Moved(
      newSource, shifts, element,
      [&](quint32 node) -> qint64 { return node <= element ? 0 : node < contentEnd ? inside : after; },
      FirstAttributeFrom(element));
  if (id == kNone) id = tree->AddName(name);
  tree->mNodes.Update(element, [id](Node& renamed) { renamed.bits = (renamed.bits & ~kNameMask) | id; });
  return tree;
}

std::shared_ptr<const XMLTree> XMLTree::WithText(const QByteArray& newSource, quint32 node, quint32 start, quint32 length,
                                                 quint32 oldEnd, qint64 delta) const {
  if (node >= NodeCount() || IsElement(node) || newSource.size() >= std::numeric_limits<int>::max() ||
      start + static_cast<qint64>(length) > newSource.size())
    return nullptr;
  const Kind kind = KindOf(node);
  if (kind != Kind::Text && kind != Kind::CDATA && kind != Kind::Comment) return nullptr;
  std::shared_ptr<XMLTree> tree = Moved(
      newSource, {{oldEnd, delta}}, node, [&](quint32 n) -> qint64 { return n <= node ? 0 : delta; },
      FirstAttributeFrom(node + 1));
  const quint32 shift = tree->mNodeShifts.empty() ? 0 : tree->mNodeShifts[NodeBlocks::BlockOf(node)];
  tree->mNodes.Update(node, [&](Node& changed) {
    changed.x = start - shift;
    changed.y = length;
    if (kind == Kind::Text) {
      if (Blank(newSource.constData() + start, length)) changed.bits |= kBlank;
      else changed.bits &= ~kBlank;
    }
  });
  return tree;
}

std::shared_ptr<const XMLTree> XMLTree::WithChild(const QByteArray& newSource, quint32 element, const QByteArray& name,
                                                  quint32 at, qint64 delta, quint32 textStart, quint32 textLength) const {
  if (element >= NodeCount() || !IsElement(element) || newSource.size() >= std::numeric_limits<int>::max() ||
      NodeCount() >= kNone - 3 || name.isEmpty() || textStart + static_cast<qint64>(textLength) > newSource.size() ||
      (textLength & kOwn))
    return nullptr;
  quint32 id = NameId(name);
  if (id == kNone && mNames.size() > kNameMask) return nullptr;
  const auto moved = [&](quint32 offset) { return offset >= at ? static_cast<quint32>(offset + delta) : offset; };
  std::shared_ptr<XMLTree> tree = CopyFor(newSource, moved);
  if (id == kNone) id = tree->AddName(name);

  // The new nodes stand where the element's subtree ended; the nodes from there on move up by
  // their count, and so do the subtree ends of the element and the elements above it.
  const quint32 place = SubtreeEnd(element);
  const quint32 count = textLength > 0 ? 2 : 1;
  quint32 lastChild = kNone;
  for (quint32 c = FirstChild(element); c != kNone; c = NextSibling(c)) lastChild = c;
  std::vector<Node> inserted;
  inserted.push_back({(0u << kKindShift) | id | kLastChild | (textLength > 0 ? kChildren : 0) |
                          (Preserves(element) ? kPreserve : 0),
                      place + count, kNone});
  if (textLength > 0) {
    Node text{(1u << kKindShift) | kLastChild, textStart, textLength};
    if (Blank(newSource.constData() + textStart, textLength)) text.bits |= kBlank;
    inserted.push_back(text);
  }
  // The blocks from the new nodes' on are built again with their texts' offsets whole; those
  // before keep their shifts and are shared unless they hold a node that changes.
  const quint32 rebuilt = NodeBlocks::BlockOf(place);
  std::vector<char> changes(mNodes.BlockCount(), 0);
  if (lastChild != kNone) changes[NodeBlocks::BlockOf(lastChild)] = 1;
  for (quint32 n = 0; n <= element; ++n) {
    if (!IsElement(n)) continue;
    if (mNodes[n].x >= place) {
      changes[NodeBlocks::BlockOf(n)] = 1;  // the element or one above it
    } else {
      n = mNodes[n].x - 1;  // past a subtree that ends before the new nodes
    }
  }
  const std::vector<quint32> oldShifts = mNodeShifts;
  tree->mNodes = mNodes.CopySplicing(
      place, 0, inserted, [&](quint32 b) { return changes[b] == 0; },
      [&](quint32 index, Node& node) {
        if (index == lastChild) node.bits &= ~kLastChild;
        if ((node.bits >> kKindShift) == 0) {
          if (node.x > place || (node.x == place && index <= element)) node.x += count;
          if (index == element) node.bits |= kChildren;
          return;
        }
        StoreWhole(node, index, rebuilt, oldShifts, index >= place ? delta : 0);
      });
  tree->KeepShiftsBefore(rebuilt, oldShifts);
  tree->mAttributes = mAttributes.CopyChangedFrom(FirstAttributeFrom(place), [&](Attribute& attribute) {
    if (!(attribute.length & kOwn)) attribute.start = moved(attribute.start);
  });
  return tree;
}

std::shared_ptr<const XMLTree> XMLTree::WithoutChild(const QByteArray& newSource, quint32 parent, quint32 element,
                                                     quint32 at, qint64 delta) const {
  if (parent >= NodeCount() || !IsElement(parent) || element <= parent || element >= SubtreeEnd(parent) ||
      !IsElement(element) || newSource.size() >= std::numeric_limits<int>::max())
    return nullptr;
  quint32 before = kNone;
  quint32 c = FirstChild(parent);
  for (; c != kNone && c != element; c = NextSibling(c)) before = c;
  if (c != element) return nullptr;  // not a child of parent
  const auto moved = [&](quint32 offset) { return offset >= at ? static_cast<quint32>(offset + delta) : offset; };
  std::shared_ptr<XMLTree> tree = CopyFor(newSource, moved);

  // The element's subtree goes, with its attributes; the nodes after it move down by its count,
  // and so do the subtree ends of the elements above it and the first attributes of the
  // elements after it.
  const quint32 end = SubtreeEnd(element);
  const quint32 count = end - element;
  const quint32 firstAttribute = FirstAttributeFrom(element);
  const quint32 attributesAfter = FirstAttributeFrom(end);
  const quint32 attributes = attributesAfter - firstAttribute;
  const bool wasLast = NextSibling(element) == kNone;
  const quint32 rebuilt = NodeBlocks::BlockOf(element);
  std::vector<char> changes(mNodes.BlockCount(), 0);
  if (before != kNone) changes[NodeBlocks::BlockOf(before)] = 1;
  for (quint32 n = 0; n < element; ++n) {
    if (!IsElement(n)) continue;
    if (mNodes[n].x >= end) changes[NodeBlocks::BlockOf(n)] = 1;  // one above it
    else if (mNodes[n].x <= element) n = mNodes[n].x - 1;                  // past a subtree before it
  }
  const std::vector<quint32> oldShifts = mNodeShifts;
  tree->mNodes = mNodes.CopySplicing(
      element, count, {}, [&](quint32 b) { return changes[b] == 0; },
      [&](quint32 index, Node& node) {
        if (index == before && wasLast) node.bits |= kLastChild;
        if (index == parent && before == kNone && wasLast) node.bits &= ~kChildren;
        if ((node.bits >> kKindShift) == 0) {
          if (node.x >= end) node.x -= count;
          if (index >= end && node.y != kNone) node.y -= attributes;
          return;
        }
        StoreWhole(node, index, rebuilt, oldShifts, index >= end ? delta : 0);
      });
  tree->KeepShiftsBefore(rebuilt, oldShifts);
  tree->mAttributes = mAttributes.CopySplicing(
      firstAttribute, attributes, {}, [](quint32) { return true; }, [&](quint32, Attribute& attribute) {
        if (!(attribute.length & kOwn)) attribute.start = moved(attribute.start);
      });
  return tree;
}
