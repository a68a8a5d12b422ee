// Filling a table with 1,000,000 rows in the 64-row batches the viewers add per tick, and
// collapsing and re-expanding a 100,000-row branch. The peer is Qt's own item model filled the
// same way. Memory per row is the heap growth of the filled model divided by the rows.
#include <QApplication>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "controls/table/DesktopTableBRV.h"

namespace {

constexpr int kRows = 1'000'000;
constexpr int kBatch = 64;
// Not a multiple of kBatch, and Batch returns only full batches, so the branch gets 1,563 of them,
// 100,032 rows. kRows divides evenly into 15,625 batches.
constexpr int kBranch = 100'000;

size_t HeapInUse() { return mallinfo2().uordblks; }

QList<QStringList> Batch(int first) {
  QList<QStringList> rows;
  rows.reserve(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    const int n = first + i;
    rows.append({QStringLiteral("key %1").arg(n), QStringLiteral("String"), QStringLiteral("value %1").arg(n)});
  }
  return rows;
}

void BM_TableFillInBatches(benchmark::State& state) {
  double bytesPerRow = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t before = HeapInUse();
    {
      // The table has a block of its own so that it is destroyed while the timer is paused. The
      // heap is read before the block ends, while the rows still exist.
      DesktopTableBRV table;
      table.SetColumnCount(3);
      state.ResumeTiming();
      // Each batch goes in at the current end. Building its strings is timed too, here and in the
      // peer alike.
      for (int first = 0; first < kRows; first += kBatch) table.InsertRows(table.RowCount(), Batch(first), 0);
      state.PauseTiming();
      bytesPerRow = static_cast<double>(HeapInUse() - before) / kRows;
    }
    state.ResumeTiming();
  }
  const double batches = static_cast<double>(kRows) / kBatch;
  // The flags make this time / (iterations * batches): 3 fills in 3 seconds, at 15,625 batches
  // each, give 64 microseconds per batch.
  state.counters["seconds_per_batch"] =
      benchmark::Counter(batches, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_row"] = bytesPerRow;
}

void BM_StandardModelFillInBatches(benchmark::State& state) {
  double bytesPerRow = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t before = HeapInUse();
    {
      QStandardItemModel model(0, 3);
      state.ResumeTiming();
      for (int first = 0; first < kRows; first += kBatch) {
        for (const QStringList& texts : Batch(first)) {
          QList<QStandardItem*> items;
          for (const QString& t : texts) items.append(new QStandardItem(t));
          // The model takes ownership of the items and deletes them in its destructor, again with
          // the timer paused.
          model.appendRow(items);
        }
      }
      state.PauseTiming();
      bytesPerRow = static_cast<double>(HeapInUse() - before) / kRows;
    }
    state.ResumeTiming();
  }
  const double batches = static_cast<double>(kRows) / kBatch;
  state.counters["seconds_per_batch"] =
      benchmark::Counter(batches, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_row"] = bytesPerRow;
}

// Row 0 holds a 100,000-row branch; the rest of the million rows follow at the top level.
void BM_TableCollapseExpandBranch(benchmark::State& state) {
  DesktopTableBRV table;
  table.SetColumnCount(3);
  table.AllowExpandableRows = true;
  table.AddExpandableRow({"branch", "Dictionary", ""});
  // The branch's rows come only from this handler, so it must be set before the first expansion.
  // Each batch starts right after the one before it: for row 0 and first 64, at row 65.
  table.Events.RowExpanded = [&table](int row) {
    for (int first = 0; first < kBranch; first += kBatch) table.InsertRows(row + 1 + first, Batch(first), 1);
  };
  table.SetRowExpandedAt(0, true);
  // The top level gets 14,063 batches, 900,032 rows. With the branch and row 0 that makes
  // 1,000,065, which is why the counter reports RowCount() and not kRows.
  for (int first = kBranch + 1; first < kRows; first += kBatch) table.InsertRows(table.RowCount(), Batch(first), 0);
  for (auto _ : state) {
    table.SetRowExpandedAt(0, false);
    table.SetRowExpandedAt(0, true);
  }
  state.counters["rows"] = table.RowCount();
}

// The same on the row store alone, without the view's bookkeeping.
void BM_ModelCollapseExpandBranch(benchmark::State& state) {
  TableRowModel model;
  model.SetColumnCount(3);
  model.InsertRow(0, {"branch", "Dictionary", ""}, 0);
  for (int first = 0; first < kBranch; first += kBatch) model.InsertRows(1 + first, Batch(first), 1);
  for (int first = kBranch + 1; first < kRows; first += kBatch) model.InsertRows(model.RowCount(), Batch(first), 0);
  for (auto _ : state) {
    // Row 0 stays and the rows under it go. The count is asked of the model because full batches
    // put more than kBranch rows there.
    model.RemoveRows(1, model.BranchSize(0));
    for (int first = 0; first < kBranch; first += kBatch) model.InsertRows(1 + first, Batch(first), 1);
  }
  state.counters["rows"] = model.RowCount();
}

}  // namespace

BENCHMARK(BM_TableFillInBatches)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StandardModelFillInBatches)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableCollapseExpandBranch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelCollapseExpandBranch)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Qt chooses its platform plugin when the QApplication is constructed, so the variable has to be
  // set first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
