// The hex editor's bytes without a display: edit sequences checked step by step against a plain
// reference, the history's bounds, the page arithmetic and the 100 MiB limit.
#include <gtest/gtest.h>

#include <QStringList>

#include "dataeditor/HexDocument.h"
#include "fuzz/HexEditModel.h"

namespace {

using Op = HexEditModel::Op;
constexpr qint64 kPage = HexDocument::kPageSize;
constexpr qint64 MiB = 1048576;

struct Edit {
  Op op;
  qint64 offset = 0;
  char value = 'x';
};

// Loads `bytes` into both, runs the edits and checks them after each; gives the final bytes.
QByteArray Drive(HexDocument& document, HexEditModel& model, const QByteArray& bytes, const std::vector<Edit>& edits,
               const char* what) {
  model.Load(document, bytes);
  int step = 0;
  for (const Edit& e : edits) {
    const QString fault = model.Check(document, e.op, e.offset, e.value);
    EXPECT_TRUE(fault.isEmpty()) << what << ", edit " << step << ": " << fault.toStdString();
    if (!fault.isEmpty()) break;
    ++step;
  }
  return document.Data();
}

TEST(HexDocument, EditSequencesMatchAPlainByteArray) {
  const QByteArray page2(2 * kPage, 'p');
  QByteArray varied(2 * kPage, '\0');
  for (qint64 i = 0; i < varied.size(); ++i) varied[i] = char(i * 31 + 7);
  const struct {
    const char* what;
    QByteArray bytes;
    std::vector<Edit> edits;
    QByteArray expected;
  } cases[] = {
      {"typing over", "abc", {{Op::SetByte, 0, 'x'}, {Op::SetByte, 2, 'z'}, {Op::SetByte, 1, 'b'}}, "xbz"},
      {"typing at the end appends", "ab", {{Op::SetByte, 2, 'c'}, {Op::SetByte, 3, 'd'}}, "abcd"},
      {"past the end is refused", "ab", {{Op::SetByte, 3, 'c'}, {Op::SetByte, -1, 'c'}, {Op::Delete, 2}}, "ab"},
      {"append and grow by a row", "abc", {{Op::Append}, {Op::GrowByRow}}, QByteArray("abc") + QByteArray(29, '\0')},
      {"grow from a whole row", QByteArray(16, 'r'), {{Op::GrowByRow}}, QByteArray(16, 'r') + QByteArray(16, '\0')},
      {"grow an empty buffer", "", {{Op::GrowByRow}, {Op::Delete, 0}}, QByteArray(15, '\0')},
      {"delete the first and the last", "abcd", {{Op::Delete, 0}, {Op::Delete, 2}}, "bc"},
      {"delete the only byte", "a", {{Op::Delete, 0}, {Op::Delete, 0}}, ""},
      {"delete across a page", page2, {{Op::Delete, kPage - 1}, {Op::SetByte, kPage - 1, 'q'}, {Op::Delete, kPage}},
       page2.left(kPage - 1) + "q" + page2.mid(kPage + 2)},
      {"undo and redo every kind",
       "abc",
       {{Op::SetByte, 1, 'x'}, {Op::Append}, {Op::Delete, 0}, {Op::GrowByRow}, {Op::Undo}, {Op::Undo}, {Op::Undo},
        {Op::Redo}, {Op::Redo}, {Op::Undo}, {Op::Undo}, {Op::Undo}, {Op::Undo}, {Op::Redo}},
       "axc"},
      {"deletes scattered over pages, undone and redone",
       varied,
       {{Op::Delete, kPage - 1}, {Op::Delete, 5}, {Op::Delete, 2 * kPage - 3}, {Op::Delete, 0}, {Op::Undo}, {Op::Undo},
        {Op::Undo}, {Op::Undo}, {Op::Redo}, {Op::Redo}},
       varied.left(5) + varied.mid(6, kPage - 7) + varied.mid(kPage)},
      {"typing over bytes put back by undo",
       "abcdef",
       {{Op::Delete, 2}, {Op::Delete, 2}, {Op::Undo}, {Op::SetByte, 2, 'z'}, {Op::SetByte, 1, 'y'}, {Op::Undo},
        {Op::Undo}, {Op::Undo}},
       "abcdef"},
      {"appends, typed at the end, then cut in the middle",
       "ab",
       {{Op::Append}, {Op::SetByte, 3, 'c'}, {Op::SetByte, 4, 'd'}, {Op::Delete, 3}, {Op::SetByte, 2, 'q'},
        {Op::Delete, 0}, {Op::Undo}, {Op::Undo}},
       QByteArray("ab\0d", 4)},
      {"an edit after undo drops the redo steps",
       "abc",
       {{Op::SetByte, 0, 'x'}, {Op::SetByte, 1, 'y'}, {Op::Undo}, {Op::SetByte, 2, 'z'}, {Op::Redo}},
       "xbz"},
  };
  for (const auto& c : cases) {
    HexDocument document;
    HexEditModel model;
    EXPECT_EQ(Drive(document, model, c.bytes, c.edits, c.what), c.expected) << c.what;
  }
}

TEST(HexDocument, TakingTheBytesWholeKeepsThemAndTheHistory) {
  const QByteArray start = QByteArray(kPage + 40, 'a') + "tail";
  HexDocument document;
  HexEditModel model;
  model.Load(document, start);
  // Loaded and untouched, or only typed over, the bytes are the block itself.
  EXPECT_EQ(document.Data().constData(), start.constData());
  const std::vector<Edit> before = {{Op::Delete, 0}, {Op::Delete, kPage}, {Op::Append}, {Op::SetByte, 3, 'x'}};
  const std::vector<Edit> after = {{Op::Delete, 1},  {Op::Undo}, {Op::Undo}, {Op::Undo},
                                   {Op::Undo},       {Op::Redo}, {Op::Delete, kPage + 30}, {Op::Undo}};
  for (const Edit& e : before) ASSERT_TRUE(model.Check(document, e.op, e.offset, e.value).isEmpty());
  EXPECT_EQ(document.Data(), model.bytes);
  // The joined block is kept: taken again, it is the same block, and typing over writes into it.
  const char* joined = document.Data().constData();
  EXPECT_EQ(document.Data().constData(), joined);
  ASSERT_TRUE(model.Check(document, Op::SetByte, 2, 'y').isEmpty());
  EXPECT_EQ(document.Data().constData(), joined);
  for (const Edit& e : after) ASSERT_TRUE(model.Check(document, e.op, e.offset, e.value).isEmpty());
  EXPECT_EQ(document.Data(), model.bytes);
  // The caller's bytes were never written.
  EXPECT_EQ(start, QByteArray(kPage + 40, 'a') + "tail");
  // Reads stop at the end.
  char row[16];
  EXPECT_EQ(document.Read(document.Count() - 3, 16, row), 3);
  EXPECT_EQ(document.Read(document.Count(), 16, row), 0);
  EXPECT_EQ(document.Read(-1, 16, row), 0);
}

TEST(HexDocument, UndoKeepsThe32NewestStepsAndComesBackToTheSavedRevision) {
  HexDocument document;
  HexEditModel model;
  std::vector<Edit> edits;
  for (int i = 0; i < 40; ++i) edits.push_back({Op::SetByte, i, 'x'});
  for (int i = 0; i < 34; ++i) edits.push_back({Op::Undo});
  for (int i = 0; i < 34; ++i) edits.push_back({Op::Redo});
  const QByteArray start(40, '\0');
  Drive(document, model, start, edits, "40 overwrites");
  EXPECT_EQ(document.UndoCount(), 32);
  // Back to the file as loaded: the revision it had is the document's again.
  HexDocument saved;
  saved.Load(start);
  const quint64 loaded = saved.Revision();
  saved.SetByte(0, 'x');
  saved.Undo();
  EXPECT_EQ(saved.Revision(), loaded);
  saved.Redo();
  EXPECT_NE(saved.Revision(), loaded);
}

TEST(HexDocument, WholeBufferStepsShareA32MiBBudgetButTheNewestAlwaysStays) {
  const struct {
    const char* what;
    qint64 bytes;
    std::vector<Edit> edits;
    int undoSteps;  // left afterwards
  } cases[] = {
      // 15 MiB twice fits, a third whole step does not: the oldest goes.
      {"three 15 MiB steps", 15 * MiB, {{Op::Append}, {Op::Append}, {Op::Append}}, 2},
      // A byte step costs nothing: it stays behind the snapshots that still fit.
      {"byte steps cost nothing", 15 * MiB, {{Op::SetByte, 0, 'y'}, {Op::Append}, {Op::Append}}, 3},
      // One step larger than the budget raises it to its own size: it stays, with the byte step,
      // and the next snapshot pushes it out.
      {"one step over the budget", 40 * MiB, {{Op::SetByte, 0, 'y'}, {Op::Append}}, 2},
      {"two steps over the budget", 40 * MiB, {{Op::Append}, {Op::Append}}, 1},
      // Undo and redo across the edge: the redo steps put back count against the budget too.
      {"undo and redo at the edge",
       15 * MiB,
       {{Op::Append}, {Op::Append}, {Op::Undo}, {Op::Undo}, {Op::Redo}, {Op::Redo}, {Op::Append}, {Op::Undo}},
       1},
  };
  for (const auto& c : cases) {
    HexDocument document;
    HexEditModel model;
    Drive(document, model, QByteArray(c.bytes, 'a'), c.edits, c.what);
    EXPECT_EQ(document.UndoCount(), c.undoSteps) << c.what;
  }
}

TEST(HexDocument, PagesAndTheAppendRow) {
  const struct {
    qint64 bytes;
    qint64 pageStart;
    qint64 rowsEnd;  // where the page's rows end
    qint64 pages;
    qint64 lastSelectable;
  } cases[] = {
      {0, 0, 1, 1, 0},                      // an empty buffer shows the append row
      {5, 0, 5, 1, 5},                      // the append position sits in the last row
      {16, 0, 17, 1, 16},                   // a whole row: one more for the append position
      {kPage, 0, kPage, 2, kPage},          // a full page: the append position is on page 2
      {kPage, kPage, kPage + 1, 2, kPage},
      {kPage + 3, kPage, kPage + 3, 2, kPage + 3},
      {FileBytesIO::kByteLimit, FileBytesIO::kByteLimit - kPage, FileBytesIO::kByteLimit, 6400,
       FileBytesIO::kByteLimit - 1},  // at the limit: no append row
  };
  for (const auto& c : cases) {
    HexDocument document;
    document.Load(QByteArray(c.bytes, 'a'));
    EXPECT_EQ(document.RowsEnd(c.pageStart), c.rowsEnd) << c.bytes;
    EXPECT_EQ(document.PageCount(), c.pages) << c.bytes;
    EXPECT_EQ(document.LastSelectableOffset(), c.lastSelectable) << c.bytes;
  }
  EXPECT_EQ(HexDocument::PageStartOf(-1), 0);
  EXPECT_EQ(HexDocument::PageStartOf(kPage - 1), 0);
  EXPECT_EQ(HexDocument::PageStartOf(kPage), kPage);
  EXPECT_EQ(HexDocument::PageNumber(3 * kPage), 4);
  // After an undo the current byte stays on its page; a byte restored elsewhere becomes current.
  HexDocument document;
  document.Load(QByteArray(3 * kPage, 'a'));
  EXPECT_EQ(document.OffsetAfterHistoryStep(10, 20), 10);
  EXPECT_EQ(document.OffsetAfterHistoryStep(10, 2 * kPage + 1), 2 * kPage + 1);
  EXPECT_EQ(document.OffsetAfterHistoryStep(3 * kPage, -1), 3 * kPage - 1);
}

TEST(HexDocument, NothingGrowsPastTheLimit) {
  const qint64 limit = FileBytesIO::kByteLimit;
  HexDocument document;
  HexEditModel model;
  Drive(document, model, QByteArray(limit - 20, 'a'),
      {{Op::GrowByRow}, {Op::GrowByRow}, {Op::Append}, {Op::SetByte, limit, 'x'}, {Op::SetByte, limit - 1, 'y'},
       {Op::Delete, limit - 1}, {Op::SetByte, limit - 1, 'z'}, {Op::SetByte, limit, 'w'}, {Op::Undo}, {Op::Undo}},
      "at the limit");
  EXPECT_EQ(document.Count(), limit - 1);
}

}  // namespace
