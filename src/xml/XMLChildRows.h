#pragma once

#include "tree/base/SourceNodeRow.h"
#include "xml/model/XMLTree.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The listed child rows of one element of a compact XML tree as views into it: per row only its
// node and its place among all the element's children; the label, type, path, indices and
// count of children are made from the tree when asked. Immutable once made; any thread.
class XMLChildRows {
 public:
  std::shared_ptr<const XMLTree> Tree;
  QString Prefix;  // the parent's path and "/", empty below the document element
  QList<qint64> ParentIndices;
  std::vector<quint32> Nodes;
  // Each row's child position; empty when every child is listed (the position is the row).
  std::vector<quint32> Positions;

  qsizetype Size() const { return static_cast<qsizetype>(Nodes.size()); }
  quint32 Node(qsizetype row) const { return Nodes[static_cast<size_t>(row)]; }
  qint64 Position(qsizetype row) const { return Positions.empty() ? row : Positions[static_cast<size_t>(row)]; }
  QString Label(qsizetype row) const;
  QString Type(qsizetype row) const;
  QString Path(qsizetype row) const { return Prefix + QString::number(Position(row)); }
  QList<qint64> Indices(qsizetype row) const;
  // The node's listed children (0 for all but elements) and whether it has any listed child.
  qint64 ListedChildren(qsizetype row, bool& expandable) const;

  // The whole row, as a list of plain rows holds it.
  SourceNodeRow Row(qsizetype row) const {
    SourceNodeRow out;
    FillRow(row, out);
    return out;
  }
  void FillRow(qsizetype row, SourceNodeRow& out) const;
};
