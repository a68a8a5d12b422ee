#pragma once

#include <QAccessibleWidget>
#include <QModelIndex>

#include <map>
#include <utility>

class DesktopTableBRV;

// What a screen reader meets in a table: a table of cells, or, for a table whose rows expand,
// a tree whose items carry their level and their expandable and expanded states. The children
// are numbered as the framework view numbers them in its focus and selection events: row by
// row, the header row first, each row led by a place for its (never shown) row header.
class DesktopTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit DesktopTableAccessible(DesktopTableBRV* table);
  ~DesktopTableAccessible() override;

  static void InstallFactory();
  // The child index of a cell, as the view's events carry it.
  static int ChildIndex(const DesktopTableBRV* table, int row, int column);

  DesktopTableBRV* Table() const;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTableInterface
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override;
  int selectedCellCount() const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int) const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override;
  int columnCount() const override;
  int rowCount() const override;
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override;
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int) override { return false; }
  bool unselectRow(int row) override;
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

 private:
  QAccessibleInterface* Cached(int row, int column) const;
  void Forget();

  // Cells (and, at row -1, column headers) made so far, by row and column.
  mutable std::map<std::pair<int, int>, QAccessible::Id> mCells;
};
