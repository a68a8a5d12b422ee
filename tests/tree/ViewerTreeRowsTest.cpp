// Finding a row by its path of child positions, against a plain walk of the rows.
#include "tree/ViewerTreeRows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Rows of depths and child positions, counting the positions asked for.
class PositionRows : public ViewerTreeRows {
 public:
  struct Row {
    int depth;
    qint64 position;
    QString path;
  };
  std::vector<Row> rows;
  mutable int asked = 0;

  int RowCount() const override { return static_cast<int>(rows.size()); }
  int DepthAt(int row) const override { return rows[row].depth; }
  bool ExpandableAt(int) const override { return true; }
  ViewerRowKey KeyAt(int) const override { return nullptr; }
  QString PathAt(int row) const override { return rows[row].path; }
  bool RowHasPath(int row, const QString& path) const override { return rows[row].path == path; }
  bool PathSteps(const QString& path, QList<qint64>& steps) const override {
    steps.clear();
    if (path.isEmpty()) return true;
    for (const QString& step : path.split(u'/')) steps.append(step.toLongLong());
    return true;
  }
  qint64 PositionAt(int row) const override {
    ++asked;
    return rows[row].position;
  }
  bool IsExpanded(int) const override { return false; }
  void SetExpanded(int, bool) override {}
  void RemoveAllRows() override {}
  void RemoveRow(int) override {}
  void SetExpandable(int, bool) override {}
  int SelectedRow() const override { return -1; }
  void SelectRow(int) override {}
  int ScrollPosition() const override { return 0; }
  void SetScrollPosition(int) override {}
};

TEST(ViewerTreeRowsTest, ABranchWhoseChildrenAreNotAllListedIsSearchedByHalves) {
  // The document element's listed children stand at every other position (white space between
  // is not listed); a few of them are expanded, their own children listed below them.
  PositionRows rows;
  rows.rows.push_back({0, -1, QString()});
  constexpr int kChildren = 200000;
  for (int i = 0; i < kChildren; ++i) {
    const qint64 position = 2 * i + 1;
    rows.rows.push_back({1, position, QString::number(position)});
    if (i % 50000 == 7)
      for (int k = 0; k < 3; ++k)
        rows.rows.push_back({2, 2 * k + 1, QString::number(position) + u'/' + QString::number(2 * k + 1)});
  }
  for (const QString& path : {QStringLiteral("1"), QStringLiteral("15"), QStringLiteral("17"), QStringLiteral("15/3"),
                              QStringLiteral("200001"), QStringLiteral("399999"), QStringLiteral("2"), QStringLiteral("400001")}) {
    int walked = -1;
    for (int row = 0; row < rows.RowCount() && walked < 0; ++row)
      if (rows.rows[row].path == path) walked = row;
    rows.asked = 0;
    EXPECT_EQ(ViewerRows::FindTreePath(rows, path), walked) << path.toStdString();
    // A walk along the rows would ask for the positions of up to all 200,000.
    EXPECT_LT(rows.asked, 200) << path.toStdString();
  }
}

}  // namespace
