#pragma once

#include "docengine/JSONTree.h"
#include "viewers/common/ViewerTreeRows.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <algorithm>
#include <functional>
#include <memory>

// The tag of one row of a JSON window's tree: a new object for every row added. Rows are
// found again by the identity of their tag, never by comparing fields.
struct JSONNodeTagBRV {
  QString Label;
  QString Path;
  JSONValue Value;
  // The steps the worker gave the row; they locate a member of a repeated name by position.
  // Empty: the path locates the row.
  QVariantList Parts;
  bool ChildrenLoaded = false;
};

using JSONNodeTag = std::shared_ptr<JSONNodeTagBRV>;

// A shared pointer moves as its bytes: a variant then holds it in place, without an allocation
// of its own for every row's tag.
Q_DECLARE_TYPEINFO(JSONNodeTag, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(JSONNodeTag)

// One row as the JSON window adds it to its tree.
struct JSONTreeRow {
  QString Label;
  int Depth = 0;
  bool Expandable = false;
  JSONNodeTag Tag;
  QString Type;
  QString Size;
  QString Preview;
};

// The rows of a JSON window's tree: the shared tree rows (display order, depth, expansion,
// selection) with each row's label, type, size and preview and its JSONNodeTagBRV. The window's
// table control implements this.
class JSONTreeRows : public ViewerTreeRows {
 public:
  virtual JSONTreeRow RowAt(int row) const = 0;
  virtual JSONNodeTag TagAt(int row) const { return RowAt(row).Tag; }
  // Whether the row and its tag are made; rows inserted to be made as they are first shown
  // answer false until then.
  virtual bool RowMade(int /*row*/) const { return true; }
  // Inserts at index (rows at and after it move down by one).
  virtual void InsertRow(int index, const JSONTreeRow& row) = 0;
  // Inserts count rows at depth from index on, row k as make(k, row) fills it from an empty row; one at
  // a time unless the rows insert a batch at once. make may be called for different rows from
  // several threads at once, and, where rows are made as they are first shown, for as long as
  // the rows stand: it holds what it reads.
  using RowMaker = std::function<void(int k, JSONTreeRow& row)>;
  virtual void InsertRows(int index, int count, int depth, const RowMaker& make) {
    for (int k = 0; k < count; ++k) {
      JSONTreeRow row;
      make(k, row);
      row.Depth = depth;
      InsertRow(index + k, row);
    }
  }
  // Columns: 0 label, 1 type, 2 size, 3 preview.
  virtual void SetCellText(int row, int column, const QString& text) = 0;
  virtual void AdjustColumnWidths(bool /*shrink*/, bool /*scrollLeft*/) {}

  int DepthAt(int row) const override { return RowAt(row).Depth; }
  bool ExpandableAt(int row) const override { return RowAt(row).Expandable; }
  ViewerRowKey KeyAt(int row) const override {
    if (row < 0 || row >= RowCount()) return nullptr;
    return TagAt(row);
  }
  QString PathAt(int row) const override {
    const JSONNodeTag tag = row >= 0 && row < RowCount() ? TagAt(row) : nullptr;
    return tag ? tag->Path : QString();
  }
  QVariantList PartsAt(int row) const override {
    const JSONNodeTag tag = row >= 0 && row < RowCount() ? TagAt(row) : nullptr;
    return tag ? tag->Parts : QVariantList();
  }
};

// The texts of one JSON tree row, made from the node's value alone: its type, its size and a
// one-line preview, and whether it gets a disclosure triangle. Main-thread or worker; pure.
namespace JSONNodeTexts {

QString NodeTypeName(const JSONValue& value);
QString NodeCountText(const JSONValue& value);
QString NodeValuePreview(const JSONValue& value);
bool NodeShouldBeExpandable(const JSONValue& value);

// Number of children of an object or array; 0 for anything else.
qint64 NodeChildCount(const JSONValue& value);

// The size column of a worker-prepared row: "entries", "items" or "bytes" (letter case ignored);
// empty for any other kind.
QString CountText(qint64 count, const QString& countKind);

// A text cut to one line: line ends become one space, ends trimmed, longer than 80 characters
// cut to 77 and "...".
QString OneLine(const QString& text);

}  // namespace JSONNodeTexts
