// What cells keep in their tags: badges, muted marks, sort values and pictures, and how the
// setters carry an older plain tag over.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>

#include "TableTestSupport.h"
#include "common/CaseName.h"
#include "controls/table/TableCellMetadata.h"

namespace {

using namespace TableCellMetadata;

// Drives a TestTable through its badge, muted, sort value and picture setters, then reads the cell
// tags back to see what was kept, moved or dropped. Tags are inspected raw through CellTagAt, or
// as a dictionary through Meta once a setter has turned them into one. The fixture starts with
// three untagged rows and columns, while the sorting and size cases build tables of their own.
// Sorting is checked through single comparisons and through whole sorts, whose result SortedBy
// reads from column 0. Order matters in several tests, because a setter converts the older tag
// according to how the column is marked at that moment.
PictureBRVPtr Pair(int w = 16, int h = 16) { return std::make_shared<PictureBRV>(Picture::Create(w, h), nullptr); }

// Uses EXPECT rather than ASSERT, since gtest's fatal checks need a function returning void. A tag
// of another kind is therefore reported as a failure here and the conversion below still runs.
Dictionary Meta(const TestTable& t, int row, int column) {
  const QVariant tag = t.CellTagAt(row, column);
  EXPECT_TRUE(IsDictionary(tag));
  return ToDictionary(tag);
}

class CellMetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.SetColumnCount(3);
    t.AddRows({"a", "b", "c"});
  }
  TestTable t;
};

// ---- Badges and muted marks -------------------------------------------------------------------

TEST_F(CellMetadataTest, BadgeIsStoredAndAnEmptyTextLeavesAnEmptyDictionary) {
  t.SetCellBadgeBRV(0, 1, "7");
  EXPECT_EQ(Meta(t, 0, 1).Keys(), QStringList{DesktopTableBRV::kBadgeKey});
  EXPECT_EQ(Meta(t, 0, 1).Value(DesktopTableBRV::kBadgeKey).toString(), "7");
  // An empty text removes the badge key but not the dictionary, so the tag stays valid and empty
  // instead of going back to an invalid variant.
  t.SetCellBadgeBRV(0, 1, "");
  EXPECT_TRUE(Meta(t, 0, 1).IsEmpty());
  // Even an empty badge converts the cell: the plain string is dropped and an empty dictionary
  // takes its place.
  t.SetCellTagAt(1, 1, QStringLiteral("plain"));
  t.SetCellBadgeBRV(1, 1, "");
  EXPECT_TRUE(Meta(t, 1, 1).IsEmpty());
}

TEST_F(CellMetadataTest, MarksMoveABarePictureAndDropOtherPlainValues) {
  const PictureBRVPtr p = Pair();
  // A picture standing alone as the tag is moved under kRowPictureKey when the mark creates the
  // dictionary, so RowPictureBRV finds the same pointer before and after.
  t.SetCellTagAt(0, 0, FromPictureBRV(p));
  t.SetCellMutedBRV(0, 0, true);
  EXPECT_EQ(ToPictureBRV(Meta(t, 0, 0).Value(DesktopTableBRV::kRowPictureKey)), p);
  EXPECT_TRUE(Meta(t, 0, 0).Value(DesktopTableBRV::kMutedKey).toBool());
  EXPECT_EQ(t.RowPictureBRV(0), p);

  // With the column marked, the plain 42 could count as a sort value. The badge setter still drops
  // it, unlike the picture setters, which keep a plain tag in such a column.
  t.SetColumnUsesSortValueBRV(2, true);
  t.SetCellTagAt(1, 2, 42);
  t.SetCellBadgeBRV(1, 2, "x");
  EXPECT_EQ(Meta(t, 1, 2).Keys(), QStringList{DesktopTableBRV::kBadgeKey});
  EXPECT_FALSE(t.CellSortValueBRV(1, 2).isValid());

  t.SetCellMutedBRV(2, 1, false);  // False is stored too
  EXPECT_TRUE(Meta(t, 2, 1).HasKey(DesktopTableBRV::kMutedKey));
}

