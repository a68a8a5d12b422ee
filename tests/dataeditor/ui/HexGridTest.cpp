// The grid's pages, rows, character column, status line and page buttons.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include "HexTestSupport.h"
#include "common/CaseName.h"

namespace {

const QString kBullet = QStringLiteral("  \u2022  ");

struct PageCase {
  qint64 bytes;
  int rows;            // rows of the first page
  QString lastOffset;  // offset text of its last row
  int lastRowBytes;    // byte cells filled in that row
  QString status;      // without a current byte
  bool buttons;
};

class GridPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(GridPages, FirstPageRowsStatusAndButtons) {
  const PageCase& c = GetParam();
  HexFixture f;
  f.grid.LoadData(Bytes(c.bytes));
  EXPECT_EQ(f.Rows(), c.rows);
  const QStringList last = f.Row(f.Rows() - 1);
  EXPECT_EQ(last.at(0), c.lastOffset);
  int filled = 0;
  for (int col = 1; col <= 16; ++col) filled += last.at(col).isEmpty() ? 0 : 1;
  EXPECT_EQ(filled, c.lastRowBytes);
  EXPECT_EQ(last.at(17).size(), c.lastRowBytes);
  EXPECT_EQ(f.Status(), c.status);
  EXPECT_EQ(f.grid.btnPrev()->isVisibleTo(&f.grid), c.buttons);
  EXPECT_EQ(f.grid.btnNext()->isVisibleTo(&f.grid), c.buttons);
  EXPECT_EQ(f.grid.CurrentOffset(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, GridPages,
    ::testing::Values(PageCase{0, 1, "0x00000000", 0, "0 bytes", false},
                      PageCase{1, 1, "0x00000000", 1, "1 byte", false},
                      // A full last row gets an append row of its own.
                      PageCase{16, 2, "0x00000010", 0, "16 bytes", false},
                      PageCase{20, 2, "0x00000010", 4, "20 bytes", false},
                      PageCase{16383, 1024, "0x00003FF0", 15, "16383 bytes", false},
                      // A full page never gets an append row: it starts the next page.
                      PageCase{16384, 1024, "0x00003FF0", 16, "16384 bytes" + kBullet + "Page 1 of 2", true},
                      PageCase{FileBytesIO::kByteLimit, 1024, "0x00003FF0", 16,
                               "104857600 bytes" + kBullet + "Page 1 of 6400", true}),
    [](const auto& info) { return std::to_string(info.param.bytes) + "_bytes"; });

TEST(Grid, RowTextsOffsetsAndCharacters) {
  HexFixture f;
  QByteArray data;
  for (int b : {0x00, 0x1F, 0x20, 0x41, 0x7E, 0x7F, 0x80, 0xFF}) data.append(static_cast<char>(b));
  f.grid.LoadData(data);
  EXPECT_EQ(f.Row(0), (QStringList{"0x00000000", "00", "1F", "20", "41", "7E", "7F", "80", "FF", "", "", "", "", "", "",
                                   "", "", ".. A~..."}));
  // Offsets keep eight digits in the column but lose leading zeros in the status.
  f.grid.LoadData(Bytes(0x30));
  f.grid.SelectOffset(0x14, false);
  EXPECT_EQ(f.Row(1).at(0), "0x00000010");
  EXPECT_EQ(f.Status(), "48 bytes" + kBullet + "Offset 0x14");
}

TEST(Grid, PressesSelectBytesAndTheAppendPositionOnly) {
  HexFixture f;
  f.grid.LoadData(Bytes(20));
  f.grid.lstHex_CellPressed(1, 5);  // offset 20: the append position
  EXPECT_EQ(f.grid.CurrentOffset(), 20);
  EXPECT_TRUE(f.grid.IsCurrentByte(1, 5));
  for (auto [row, column] : {std::pair{1, 6}, {1, 16}, {0, 0}, {0, 17}, {5, 1}}) {
    f.grid.lstHex_CellPressed(row, column);
    EXPECT_EQ(f.grid.CurrentOffset(), 20) << row << "," << column;
  }
  // The empty buffer's only cell is its append position.
  f.grid.LoadData(QByteArray());
  f.grid.lstHex_CellPressed(0, 1);
  EXPECT_EQ(f.grid.CurrentOffset(), 0);
  EXPECT_EQ(f.Status(), "0 bytes" + kBullet + "Offset 0x0");
}

TEST(Grid, PageButtonsWalkThePages) {
  HexFixture f;
  f.grid.LoadData(Bytes(16384));
  EXPECT_FALSE(f.grid.btnPrev()->isEnabled());
  EXPECT_TRUE(f.grid.btnNext()->isEnabled());
  f.grid.btnNext_Pressed();
  // Page 2 holds only the append row, current.
  EXPECT_EQ(f.grid.PageStart(), 16384);
  EXPECT_EQ(f.grid.CurrentOffset(), 16384);
  EXPECT_EQ(f.Rows(), 1);
  EXPECT_EQ(f.Row(0).at(1), "");
  EXPECT_FALSE(f.grid.btnNext()->isEnabled());
  EXPECT_TRUE(f.grid.btnPrev()->isEnabled());
  EXPECT_EQ(f.Status(), "16384 bytes" + kBullet + "Offset 0x4000" + kBullet + "Page 2 of 2");
  f.grid.btnNext_Pressed();  // no page follows
  EXPECT_EQ(f.grid.CurrentOffset(), 16384);
  f.grid.btnPrev_Pressed();
  EXPECT_EQ(f.grid.CurrentOffset(), 0);
  EXPECT_EQ(f.grid.PageStart(), 0);
}

TEST(Grid, PreviousFromDeepInPageThreeShowsTheTopOfPageTwo) {
  HexFixture f;
  f.grid.LoadData(Bytes(3 * 16384));
  f.grid.SelectOffset(2 * 16384 + 9000, false);
  f.grid.btnPrev_Pressed();
  EXPECT_EQ(f.grid.CurrentOffset(), 16384);
  EXPECT_EQ(f.grid.lstHex()->rowAt(0), 0);
}

TEST(Grid, LimitBufferEndsAtTheLastSelectableOffset) {
  HexFixture f;
  f.grid.LoadData(Bytes(FileBytesIO::kByteLimit));
  EXPECT_EQ(f.grid.LastSelectableOffset(), FileBytesIO::kByteLimit - 1);
  f.grid.SelectOffset(FileBytesIO::kByteLimit - 1, false);
  EXPECT_EQ(f.Rows(), 1024);  // full last page, no append row
  EXPECT_FALSE(f.grid.btnNext()->isEnabled());
  EXPECT_TRUE(f.Press(QString(QChar(DesktopTableBRV::kKeyRight))));
  EXPECT_EQ(f.grid.CurrentOffset(), FileBytesIO::kByteLimit - 1);
}

TEST(Grid, LoadDataKeepsNoShareWithTheCallersEdits) {
  HexFixture f;
  QByteArray mine("abc");
  f.grid.LoadData(mine);
  f.grid.SelectOffset(0, false);
  f.Press("z");
  EXPECT_EQ(mine, "abc");
  EXPECT_EQ(f.grid.Data(), "zbc");
}

}  // namespace

TEST(Grid, TheCurrentByteIsInViewAfterEveryMove) {
  // Moves that cross into the append row's page and back rebuild the rows: the grid must still
  // scroll to the current byte at once, not one key later.
  const QString down{QChar(DesktopTableBRV::kKeyDown)}, up{QChar(DesktopTableBRV::kKeyUp)};
  const QString left{QChar(DesktopTableBRV::kKeyLeft)}, right{QChar(DesktopTableBRV::kKeyRight)};
  const QString pageUp(QChar(0xF72C)), pageDown(QChar(0xF72D));
  const struct {
    qint64 bytes;
    QStringList keys;
  } cases[] = {
      {16384, {"C-" + QString(QChar(0xF72B)), down, up, up, down, down, up}},
      {16384, {"C-" + QString(QChar(0xF72B)), right, left, right, left}},
      {40000, {pageDown, pageDown, "C-" + QString(QChar(0xF72B)), pageUp, up, "C-" + QString(QChar(0xF729)), down}},
      {32768, {"C-" + QString(QChar(0xF72B)), down, up, pageDown, pageUp}},
  };
  for (const auto& c : cases) {
    HexFixture f;
    f.grid.resize(760, 426);
    f.grid.LoadData(Bytes(c.bytes));
    QCoreApplication::processEvents();
    DesktopTableBRV* list = f.grid.lstHex();
    QString walked;
    for (const QString& key : c.keys) {
      f.Press(key);
      QCoreApplication::processEvents();
      walked += QStringLiteral(" ") + QString::number(key.back().unicode(), 16);
      const qint64 offset = f.grid.CurrentOffset();
      const int row = int((offset - f.grid.PageStart()) / 16);
      const int column = int(offset % 16) + 1;
      ASSERT_GE(offset, 0);
      EXPECT_TRUE(f.grid.IsCurrentByte(row, column)) << walked.toStdString();
      const QRect cell = list->visualRect(list->model()->index(row, column));
      EXPECT_TRUE(list->viewport()->rect().contains(cell))
          << c.bytes << " bytes, keys" << walked.toStdString() << ": offset " << offset << " row " << row
          << " not in view, first row shown " << list->rowAt(0);
    }
  }
}
