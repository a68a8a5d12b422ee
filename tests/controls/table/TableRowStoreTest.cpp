// The gap-buffer row store against a plain vector under a long random mix of edits.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QRandomGenerator>
#include <QThreadPool>
#include <QSignalSpy>

#include "controls/table/TableRowModel.h"
#include "controls/table/TableRowStore.h"

namespace {

// The id travels in Depth, so a test can tell which row it finds at a position. Once given to the
// store the row belongs to it; the tests delete none themselves.
TableRow* Row(int id) {
  auto* row = new TableRow();
  row->Depth = id;
  return row;
}

TEST(TableRowStoreTest, RandomInsertsErasesAndReordersMatchAVector) {
  TableRowStore store;
  std::vector<int> expected;
  // A fixed seed repeats the same edits in each run, so a step number in a failure can be traced
  // again.
  QRandomGenerator random(7);
  int next = 0;
  for (int step = 0; step < 4000; ++step) {
    const int op = random.bounded(10);
    // Six steps in ten insert 1 to 70 rows, three erase up to 90 and one reverses the order. That
    // adds about 0.6 x 35.5 - 0.3 x 45.5 = 7.65 rows a step, so the store grows to tens of
    // thousands of rows.
    if (op < 6) {
      // The + 1 lets a run also go in behind the last row, and keeps the bound above 0 for an
      // empty store.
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
      // A reversal is its own inverse, so it comes out the same whether an entry names a row's old
      // place or its new one.
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(order.size() - 1 - i);
      store.Reorder(order);
      std::reverse(expected.begin(), expected.end());
    }
    ASSERT_EQ(store.size(), expected.size()) << step;
    // Comparing thousands of rows at each step would be slow, so the size is checked every time
    // and the contents at every 97th step and the last nine.
    if (step % 97 == 0 || step > 3990) {
      for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(store.at(i)->Depth, expected[i]) << step << " at " << i;
    }
  }
  store.Erase(store.size(), 5);  // past the end: nothing
  EXPECT_EQ(store.size(), expected.size());
}

TEST(TableRowStoreTest, ModelKeepsBranchesAndPersistentIndexesThroughEdits) {
  TableRowModel model;
  model.SetColumnCount(2);
  model.InsertRows(0, {{"a"}, {"b"}, {"c"}}, 0);
  model.InsertRows(1, {{"a1"}, {"a2"}}, 1);
  // The rows are now a, a1, a2, b, c. The branch of a ends at b, which has its depth again; b is
  // followed by c at the same depth and so has none.
  EXPECT_EQ(model.BranchSize(0), 2);
  EXPECT_EQ(model.BranchSize(3), 0);
  // A persistent index follows its row and column only if the model announces its changes
  // properly, so its position after each edit checks that too: row 4 less the two removed gives 2.
  const QPersistentModelIndex c(model.index(4, 1));
  model.RemoveRows(1, 2);
  EXPECT_EQ(c.row(), 2);
  EXPECT_EQ(model.Cell(2, 0)->Text, "c");
  model.MoveColumn(1, 0);
  EXPECT_EQ(c.column(), 0);
  EXPECT_EQ(model.Cell(2, 1)->Text, "c");
  EXPECT_EQ(model.Cell(5, 0), nullptr);
}

// A tag that records on which thread it was destroyed.
struct FreedOn {
  std::shared_ptr<std::atomic<int>> aside;
  std::thread::id caller;
  // Freeing on the thread that made the tag is not counted. That also covers the temporary from
  // which make_shared copies the tag.
  ~FreedOn() {
    if (aside && std::this_thread::get_id() != caller) ++*aside;
  }
};

TEST(TableRowStoreTest, LongRemovalsAreFreedAsideWhenAllowedAndShortOnesAtOnce) {
  struct Case {
    bool allowed;
    bool clear;  // else a branch in the middle is collapsed
    size_t removed;
    bool freedAside;
  };
  const size_t many = TableRowStore::kAsideRows;
  // The limit itself belongs to the long removals: kAsideRows rows are freed aside, one fewer are
  // not. Where it is not allowed, no length goes aside.
  for (const Case& c : {Case{true, true, many + 10, true}, Case{true, false, many, true},
                        Case{true, false, many - 1, false}, Case{false, true, many + 10, false},
                        Case{false, false, many, false}}) {
    auto aside = std::make_shared<std::atomic<int>>(0);
    std::vector<std::weak_ptr<FreedOn>> tags;
    {
      TableRowStore store;
      store.SetFreeAside(c.allowed);
      // When a branch is collapsed 20 rows survive, 10 before it and 10 after, so both ends of the
      // removed range can be checked.
      const size_t total = c.removed + (c.clear ? 0 : 20);
      std::vector<TableRow*> rows;
      for (size_t i = 0; i < total; ++i) {
        auto tag = std::make_shared<FreedOn>(FreedOn{aside, std::this_thread::get_id()});
        // Only a weak pointer is kept here. The row's QVariant holds the last strong one after
        // this pass, so the tag expires exactly when its row is freed.
        tags.push_back(tag);
        TableRow* row = Row(static_cast<int>(i));
        row->Tag = QVariant::fromValue(tag);
        rows.push_back(row);
      }
      store.Insert(0, rows);
      if (c.clear) {
        store.Clear();
        EXPECT_EQ(store.size(), 0u);
      } else {
        store.Erase(10, c.removed);
        // The rows either side stay where they were, and alive.
        ASSERT_EQ(store.size(), 20u);
        EXPECT_EQ(store.at(9)->Depth, 9);
        EXPECT_EQ(store.at(10)->Depth, static_cast<int>(10 + c.removed));
      }
      // Rows freed aside may still be in the pool's hands; without this wait the checks could run
      // before they are gone.
      QThreadPool::globalInstance()->waitForDone();
      const size_t firstRemoved = c.clear ? 0 : 10;
      // The store is still alive here, so an expired tag comes from the removal and not from the
      // store's own end.
      for (size_t i = 0; i < tags.size(); ++i) {
        const bool removed = i >= firstRemoved && i < firstRemoved + c.removed;
        ASSERT_EQ(tags[i].expired(), removed) << i;
      }
      EXPECT_EQ(aside->load(), c.freedAside ? static_cast<int>(c.removed) : 0) << c.removed;
    }
  }
}

}  // namespace