TEST_F(CellMetadataTest, MarkSettersIgnoreCellsOutsideTheTable) {
  // Column 3 and row 3 are one past the end and row -1 is one before the start. Reading all nine
  // cells shows that no neighbour was tagged instead.
  t.SetCellBadgeBRV(0, 3, "x");
  t.SetCellBadgeBRV(-1, 0, "x");
  t.SetCellMutedBRV(3, 0, true);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(t.CellTagAt(r, c).isValid());
}

TEST_F(CellMetadataTest, SeparatorReplacesEveryTagOfItsRow) {
  // The badge makes one tag a dictionary beforehand, so the loop below also proves that the marker
  // replaces metadata instead of being added to it.
  t.SetCellBadgeBRV(1, 0, "9");
  t.MarkSeparator(1);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(t.CellTagAt(1, c).toString(), DesktopTableBRV::kSeparatorMarker);
  EXPECT_EQ(t.RowHeightAt(1), 20);
  // Both rows lie outside 0 to 2. Row 0 is read afterwards to show that an index out of range is
  // not clamped to the nearest row.
  t.MarkSeparator(-1);
  t.MarkSeparator(3);
  EXPECT_FALSE(t.CellTagAt(0, 0).isValid());
}

// ---- Sort values ---------------------------------------------------------------------------------

QStringList SortedBy(TestTable& t, int column, int direction) {
  // Column and direction have to be set before Sort uses them. The table is sorted in place, so a
  // second call starts from the order the first one left.
  t.SetSortingColumn(column);
  t.SetColumnSortDirectionAt(column, direction);
  t.Sort();
  QStringList firsts;
  for (int r = 0; r < t.RowCount(); ++r) firsts << t.CellTextAt(r, 0);
  return firsts;
}

struct SortCase {
  const char* name;
  // An invalid QVariant stands for a row that gets no sort value.
  std::vector<QVariant> values;  // one per row, rows named r0, r1, ...
  QStringList ascending;
  QStringList descending;
};

class SortValues : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortValues, OrderInBothDirections) {
  const SortCase& s = GetParam();
  TestTable t;
  t.SetColumnCount(2);
  for (size_t i = 0; i < s.values.size(); ++i) {
    // Column 1 shows the same text in each row, so an order that differs from case to case must
    // come from the sort values and not from the text.
    t.AddRow({QStringLiteral("r%1").arg(i), QStringLiteral("text")});
    // Skipping the setter leaves the cell untagged, which is the state the missing-value case
    // needs.
    if (s.values[i].isValid()) t.SetCellSortValueBRV(static_cast<int>(i), 1, s.values[i]);
  }
  t.SetColumnUsesSortValueBRV(1, true);
  EXPECT_EQ(SortedBy(t, 1, 1), s.ascending);
  EXPECT_EQ(SortedBy(t, 1, -1), s.descending);
}

// UTC keeps the two dates exactly one second apart whatever the time zone of the machine.
const QDateTime kNoon(QDate(2024, 5, 1), QTime(12, 0, 0), Qt::UTC);

