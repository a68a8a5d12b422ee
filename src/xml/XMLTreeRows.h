#pragma once

#include "tree/ContentWorkerRequest.h"
#include "tree/base/SourceNodeRow.h"
#include "xml/XMLChildRows.h"
#include "xml/model/XMLMovedNodes.h"
#include "tree/ViewerTreeRows.h"

#include <memory>

// The descriptor of one row of the XML tree: a new object for every row bound, found again by
// its identity. Edits may rewrite its "path" and "indices" in place.
using XMLRowDescriptor = std::shared_ptr<SourceNodeRow>;

#include <QMetaType>
// A shared pointer moves as its bytes: a variant then holds it in place, without an allocation
// of its own for every row's descriptor.
Q_DECLARE_TYPEINFO(XMLRowDescriptor, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(XMLRowDescriptor)

// What the rows listed below one parent share: the parent's path and "/" (empty below the
// document element) and its child positions.
struct XMLListedParent {
  QString Prefix;
  QList<qint64> Indices;
};

// A row listed from a tree's views whose descriptor is not made yet: its parent's part, its
// child position and its listed children. It holds nothing of the tree, so an edited document's
// old tree is not kept for it.
struct XMLViewRow {
  std::shared_ptr<const XMLListedParent> Parent;
  quint32 Position = 0;
  quint32 ChildCount = 0;
};
Q_DECLARE_TYPEINFO(XMLViewRow, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(XMLViewRow)

// The XML window's tree rows: each row carries one descriptor and shows its label (or, in a
// flat list of search hits, its display path) and type.
class XMLTreeRows : public ViewerTreeRows {
 public:
  virtual XMLRowDescriptor DescriptorAt(int row) const = 0;
  // Inserts at index (rows at and after it move down by one) and binds the row.
  virtual void InsertRow(int index, const XMLRowDescriptor& descriptor, int depth, bool expandable, bool flat) = 0;
  // Inserts the views' rows first to first + count - 1 from index on, all at depth and not
  // flat; a row's descriptor may be made only when the row is first asked for it.
  virtual void InsertViewRows(int index, int depth, const std::shared_ptr<const XMLChildRows>& views, int first,
                              int count) {
    for (int k = 0; k < count; ++k) {
      auto descriptor = std::make_shared<SourceNodeRow>();
      views->FillRow(first + k, *descriptor);
      InsertRow(index + k, descriptor, depth, descriptor->expandable, false);
    }
  }
  // Every listing of moved.from that stands in the rows onto tree, as moved numbers its nodes, so
  // that the tree before an edit, and its text, can go; one listing a node the edit took stays.
  virtual void MoveListedOntoTree(const ContentWork::MovedXMLNodes& moved, const std::shared_ptr<const XMLTree>& tree) {
    (void)moved;
    (void)tree;
  }
  // Binds an existing row to a descriptor and sets both column texts.
  virtual void SetPreparedRow(int row, const XMLRowDescriptor& descriptor, bool flat) = 0;

  ViewerRowKey KeyAt(int row) const override { return DescriptorAt(row); }
  QString PathAt(int row) const override {
    const XMLRowDescriptor descriptor = DescriptorAt(row);
    return descriptor ? descriptor->path : QString();
  }
};