namespace {

// A run of pending rows whose row k shows "<name>k", carries k as its tag and is expandable for
// odd k; holds guard for as long as the run lives.
TablePendingRows NamedRun(const QString& name, int depth, const std::shared_ptr<int>& guard = nullptr) {
  TablePendingRows run;
  run.Depth = depth;
  // k counts from the start of the run, not of the table. The capture is by value, so each copy of
  // the function shares in holding guard.
  run.Fill = [name, guard](int64_t k, TableRow& row) {
    row.Cells[0].Text = name + QString::number(k);
    row.Tag = QVariant::fromValue(static_cast<qint64>(k));
  };
  // This and Tag answer for a row that is still pending, without Fill; Tag has to give the same
  // value that Fill puts into the row.
  run.Expandable = [](int64_t k) { return k % 2 == 1; };
  run.Tag = [](int64_t k) { return QVariant::fromValue(static_cast<qint64>(k)); };
  return run;
}

}  // namespace

TEST(TableRowStoreTest, PendingAndMadeRowsMixedWithEditsMatchAVector) {
  TableRowModel model;
  model.SetColumnCount(1);
  struct Expected {
    QString text;
    int depth;
  };
  std::vector<Expected> expected;
  QRandomGenerator random(11);
  int next = 0;
  for (int step = 0; step < 3000; ++step) {
    // Of twelve steps, three insert a made row, three a pending run of 1 to 60, three remove up to
    // 50 rows, two make a row and one reverses the order.
    const int op = random.bounded(12);
    const int at = random.bounded(static_cast<quint32>(expected.size() + 1));
    if (op < 3) {
      const int depth = random.bounded(3);
      const QString text = QStringLiteral("m%1").arg(next++);
      model.InsertRows(at, {{text}}, depth);
      expected.insert(expected.begin() + at, {text, depth});
    } else if (op < 6) {
      const int k = 1 + random.bounded(60);
      const int depth = random.bounded(3);
      const QString name = QStringLiteral("r%1.").arg(next++);
      model.InsertPendingRows(at, k, NamedRun(name, depth));
      for (int i = 0; i < k; ++i) expected.insert(expected.begin() + at + i, {name + QString::number(i), depth});
    } else if (op < 9 && !expected.empty()) {
      const int from = random.bounded(static_cast<quint32>(expected.size()));
      const int k = std::min<int>(1 + random.bounded(50), static_cast<int>(expected.size()) - from);
      model.RemoveRows(from, k);
      expected.erase(expected.begin() + from, expected.begin() + from + k);
    } else if (op < 11 && !expected.empty()) {
      const int row = random.bounded(static_cast<quint32>(expected.size()));
      // Making single rows at random breaks the runs up, so later edits meet made and pending rows
      // side by side.
      ASSERT_EQ(model.Cell(row, 0)->Text, expected[row].text) << step;  // makes the row
      ASSERT_TRUE(model.RowMade(row));
    } else if (!expected.empty()) {
      std::vector<int> order(expected.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(order.size() - 1 - i);
      model.ApplyRowOrder(order);
      std::reverse(expected.begin(), expected.end());
    }
    ASSERT_EQ(model.RowCount(), static_cast<int>(expected.size())) << step;
    // Depths can be read for pending rows as they are. Texts wait until the end, since asking for
    // one makes the row and would leave nothing pending for the next steps.
    for (int row = 0; row < model.RowCount(); ++row) ASSERT_EQ(model.DepthAt(row), expected[row].depth) << step;
  }
  for (int row = 0; row < model.RowCount(); ++row)
    ASSERT_EQ(model.data(model.index(row, 0), Qt::DisplayRole).toString(), expected[row].text) << row;
}

TEST(TableRowStoreTest, PendingRowAnswersWithoutBeingMadeAndIsMadeOnceAsked) {
  TableRowModel model;
  model.SetColumnCount(2);
  model.InsertRows(0, {{"root"}}, 0);
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.InsertPendingRows(1, 1000000, NamedRun(QStringLiteral("a"), 1));
  // A million rows are announced by one signal, not one for each row.
  ASSERT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.RowCount(), 1000001);
  EXPECT_EQ(model.BranchSize(0), 1000000);
  // The run starts at row 1, so row 1 is its k = 0 and not expandable, and row 2 is k = 1 and is.
  // In the same way row 500001 carries the tag 500000.
  EXPECT_FALSE(model.ExpandableAt(1));
  EXPECT_TRUE(model.ExpandableAt(2));
  EXPECT_FALSE(model.ExpandedAt(2));
  EXPECT_EQ(model.HeightAt(2), -1);
  EXPECT_EQ(model.TagAt(500001).toLongLong(), 500000);
  EXPECT_EQ(model.data(model.index(1, 0), TableRowModel::kDepthRole).toInt(), 1);
  EXPECT_FALSE(model.RowMade(500001));
  // Asked for its cells, the row is made as the run fills it, with its depth and expandable.
  EXPECT_EQ(model.Cell(500001, 0)->Text, "a500000");
  EXPECT_TRUE(model.RowMade(500001));
  EXPECT_EQ(model.Row(500001).Depth, 1);
  EXPECT_FALSE(model.Row(500001).Expandable);
  EXPECT_TRUE(model.Row(500002).Expandable);
  // An edit sticks to the made row.
  model.Row(500001).Cells[1].Text = QStringLiteral("edited");
  EXPECT_EQ(model.Cell(500001, 1)->Text, "edited");
  // A second long run in the middle grows the array; the rows on both sides stay as they were.
  model.InsertPendingRows(2, 1500000, NamedRun(QStringLiteral("b"), 2));
  EXPECT_EQ(model.RowCount(), 2500001);
  EXPECT_EQ(model.Cell(1, 0)->Text, "a0");
  // The new run fills rows 2 to 1500001, so its last row is k = 1499999. What stood at row 2 is
  // now at 1500002, and the edited row at 500001 + 1500000 = 2000001; the removal below takes it
  // back.
  EXPECT_EQ(model.Cell(1500001, 0)->Text, "b1499999");
  EXPECT_EQ(model.DepthAt(1500001), 2);
  EXPECT_EQ(model.Cell(1500002, 0)->Text, "a1");
  EXPECT_EQ(model.Cell(2000001, 1)->Text, "edited");
  model.RemoveRows(2, 1500000);
  // A new column makes the rows and keeps their texts.
  model.SetColumnCount(3);
  EXPECT_TRUE(model.RowMade(7));
  EXPECT_EQ(model.Cell(7, 0)->Text, "a6");
  EXPECT_EQ(model.Cell(500001, 1)->Text, "edited");
}

