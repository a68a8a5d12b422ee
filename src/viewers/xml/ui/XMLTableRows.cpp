#include "viewers/xml/ui/XMLTableRows.h"

#include "controls/table/DesktopTableBRV.h"
#include "core/RuntimeException.h"
#include "docengine/XMLSourceTask.h"

#include <algorithm>

XMLTableRows::XMLTableRows(DesktopTableBRV* table) : TableTreeRows(table, QStringLiteral("XML window")) {
  // A row holds texts and a descriptor of plain values: a long branch collapsed or a tree
  // cleared for a search is freed beside the window instead of holding it.
  mTable->RowModel()->SetFreeRowsAside(true);
}

int XMLTableRows::DepthAt(int row) const { return mTable->RowDepthAt(row); }

bool XMLTableRows::ExpandableAt(int row) const {
  return row >= 0 && row < RowCount() && mTable->RowExpandableAt(row);
}

XMLRowDescriptor XMLTableRows::DescriptorAt(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  const QVariant tag = mTable->RowTagAt(row);
  if (tag.metaType() != QMetaType::fromType<XMLViewRow>()) return tag.value<XMLRowDescriptor>();
  // Made once, on first use; from then on the row is found again by this descriptor.
  const XMLViewRow view = tag.value<XMLViewRow>();
  auto descriptor = std::make_shared<SourceNodeRow>();
  descriptor->indices.reserve(view.Parent->Indices.size() + 1);
  descriptor->indices.append(view.Parent->Indices);
  descriptor->indices.append(view.Position);
  descriptor->label = mTable->CellTextAt(row, 0);
  descriptor->path = view.Parent->Prefix + QString::number(view.Position);
  descriptor->type = mTable->CellTextAt(row, 1);
  // Only elements of the tree have children.
  descriptor->expandable = view.ChildCount > 0;
  descriptor->childCount = view.ChildCount;
  mTable->SetRowTagAt(row, QVariant::fromValue(descriptor));
  return descriptor;
}

void XMLTableRows::InsertRow(int index, const XMLRowDescriptor& descriptor, int depth, bool expandable, bool flat) {
  mTable->AddRowAt(index, {descriptor->label, descriptor->type}, depth);
  const int at = std::clamp(index, 0, RowCount() - 1);
  mTable->SetRowExpandableAt(at, expandable);
  SetPreparedRow(at, descriptor, flat);
}

void XMLTableRows::SetPreparedRow(int row, const XMLRowDescriptor& descriptor, bool flat) {
  if (row < 0 || row >= RowCount() || !descriptor) return;
  mTable->SetRowTagAt(row, QVariant::fromValue(descriptor));
  mTable->SetCellTextAt(row, 0, flat ? descriptor->displayPath : descriptor->label);
  mTable->SetCellTextAt(row, 1, descriptor->type);
}


void XMLTableRows::InsertViewRows(int index, int depth, const std::shared_ptr<const XMLChildRows>& views, int first,
                                  int count) {
  if (count <= 0 || !views) return;
  // A listed row is made when it is first drawn or asked for: until then it costs its slot, so
  // a branch of millions of children costs little more than the tree's own views of them. The
  // run holds the views, and with them their tree, until its last row is made or removed.
  auto parent = std::make_shared<XMLListedParent>(XMLListedParent{views->Prefix, views->ParentIndices});
  const auto tag = [views, parent, first](int64_t k) {
    const qsizetype i = first + k;
    bool expandable = false;
    const qint64 children = views->ListedChildren(i, expandable);
    return QVariant::fromValue(
        XMLViewRow{parent, static_cast<quint32>(views->Position(i)), static_cast<quint32>(children)});
  };
  TablePendingRows rows;
  rows.Depth = depth;
  rows.Tag = tag;
  rows.Expandable = [views, first](int64_t k) {
    bool expandable = false;
    (void)views->ListedChildren(first + k, expandable);
    return expandable;
  };
  rows.Fill = [views, first, tag](int64_t k, TableRow& row) {
    const qsizetype i = first + k;
    if (row.Cells.size() > 0) row.Cells[0].Text = views->Label(i);
    if (row.Cells.size() > 1) row.Cells[1].Text = views->Type(i);
    row.Tag = tag(k);
  };
  mTable->InsertPendingRows(index, count, std::move(rows));
}

bool XMLTableRows::RowHasKey(int row, const ViewerRowKey& key) const {
  if (row < 0 || row >= RowCount() || !key) return false;
  const QVariant tag = mTable->RowTagAt(row);
  if (tag.metaType() != QMetaType::fromType<XMLRowDescriptor>()) return false;
  return tag.value<XMLRowDescriptor>() == key;
}

bool XMLTableRows::RowHasPath(int row, const QString& path) const {
  if (row < 0 || row >= RowCount()) return false;
  const QVariant tag = mTable->RowTagAt(row);
  if (tag.metaType() == QMetaType::fromType<XMLViewRow>()) {
    const XMLViewRow* view = static_cast<const XMLViewRow*>(tag.constData());
    const QString& prefix = view->Parent->Prefix;
    if (path.size() <= prefix.size() || !path.startsWith(prefix)) return false;
    bool ok = false;
    const qulonglong position = QStringView(path).mid(prefix.size()).toULongLong(&ok);
    return ok && position == view->Position && QString::number(position).size() == path.size() - prefix.size();
  }
  const XMLRowDescriptor descriptor = tag.value<XMLRowDescriptor>();
  return descriptor && descriptor->path == path;
}

bool XMLTableRows::PathSteps(const QString& path, QList<qint64>& steps) const {
  try {
    steps = XMLSourceTask::XMLPathParts(path);
  } catch (const RuntimeException&) {
    return false;
  }
  return true;
}

qint64 XMLTableRows::PositionAt(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  const QVariant tag = mTable->RowTagAt(row);
  if (tag.metaType() == QMetaType::fromType<XMLViewRow>()) return static_cast<const XMLViewRow*>(tag.constData())->Position;
  const XMLRowDescriptor descriptor = tag.value<XMLRowDescriptor>();
  return descriptor && !descriptor->indices.isEmpty() ? descriptor->indices.last() : -1;
}
