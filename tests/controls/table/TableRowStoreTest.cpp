// The gap-buffer row store against a plain vector under a long random mix of edits.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSignalSpy>

#include "controls/table/TableRowModel.h"
#include "controls/table/TableRowStore.h"

namespace {

TableRow* Row(int id) {
  auto* row = new TableRow();
  row->Depth = id;
  return row;
}

TEST(TableRowStoreTest, RandomInsertsErasesAndReordersMatchAVector) {
  TableRowStore store;
  std::vector<int> expected;
  QRandomGenerator random(7);
  int next = 0;
  for (int step = 0; step < 4000; ++step) {
    const int op = random.bounded(10);
    if (op < 6) {
      const size_t at = random.bounded(static_cast<quint32>(expected.size() + 1));
      const int k = 1 + random.bounded(70);
      std::vector<TableRow*> rows;
      for (int i = 0; i < k; ++i) {
        rows.push_back(Row(next));
        expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at + i), next++);
      }
      store.Insert(at, rows);
    } else if (op < 9 && !expected.empty()) {
      const size_t at = random.bounded(static_cast<quint32>(expected.size()));
      const size_t k = std::min<size_t>(1 + random.bounded(90), expected.size() - at);
      store.Erase(at, k);
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at),
                     expected.begin() + static_cast<std::ptrdiff_t>(at + k));
    } else if (!expected.empty()) {
      std::vector<int> order(expected.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(order.size() - 1 - i);
      store.Reorder(order);
      std::reverse(expected.begin(), expected.end());
    }
    ASSERT_EQ(store.size(), expected.size()) << step;
    if (step % 97 == 0 || step > 3990)
      for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(store.at(i)->Depth, expected[i]) << step << " at " << i;
  }
  store.Erase(store.size(), 5);  // past the end: nothing
  EXPECT_EQ(store.size(), expected.size());
}

TEST(TableRowStoreTest, ModelKeepsBranchesAndPersistentIndexesThroughEdits) {
  TableRowModel model;
  model.SetColumnCount(2);
  model.InsertRows(0, {{"a"}, {"b"}, {"c"}}, 0);
  model.InsertRows(1, {{"a1"}, {"a2"}}, 1);
  EXPECT_EQ(model.BranchSize(0), 2);
  EXPECT_EQ(model.BranchSize(3), 0);
  const QPersistentModelIndex c(model.index(4, 1));
  model.RemoveRows(1, 2);
  EXPECT_EQ(c.row(), 2);
  EXPECT_EQ(model.Cell(2, 0)->Text, "c");
  model.MoveColumn(1, 0);
  EXPECT_EQ(c.column(), 0);
  EXPECT_EQ(model.Cell(2, 1)->Text, "c");
  EXPECT_EQ(model.Cell(5, 0), nullptr);
}

TEST(TableRowStoreTest, FilledRowsArriveInOneInsertionAndAFailingFillInsertsNone) {
  TableRowModel model;
  model.SetColumnCount(2);
  model.InsertRows(0, {{"a"}, {"b"}}, 0);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.InsertFilledRows(1, 3, 1, [](int i, TableRow& row) {
    ASSERT_EQ(row.Cells.size(), 2);  // every column's cell is there to fill
    row.Cells[0].Text = QStringLiteral("a%1").arg(i);
    row.Expandable = i == 1;
    row.Tag = i;
  });
  ASSERT_EQ(inserted.size(), 1);
  EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
  EXPECT_EQ(inserted.at(0).at(2).toInt(), 3);
  ASSERT_EQ(model.RowCount(), 5);
  EXPECT_EQ(model.Cell(2, 0)->Text, "a1");
  EXPECT_EQ(model.Row(2).Depth, 1);
  EXPECT_TRUE(model.Row(2).Expandable);
  EXPECT_EQ(model.Row(3).Tag.toInt(), 2);
  EXPECT_EQ(model.Cell(4, 0)->Text, "b");

  EXPECT_THROW(model.InsertFilledRows(0, 4, 0,
                                      [](int i, TableRow&) {
                                        if (i == 2) throw std::runtime_error("no");
                                      }),
               std::runtime_error);
  EXPECT_EQ(model.RowCount(), 5);
  EXPECT_EQ(inserted.size(), 1);
}

TEST(TableRowStoreTest, RowsFilledOnSeveralThreadsKeepTheirPlacesAndAFailureAnywhereInsertsNone) {
  TableRowModel model;
  model.SetColumnCount(1);
  const int count = 3 * TableRowModel::kRowsPerThread + 17;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.InsertFilledRows(0, count, 2, [](int i, TableRow& row) { row.Cells[0].Text = QString::number(i); }, 3);
  ASSERT_EQ(inserted.size(), 1);
  ASSERT_EQ(model.RowCount(), count);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(model.Cell(i, 0)->Text, QString::number(i)) << i;
    ASSERT_EQ(model.Row(i).Depth, 2) << i;
  }
  // A fill that fails on the last part's thread: no row of the batch is inserted.
  EXPECT_THROW(model.InsertFilledRows(0, count, 0,
                                      [count](int i, TableRow&) {
                                        if (i == count - 1) throw std::runtime_error("no");
                                      },
                                      3),
               std::runtime_error);
  EXPECT_EQ(model.RowCount(), count);
  EXPECT_EQ(inserted.size(), 1);
}

}  // namespace
