#pragma once

#include "json/model/JSONTree.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace ContentWork {

// JSON: how the nodes of the edited source's tree stand in the new one, when that was made from
// it: a node before first keeps its number, one from last on is numbered delta further on, and
// those between are the edited value's (the new value begins at first when one replaced it).
struct MovedNodes {
  std::shared_ptr<const JSONTree> from;
  quint32 first = 0;
  quint32 last = 0;
  qint64 delta = 0;
  bool replaced = false;
  // The node of the new tree that stands for node of the old one; nullopt for one the edit took.
  std::optional<quint32> Moved(quint32 node) const {
    if (node < first) return node;
    if (node >= last) return quint32(qint64(node) + delta);
    if (replaced && node == first) return node;
    return std::nullopt;
  }
};

}  // namespace ContentWork
