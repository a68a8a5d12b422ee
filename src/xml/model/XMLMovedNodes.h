#pragma once

#include "xml/model/XMLTree.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace ContentWork {

// XML: how the nodes of the edited source's tree stand in the new one, when that was made from
// it: a node before first keeps its number, one from last on is numbered delta further on, and
// those between were removed.
struct MovedXMLNodes {
  std::shared_ptr<const XMLTree> from;
  quint32 first = 0;
  quint32 last = 0;
  qint64 delta = 0;
  std::optional<quint32> Moved(quint32 node) const {
    if (node < first) return node;
    if (node >= last) return quint32(qint64(node) + delta);
    return std::nullopt;
  }
};

}  // namespace ContentWork
