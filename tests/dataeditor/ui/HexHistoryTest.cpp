// Undo and redo: the 32-step bound, the byte budget of whole-buffer steps, and revisions that
// come back with the state they name.
#include <gtest/gtest.h>

#include "HexTestSupport.h"

namespace {

constexpr qint64 MiB = 1048576;

TEST(History, OnlyTheNewest32StepsUndo) {
  HexFixture f;
  f.grid.LoadData(Bytes(40, '\0'));
  for (int i = 0; i < 33; ++i) {
    f.grid.SelectOffset(i, false);
    f.Press("x");
  }
  EXPECT_EQ(f.grid.UndoCount(), 32);
  for (int i = 0; i < 32; ++i) f.grid.UndoEdit();
  EXPECT_FALSE(f.grid.CanUndo());
  EXPECT_TRUE(f.grid.CanRedo());
  // The first overwrite was evicted: its byte stays.
  EXPECT_EQ(f.grid.Data().at(0), 'x');
  EXPECT_EQ(f.grid.Data().at(1), '\0');
  // Any change empties the redo history.
  f.Press("y");
  EXPECT_FALSE(f.grid.CanRedo());
}

TEST(History, TwoAppendsTo20MiBKeepOnlyTheNewerSnapshot) {
  HexFixture f;
  f.grid.LoadData(Bytes(20 * MiB));
  f.grid.SelectOffset(0, false);
  f.Press("x");  // a byte entry before the snapshots
  f.grid.AppendByte();
  f.grid.lstHex()->EndCellEdit(false);
  f.grid.AppendByte();
  f.grid.lstHex()->EndCellEdit(false);
  EXPECT_EQ(f.grid.UndoCount(), 1);
  f.grid.UndoEdit();
  EXPECT_EQ(f.grid.ByteCount(), 20 * MiB + 1);
  EXPECT_FALSE(f.grid.CanUndo());
}

TEST(History, A40MiBSnapshotStaysAndTheByteStepsAfterTheFirstSnapshotToo) {
  HexFixture f;
  f.grid.LoadData(Bytes(40 * MiB));
  f.grid.SelectOffset(0, false);
  f.Press("1");  // evicted with the first snapshot
  f.grid.AppendByte();
  f.grid.lstHex()->EndCellEdit(false);
  f.grid.SelectOffset(1, false);
  f.Press("2");
  f.Press("3");
  f.grid.AppendByte();
  f.grid.lstHex()->EndCellEdit(false);
  // The second snapshot exceeds 32 MiB alone and stays; the first and the byte step before it go.
  EXPECT_EQ(f.grid.UndoCount(), 3);
  f.grid.UndoEdit();
  EXPECT_EQ(f.grid.ByteCount(), 40 * MiB + 1);
  f.grid.UndoEdit();
  f.grid.UndoEdit();
  EXPECT_EQ(f.grid.Data().left(3), "1aa");
  EXPECT_FALSE(f.grid.CanUndo());
}

TEST(History, UndoingBackToTheLoadGivesItsRevisionAndRedoTheLaterOne) {
  HexFixture f;
  f.grid.LoadData(QByteArray::fromHex("0000"));
  const quint64 loaded = f.grid.DataRevision();
  f.grid.SelectOffset(0, false);
  f.Press("a");
  f.grid.AppendByte();
  f.grid.lstHex()->EndCellEdit(false);
  f.grid.SelectOffset(1, false);
  f.Press(QString(QChar(0x7F)));
  const quint64 edited = f.grid.DataRevision();
  EXPECT_NE(edited, loaded);
  while (f.grid.CanUndo()) f.grid.UndoEdit();
  EXPECT_EQ(f.grid.DataRevision(), loaded);
  EXPECT_EQ(f.Hex(), "0000");
  while (f.grid.CanRedo()) f.grid.RedoEdit();
  EXPECT_EQ(f.grid.DataRevision(), edited);
  EXPECT_EQ(f.Hex(), "6100");
}

TEST(History, EqualBytesReachedByEditingHaveANewRevision) {
  HexFixture f;
  f.grid.LoadData(QByteArray::fromHex("00"));
  const quint64 loaded = f.grid.DataRevision();
  f.grid.SelectOffset(0, false);
  f.Press(QString(QChar(13)));
  f.grid.lstHex()->SetCellEditorText("01");
  f.grid.lstHex()->EndCellEdit(true);
  f.Press(QString(QChar(13)));
  f.grid.lstHex()->SetCellEditorText("00");
  f.grid.lstHex()->EndCellEdit(true);
  EXPECT_EQ(f.Hex(), "00");
  EXPECT_EQ(f.grid.UndoCount(), 2);
  EXPECT_NE(f.grid.DataRevision(), loaded);
}

TEST(History, UndoKeepsTheOffsetWithinTheBytesAndEmptyHistoriesDoNothing) {
  HexFixture f;
  f.grid.LoadData(QByteArray());
  f.Press("a");  // current offset 1, the append position
  EXPECT_EQ(f.grid.CurrentOffset(), 1);
  f.grid.UndoEdit();
  EXPECT_EQ(f.grid.ByteCount(), 0);
  EXPECT_EQ(f.grid.CurrentOffset(), -1);
  const int changes = f.changes;
  f.grid.UndoEdit();
  f.grid.RedoEdit();
  f.grid.RedoEdit();
  EXPECT_EQ(f.changes, changes + 1);  // the one real redo
  EXPECT_EQ(f.Hex(), "61");
  EXPECT_EQ(f.grid.CurrentOffset(), -1);  // the restored byte does not become current
}

TEST(History, UndoAndRedoOfAByteOnAnotherPageShowThatPage) {
  HexFixture f;
  f.grid.LoadData(Bytes(40000));
  f.grid.SelectOffset(20000, false);
  f.Press("b");  // byte 20000 becomes 0x62; 20001 is current
  f.grid.SelectOffset(5, false);
  ASSERT_EQ(f.grid.PageStart(), 0);
  f.grid.UndoEdit();
  EXPECT_EQ(f.grid.Data().at(20000), 'a');
  EXPECT_EQ(f.grid.PageStart(), 16384);
  EXPECT_EQ(f.grid.CurrentOffset(), 20000);
  EXPECT_EQ(f.Row((20000 - 16384) / 16).value(1 + 20000 % 16), QStringLiteral("61"));
  f.grid.SelectOffset(39990, false);
  f.grid.RedoEdit();
  EXPECT_EQ(f.grid.Data().at(20000), 'b');
  EXPECT_EQ(f.grid.PageStart(), 16384);
  EXPECT_EQ(f.grid.CurrentOffset(), 20000);
  // On the shown page the current byte stays where it was.
  f.grid.SelectOffset(20010, false);
  f.grid.UndoEdit();
  EXPECT_EQ(f.grid.CurrentOffset(), 20010);
}

TEST(History, LoadDataEmptiesBothHistoriesWithAFreshRevision) {
  HexFixture f;
  f.grid.LoadData(QByteArray::fromHex("00"));
  const quint64 first = f.grid.DataRevision();
  f.grid.SelectOffset(0, false);
  f.Press("a");
  f.grid.UndoEdit();
  f.grid.LoadData(QByteArray::fromHex("00"));
  EXPECT_FALSE(f.grid.CanUndo());
  EXPECT_FALSE(f.grid.CanRedo());
  EXPECT_GT(f.grid.DataRevision(), first + 1);
}

}  // namespace