// Numbers compare by value, so 9 comes before 10, but as text "10" comes before "9". The largest
// quint64 would be -1 if read as signed and would wrongly precede 3. Rows without a value stay
// behind the others in both directions, yet their own order turns with the direction: r0, r2
// ascending and r2, r0 descending.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortValues,
    ::testing::Values(
        SortCase{"Integers", {10, 9}, {"r1", "r0"}, {"r0", "r1"}},
        SortCase{"NumbersAsText", {QStringLiteral("10"), QStringLiteral("9")}, {"r0", "r1"}, {"r1", "r0"}},
        SortCase{"NegativeFirst", {3, -5}, {"r1", "r0"}, {"r0", "r1"}},
        SortCase{"BeyondSignedRange",
                 {QVariant::fromValue(std::numeric_limits<quint64>::max()), 3},
                 {"r1", "r0"},
                 {"r0", "r1"}},
        SortCase{"Doubles", {2.5, 2.25}, {"r1", "r0"}, {"r0", "r1"}},
        SortCase{"Dates", {kNoon.addSecs(1), kNoon}, {"r1", "r0"}, {"r0", "r1"}},
        SortCase{"MissingValuesLastBothWays", {QVariant(), 1, QVariant(), 2}, {"r1", "r3", "r0", "r2"},
                 {"r3", "r1", "r2", "r0"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortValueTest, TiesFallBackToColumnZeroIgnoringCase) {
  TestTable t;
  t.SetColumnCount(2);
  t.AddRow({"beta", "x"});
  t.AddRow({"Alpha", "x"});
  t.AddRow({"alpha", "x"});
  // Equal values in all rows force each comparison to be decided by the text in column 0.
  for (int r = 0; r < 3; ++r) t.SetCellSortValueBRV(r, 1, 5);
  t.SetColumnUsesSortValueBRV(1, true);
  // 99 is no comparison result, so reading 0 afterwards proves that the call wrote it. "Alpha"
  // against "alpha" gives 0 and "beta" against "Alpha" gives 1.
  int result = 99;
  EXPECT_TRUE(t.CompareSortValuesBRV(1, 2, 1, result));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(t.CompareSortValuesBRV(0, 1, 1, result));
  EXPECT_EQ(result, 1);
}

TEST(SortValueTest, UnmarkedColumnsGoToTheOwnerAndMarksFollowIdentifiers) {
  TestTable t;
  t.SetColumnCount(3);
  t.AddRow({"a", "b", "c"});
  t.AddRow({"d", "e", "f"});
  int result = 77;
  // For an unmarked column the comparison returns false and leaves the caller's result alone,
  // hence the 77 that must survive.
  EXPECT_FALSE(t.CompareSortValuesBRV(0, 1, 2, result));
  EXPECT_EQ(result, 77);
  int asked = 0;
  t.Events.RowComparison = [&](int, int, int, int& r) {
    ++asked;
    r = -1;
    return true;
  };
  // Column 2 carries no mark yet, so the owner's handler is asked once, and both the returned true
  // and the -1 are its answer.
  EXPECT_TRUE(t.Event_RowComparison(0, 1, 2, result));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(result, -1);

  t.SetColumnUsesSortValueBRV(2, true);  // no identifier: the mark is "#2", by position
  EXPECT_TRUE(t.ColumnUsesSortValueBRV(2));
  EXPECT_FALSE(t.ColumnUsesSortValueBRV(1));
  t.SetColumnUsesSortValueBRV(5, true);  // outside: nothing
  EXPECT_FALSE(t.ColumnUsesSortValueBRV(5));
  t.SetColumnUsesSortValueBRV(2, false);
  EXPECT_FALSE(t.ColumnUsesSortValueBRV(2));
}

TEST(SortValueTest, SettingAValueReplacesPlainTagsAndKeepsMetadata) {
  TestTable t;
  t.SetColumnCount(1);
  t.AddRows({"a", "b"});
  // The separator marker is a plain string tag. Setting a sort value replaces it with the bare 5,
  // without building a dictionary around it.
  t.MarkSeparator(0);
  t.SetCellSortValueBRV(0, 0, 5);
  EXPECT_EQ(t.CellTagAt(0, 0).toInt(), 5);
  // Where a dictionary already exists, the value is stored beside the badge, and CellSortValueBRV
  // reads it from there.
  t.SetCellBadgeBRV(1, 0, "n");
  t.SetCellSortValueBRV(1, 0, 6);
  EXPECT_EQ(Meta(t, 1, 0).Value(DesktopTableBRV::kBadgeKey).toString(), "n");
  EXPECT_EQ(t.CellSortValueBRV(1, 0).toInt(), 6);
  EXPECT_FALSE(t.CellSortValueBRV(2, 0).isValid());
}

TEST(SortValueTest, SortSiblingsWithTheirBranches) {
  TestTable t;
  t.SetColumnCount(1);
  // The last argument is the depth: "b" at 0 owns "b2" and "b1" at 1, and "a" follows at 0.
  // Sorting orders each level by itself and moves a branch with its parent, so the children stay
  // under "b".
  t.AddRowAt(0, {"b"}, 0);
  t.AddRowAt(1, {"b2"}, 1);
  t.AddRowAt(2, {"b1"}, 1);
  t.AddRowAt(3, {"a"}, 0);
  EXPECT_EQ(SortedBy(t, 0, 1), (QStringList{"a", "b", "b1", "b2"}));
}

TEST(SortValueTest, ExpansionSortRunsOnceAndClearsItsFlag) {
  TestTable t;
  t.SetColumnCount(1);
  t.AddRows({"b", "a"});
  t.SortAfterExpansionBRV();  // not sorted: nothing
  EXPECT_FALSE(t.ExpansionSortQueued());
  t.SetSortingColumn(0);
  t.SetColumnSortDirectionAt(0, 1);
  // Counts the comparisons, which tells one sort from two: two rows need a single comparison. The
  // handler returns false, leaving the decision to the table, which then orders by text.
  int comparisons = 0;
  t.Events.RowComparison = [&](int, int, int, int&) {
    ++comparisons;
    return false;
  };
  t.SortAfterExpansionBRV();
  // The second request arrives while the first is still queued and must not add another sort.
  // Processing events twice would let an extra one run and raise the count.
  t.SortAfterExpansionBRV();
  EXPECT_TRUE(t.ExpansionSortQueued());
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(t.ExpansionSortQueued());
  EXPECT_EQ(comparisons, 1);  // one sort of two rows
  EXPECT_EQ(t.CellTextAt(0, 0), "a");

  // The return type is spelled out because a body that only throws would be deduced as void. The
  // flag has to be cleared even when the comparison throws in the middle of the sort.
  t.Events.RowComparison = [](int, int, int, int&) -> bool { throw std::runtime_error("boom"); };
  t.SortAfterExpansionBRV();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(t.ExpansionSortQueued());
}

TEST(SortValueTest, SortMenuChoicesNeedTwoTitledSortableVisibleColumnsWithoutHeader) {
  TestTable t;
  t.SetColumnCount(3);
  t.SetColumnHeaderAt(0, "Name");
  t.SetColumnHeaderAt(1, "Size");
  // A title of blanks does not count, so just Name and Size are candidates. Taking either one away
  // leaves a single choice and turns the answer to false.
  t.SetColumnHeaderAt(2, "  ");
  EXPECT_FALSE(t.HasSortMenuChoices());  // the header sorts
  t.SetHasColumnHeader(false);
  EXPECT_TRUE(t.HasSortMenuChoices());
  t.SetColumnSortableAt(1, false);
  EXPECT_FALSE(t.HasSortMenuChoices());
  // Restores the first condition so that the next check depends on visibility alone.
  t.SetColumnSortableAt(1, true);
  t.SetColumnVisibleAt(0, false);
  EXPECT_FALSE(t.HasSortMenuChoices());
}

// ---- Pictures ------------------------------------------------------------------------------------

struct PictureSize {
  int rowHeight;
  // Zero or a negative number asks for a size derived from the row height.
  int points;
  int storedPoints;
  // Equals the stored points plus 6 in each case, for example 16 + 6 = 22.
  int inset;
};

class RowPictureSize : public ::testing::TestWithParam<PictureSize> {};

TEST_P(RowPictureSize, StoredSizeAndInset) {
  const PictureSize& s = GetParam();
  TestTable t;
  t.SetColumnCount(2);
  t.AddRow({"a", "b"});
  // The height must be set before the picture, because the size for 0 points is worked out from it
  // when the picture is stored.
  t.SetRowHeightAt(0, s.rowHeight);
  // Gives the row an ordinary image first, so the null RowImageAt at the end proves that the
  // picture setter cleared it.
  t.SetRowImageAt(0, Picture::Create(4, 4));
  t.SetRowPictureBRV(0, Pair(), s.points);
  const Dictionary meta = Meta(t, 0, 0);
  EXPECT_EQ(meta.Value(DesktopTableBRV::kRowPicturePointsKey).toInt(), s.storedPoints);
  EXPECT_EQ(meta.Value(DesktopTableBRV::kPictureInsetKey).toInt(), s.inset);
  EXPECT_EQ(t.RowArtworkInset(0, 0), s.inset);
  EXPECT_EQ(t.RowImageAt(0), nullptr);
}

// With 0 or -5 points a row of 24 gives 16 and a row of 40 gives 32. A request for 200 is cut to
// 128, and 20 is kept as it is.
INSTANTIATE_TEST_SUITE_P(Cases, RowPictureSize,
                         ::testing::Values(PictureSize{24, 0, 16, 22}, PictureSize{40, 0, 32, 38},
                                           PictureSize{24, 200, 128, 134}, PictureSize{24, -5, 16, 22},
                                           PictureSize{24, 20, 20, 26}),
                         [](const auto& info) {
                           // gtest takes only letters, digits and underscores in these names,
                           // while -5 brings in a minus sign, so the text goes through
                           // CaseName::Of.
                           return CaseName::Of(info, "row" + std::to_string(info.param.rowHeight) + "_points" +
                                                     std::to_string(info.param.points));
                         });

TEST_F(CellMetadataTest, TemplateAndRowPictureReplaceEachOtherAndKeepMarks) {
  t.SetCellBadgeBRV(0, 0, "3");
  t.SetRowPictureBRV(0, Pair(), 0);
  // With 0 points a template uses its own size, here 20, where a row picture would go by the row
  // height. The inset is again 6 more, 26.
  t.SetTemplateRowImage(0, Picture::Create(20, 20), 0);
  Dictionary meta = Meta(t, 0, 0);
  EXPECT_FALSE(meta.HasKey(DesktopTableBRV::kRowPictureKey));
  EXPECT_FALSE(meta.HasKey(DesktopTableBRV::kRowPicturePointsKey));
  EXPECT_EQ(meta.Value(DesktopTableBRV::kTemplatePointsKey).toInt(), 20);
  EXPECT_EQ(meta.Value(DesktopTableBRV::kPictureInsetKey).toInt(), 26);
  EXPECT_EQ(meta.Value(DesktopTableBRV::kBadgeKey).toString(), "3");
  EXPECT_EQ(t.RowPictureBRV(0), nullptr);  // a template is never the row picture

  t.SetRowPictureBRV(0, Pair(), 0);
  meta = Meta(t, 0, 0);
  EXPECT_FALSE(meta.HasKey(DesktopTableBRV::kTemplateRowImageKey));
  EXPECT_FALSE(meta.HasKey(DesktopTableBRV::kTemplatePointsKey));
  EXPECT_EQ(meta.Value(DesktopTableBRV::kBadgeKey).toString(), "3");

  // The picture is 300 wide, so its own size runs into the same limit of 128.
  t.SetTemplateRowImage(1, Picture::Create(300, 10), 0);
  EXPECT_EQ(Meta(t, 1, 0).Value(DesktopTableBRV::kTemplatePointsKey).toInt(), 128);
}

TEST_F(CellMetadataTest, RemovingThePictureLeavesNilOrTheOtherMarks) {
  t.SetRowPictureBRV(0, Pair(), 0);
  // The picture was all the dictionary held, so the tag becomes invalid again. Clearing a badge is
  // different and leaves an empty dictionary behind.
  t.SetRowPictureBRV(0, nullptr, 0);
  EXPECT_FALSE(t.CellTagAt(0, 0).isValid());
  t.SetCellBadgeBRV(1, 0, "b");
  t.SetRowPictureBRV(1, Pair(), 0);
  t.SetRowPictureBRV(1, nullptr, 0);
  EXPECT_EQ(Meta(t, 1, 0).Keys(), QStringList{DesktopTableBRV::kBadgeKey});
  t.SetTemplateRowImage(2, Picture::Create(8, 8), 0);
  t.ClearTemplateRowImage(2);
  EXPECT_FALSE(t.CellTagAt(2, 0).isValid());
}

TEST_F(CellMetadataTest, PictureSettersKeepAPlainTagAsSortValueOnlyWhereTheColumnSortsByValue) {
  t.SetCellTagAt(0, 0, QStringLiteral("keep me"));
  t.SetRowPictureBRV(0, Pair(), 0);
  EXPECT_FALSE(Meta(t, 0, 0).HasKey(DesktopTableBRV::kSortValueKey));
  // The mark is looked at when the picture is stored, so it must be set first. The same string in
  // row 0 was already lost, and in row 1 it becomes the sort value.
  t.SetColumnUsesSortValueBRV(0, true);
  t.SetCellTagAt(1, 0, QStringLiteral("keep me"));
  t.SetRowPictureBRV(1, Pair(), 0);
  EXPECT_EQ(t.CellSortValueBRV(1, 0).toString(), "keep me");
  EXPECT_TRUE(Meta(t, 1, 0).HasKey(DesktopTableBRV::kRowPictureKey));
}

TEST_F(CellMetadataTest, BareAndLegacyPictureForms) {
  const PictureBRVPtr p = Pair();
  t.SetCellTagAt(0, 0, FromPictureBRV(p));
  EXPECT_EQ(t.RowPictureBRV(0), p);
  EXPECT_EQ(t.RowArtworkInset(0, 0), 22);
  // A bare picture stores no size, so its inset follows the current row height: 22 before and 38
  // now. A row of 40 gives 38 as well, so the size moves in steps and not point by point.
  t.SetRowHeightAt(0, 44);
  EXPECT_EQ(t.RowArtworkInset(0, 0), 38);
  // The older "picture" key still yields the picture, but this dictionary holds no inset, so the
  // inset is 0.
  t.SetCellTagAt(1, 0, Dictionary{{"picture", FromPictureBRV(p)}}.ToVariant());
  EXPECT_EQ(t.RowPictureBRV(1), p);
  EXPECT_EQ(t.RowArtworkInset(1, 0), 0);
  EXPECT_EQ(t.RowPictureBRV(-1), nullptr);
  EXPECT_EQ(t.RowPictureBRV(3), nullptr);
}

TEST_F(CellMetadataTest, PicturesGoToTheIconColumnOrColumnZero) {
  t.SetColumnTagAt(2, QStringLiteral("icon"));
  // The identifier matches the column tag regardless of letter case, which sends the picture to
  // column 2. One that matches no column falls back to column 0.
  t.SetIconColumnIdentifier("ICON");
  EXPECT_EQ(t.RowArtworkColumn(), 2);
  t.SetRowPictureBRV(0, Pair(), 0);
  EXPECT_TRUE(IsDictionary(t.CellTagAt(0, 2)));
  t.SetIconColumnIdentifier("missing");
  EXPECT_EQ(t.RowArtworkColumn(), 0);
}

TEST_F(CellMetadataTest, CellPictureColumnSizes) {
  // An empty identifier creates nothing, not even an empty dictionary. Later, a size of 0 removes
  // the "thumb" entry but leaves the dictionary in place.
  t.SetCellPictureColumnBRV("", 20);
  EXPECT_FALSE(t.CellPictureSizes().has_value());
  t.SetCellPictureColumnBRV("thumb", 500);
  EXPECT_EQ(t.CellPictureSizes()->Value("thumb").toInt(), 128);
  t.SetCellPictureColumnBRV("thumb", 0);
  EXPECT_FALSE(t.CellPictureSizes()->HasKey("thumb"));
}

}  // namespace
