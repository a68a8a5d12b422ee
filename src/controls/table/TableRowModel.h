#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "controls/table/TableRowStore.h"
#include "graphics/Picture.h"

// How a cell shows its value.
enum class TableCellType : quint8 { Normal = 0, CheckBox = 1, TextField = 2, TextArea = 3, Container = 4 };

// One cell. A tag or a tooltip is rare, so they live apart from the text: a cell of plain text
// stays small, which is most of a long list's memory and of the time spent filling it.
struct TableCell {
  QString Text;
  qint32 AlignmentOffset = 0;
  TableCellType Type = TableCellType::Normal;
  bool Bold = false;
  bool Italic = false;
  bool Checked = false;

  TableCell() = default;
  TableCell(const TableCell& other) : Text(other.Text), AlignmentOffset(other.AlignmentOffset), Type(other.Type),
      Bold(other.Bold), Italic(other.Italic), Checked(other.Checked),
      mExtra(other.mExtra ? std::make_unique<Extra>(*other.mExtra) : nullptr) {}
  TableCell(TableCell&&) noexcept = default;
  TableCell& operator=(const TableCell& other) {
    if (this != &other) *this = TableCell(other);
    return *this;
  }
  TableCell& operator=(TableCell&&) noexcept = default;

  QVariant Tag() const { return mExtra ? mExtra->Tag : QVariant(); }
  void SetTag(const QVariant& tag) {
    if (mExtra || tag.isValid()) Extras().Tag = tag;
  }
  QString Tooltip() const { return mExtra ? mExtra->Tooltip : QString(); }
  void SetTooltip(const QString& text) {
    if (mExtra || !text.isEmpty()) Extras().Tooltip = text;
  }

 private:
  struct Extra {
    QVariant Tag;
    QString Tooltip;
  };
  Extra& Extras() {
    if (!mExtra) mExtra = std::make_unique<Extra>();
    return *mExtra;
  }
  std::unique_ptr<Extra> mExtra;
};

// One shown row. Rows of a hierarchy are flat: a row's children are the deeper rows right below it,
// and collapsing a row removes them.
struct TableRow {
  // Most tables have a few columns: their cells live in the row itself, one allocation a row.
  QVarLengthArray<TableCell, 4> Cells;
  QVariant Tag;
  PicturePtr Image;
  qint32 Height = -1;  // -1: the table's default height
  qint32 Depth = 0;
  bool Expandable = false;
  bool Expanded = false;
  bool SectionHeader = false;
  // The rows an opened row holds while they still come in slices; -1 once they are in.
  qint32 ArrivingChildren = -1;
};

// The flat-row store behind every table: constant-time row access, batch inserts and removals that
// cost the rows they touch plus the shift of the row pointers after them.
class TableRowModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kDepthRole = Qt::UserRole + 1;

  explicit TableRowModel(QObject* parent = nullptr);
  ~TableRowModel() override;

  // Qt's model interface: one index per (row, column), no children.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // The in-place editor writes the cell's text; the table decides which cells open one.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // The table's answers for cells it draws itself, for a screen reader: the type a cell shows
  // (a check box gets a check state) and a cell's spoken text where its own text says nothing.
  std::function<TableCellType(int row, int column)> ShownCellType;
  std::function<QString(int row, int column)> AccessibleCellText;

  int RowCount() const { return static_cast<int>(mRows.size()); }
  int ColumnCount() const { return mColumnCount; }
  // Adds or removes columns at the end.
  void SetColumnCount(int count);
  // Moves the column at position from to position to, in every row.
  void MoveColumn(int from, int to);

  void SetHeader(int column, const QString& text);
  QString Header(int column) const;

  // Row access; the caller checks the range. A pending row is made here.
  TableRow& Row(int row) { return Made(row); }
  const TableRow& Row(int row) const { return Made(row); }
  // What a row shows of itself without being made; the caller checks the range.
  bool RowMade(int row) const { return !mRows.IsPending(static_cast<size_t>(row)); }
  int DepthAt(int row) const;
  bool ExpandableAt(int row) const;
  bool ExpandedAt(int row) const;
  int HeightAt(int row) const;  // -1: the table's default
  bool SectionHeaderAt(int row) const;
  QVariant TagAt(int row) const;
  TableCell* Cell(int row, int column);
  const TableCell* Cell(int row, int column) const;

  // Inserts rows at the index, each with the given texts from column 0, all at one depth.
  void InsertRows(int index, const QList<QStringList>& texts, int depth);
  void InsertRow(int index, const QStringList& texts, int depth);
  // Inserts count rows at the index that are made only when first drawn or asked for: until then
  // a row costs one slot. The run's functions must stay valid for as long as the rows do.
  void InsertPendingRows(int index, int count, TablePendingRows rows);
  void RemoveRows(int index, int count);
  void RemoveAll();

  // See TableRowStore::SetFreeAside.
  void SetFreeRowsAside(bool aside) { mRows.SetFreeAside(aside); }

  // Rows after row that are deeper than it: its shown branch.
  int BranchSize(int row) const;

  // Tells the views that cells of one row (column -1: all) changed.
  void NotifyRowChanged(int row, int column = -1);
  void NotifyAllChanged();
  // Reorders rows: order[i] is the old index of the row that becomes row i.
  void ApplyRowOrder(const std::vector<int>& order);

 private:
  TableRow* MakeRow(const QStringList& texts, int depth) const;
  TableRow& Made(int row) const;
  // Makes every pending row: for changes that touch every row's cells.
  void MakeAll();

  mutable TableRowStore mRows;
  QStringList mHeaders;
  int mColumnCount = 0;
};
