/*
 * Builds each row's fields on demand by wrapping the stored node number and the shared tree in a
 * short-lived XMLNodeRef for XMLNodeRows; FillRow gathers them and leaves displayPath untouched.
 */
#include "xml/XMLChildRows.h"

#include "xml/XMLNodeRows.h"
#include "xml/model/XMLNodeRef.h"

QString XMLChildRows::Label(qsizetype row) const {
  return XMLNodeRows::Label(XMLNodeRef(Tree.get(), Node(row)));
}

QString XMLChildRows::Type(qsizetype row) const {
  return XMLNodeRows::Type(XMLNodeRef(Tree.get(), Node(row)));
}

QList<qint64> XMLChildRows::Indices(qsizetype row) const {
  QList<qint64> indices;
  indices.reserve(ParentIndices.size() + 1);
  indices.append(ParentIndices);
  indices.append(Position(row));
  return indices;
}

qint64 XMLChildRows::ListedChildren(qsizetype row, bool& expandable) const {
  const XMLNodeRef node(Tree.get(), Node(row));
  qint64 listed = 0;
  int preserves = -1;
  for (XMLNodeRef c = node.FirstChild(); c; c = c.Next())
    if (node.ChildIsVisible(c, preserves)) ++listed;
  // Set before the element test below, so a non-element with visible children is expandable yet
  // reports a count of 0.
  expandable = listed > 0;
  return node.IsElement() ? listed : 0;
}

void XMLChildRows::FillRow(qsizetype row, SourceNodeRow& out) const {
  out.indices = Indices(row);
  out.label = Label(row);
  out.path = Path(row);
  out.type = Type(row);
  out.childCount = ListedChildren(row, out.expandable);
}