TEST(TableRowStoreTest, PendingRunIsFreedWithItsLastRow) {
  // Removed, made, or cleared: once no row of a run is pending, what its functions hold is freed.
  for (int way = 0; way < 3; ++way) {
    TableRowModel model;
    model.SetColumnCount(1);
    auto guard = std::make_shared<int>(0);
    const std::weak_ptr<int> held = guard;
    model.InsertPendingRows(0, 5, NamedRun(QStringLiteral("a"), 0, guard));
    // The second run splits the first: a0 a1 b0 b1 b2 a2 a3 a4. The guard must live until both
    // parts of the first run are used up.
    model.InsertPendingRows(2, 3, NamedRun(QStringLiteral("b"), 0));
    // Drops the test's own hold, so from here on only the run's functions in the model keep the
    // value alive.
    guard.reset();
    ASSERT_FALSE(held.expired());
    if (way == 0) {
      model.RemoveRows(0, 2);
      // After the first removal the rows are b0 b1 b2 a2 a3 a4, so rows 3 to 5 are the rest of the
      // first run.
      model.RemoveRows(3, 3);
      EXPECT_EQ(model.RowCount(), 3);
      EXPECT_EQ(model.Cell(0, 0)->Text, "b0");
    } else if (way == 1) {
      for (int row = 0; row < model.RowCount(); ++row) (void)model.Cell(row, 0);
      EXPECT_EQ(model.Cell(5, 0)->Text, "a2");
    } else {
      model.RemoveAll();
    }
    // The model still exists at this point, so the value was let go by the edits and not by the
    // model's destruction.
    EXPECT_TRUE(held.expired()) << way;
  }
}
