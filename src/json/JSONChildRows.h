#pragma once

#include "json/model/JSONTree.h"
#include "tree/base/SourceNodeRow.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

// The child rows of one JSON container as views into its parsed tree: per row only its node and
// how its step is written; the label, path, parts and texts are made from the tree and the
// source bytes when asked. Listing a container of 600,000 items is then a walk over them, not
// 600,000 sets of texts made, handed over and freed again. Immutable once made; any thread.
class JSONChildRows {
 public:
  // Positions: a member steps by its name unless its object repeats that name.
  static constexpr quint32 kByName = 0xFFFFFFFF;

  std::shared_ptr<const JSONTree> Tree;
  QString ParentPath;
  QVariantList ParentParts;
  bool Members = false;  // the parent is an object: rows are its members in sorted order
  std::vector<quint32> Nodes;
  // Objects whose names repeat: per row the member's position in source order, or kByName.
  // Empty when no name repeats (every member steps by its name) and for arrays.
  std::vector<quint32> Positions;

  // "[index]" in one allocation.
  static QString IndexLabel(quint32 index);

  qsizetype Size() const { return static_cast<qsizetype>(Nodes.size()); }
  JSONValue Value(qsizetype row) const { return JSONValue{Tree, Nodes[static_cast<size_t>(row)]}; }
  // "[index]", or the member's decoded name.
  QString Label(qsizetype row) const;
  // The parent's path and the row's step, written as the label gives it.
  QString Path(qsizetype row, const QString& label) const;
  // The row's own step: the item index (qint64), the member name (QString) or, for a name the
  // object repeats, the member's position (quint32).
  QVariant Step(qsizetype row, const QString& label) const;
  bool StepsByPosition(qsizetype row) const {
    return !Positions.empty() && Positions[static_cast<size_t>(row)] != kByName;
  }
  // The whole row, as a list of plain rows holds it; FillRow makes it in place in an empty row.
  SourceNodeRow Row(qsizetype row) const {
    SourceNodeRow out;
    FillRow(row, out);
    return out;
  }
  void FillRow(qsizetype row, SourceNodeRow& out) const;
  // Every row; false (and rows as far as they came) when cancelled answers true.
  template <typename Cancelled>
  bool AppendRows(QList<SourceNodeRow>& rows, Cancelled&& cancelled) const {
    rows.reserve(rows.size() + Size());
    for (qsizetype i = 0; i < Size(); ++i) {
      if ((i & 1023) == 0 && cancelled()) return false;
      FillRow(i, rows.emplaceBack());
    }
    return true;
  }
};
