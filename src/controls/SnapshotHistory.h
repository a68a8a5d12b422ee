#pragma once

#include <QList>

#include <optional>

// A control's own undo: whole-value snapshots, the oldest first, the current value last.
// Undo steps back to the one before the last. With a limit, the oldest snapshots fall away.
template <typename Snapshot>
class SnapshotHistory {
 public:
  explicit SnapshotHistory(qsizetype limit = 0) : mLimit(limit) {}

  void Reset(const Snapshot& current) {
    mSnapshots.clear();
    mSnapshots.append(current);
  }

  void Take(const Snapshot& current) {
    mSnapshots.append(current);
    if (mLimit > 0)
      while (mSnapshots.size() > mLimit) mSnapshots.removeFirst();
  }

  bool CanUndo() const { return mSnapshots.size() >= 2; }

  // The value before the current one, which becomes current; nullopt when there is none.
  std::optional<Snapshot> StepBack() {
    if (!CanUndo()) return std::nullopt;
    mSnapshots.removeLast();
    return mSnapshots.last();
  }

  const QList<Snapshot>& All() const { return mSnapshots; }
  qsizetype Size() const { return mSnapshots.size(); }

 private:
  qsizetype mLimit;
  QList<Snapshot> mSnapshots;
};
