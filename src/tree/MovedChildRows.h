#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>

// Child rows listed from a tree, moved onto the tree an edit made: a copy naming the new tree and
// each node's new number, or nothing when a node did not move (the edit removed it), so the old
// listing stays with its own tree.
template <class Rows, class Moved, class Tree>
std::shared_ptr<Rows> MovedChildRows(const Rows& listed, const Moved& moved, Tree tree) {
  auto rows = std::make_shared<Rows>(listed);
  for (quint32& node : rows->Nodes) {
    const std::optional<quint32> now = moved.Moved(node);
    if (!now) return nullptr;
    node = *now;
  }
  rows->Tree = std::move(tree);
  return rows;
}
