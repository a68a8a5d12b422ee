/*
 * Drives a JSONViewerWork against a recording host and an in-memory row tree, and checks what a
 * window would show, copy, ask and save. Work moves only when a test calls PollContentWorker,
 * which takes in what the worker thread finished, and PumpViewerWork, which starts requests and
 * adds rows, while a fake clock is stepped by hand so that delays pass without waiting. The host
 * records outcomes and answers save questions from inside the call that asks them. The fixtures
 * build on one another: the first opens bytes, the second opens a scratch file and edits or saves
 * it, and the third compares rows patched after an edit with those of a fresh viewer.
 */
#include "json/JSONViewerWork.h"

#include <gtest/gtest.h>

#include "JSONFlatTreeRows.h"
#include "common/TestEnvironment.h"
#include "core/RuntimeException.h"
#include "files/FileSnapshot.h"
#include "json/JSONSourceTask.h"
#include "json/JSONSnapshots.h"
#include "tree/SourceSnapshotCache.h"
#include "tree/StructuredSourceTask.h"
#include "prefs/CoreBasicUI.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

namespace {

// One object plays both host interfaces, so the viewer gets it twice. It keeps the last content
// and status, and lists messages, copies, questions and opened files in the order they arrived.
class FakeHost : public SourceViewerHost, public JSONViewerHost {
 public:
  QString Content;
  int Mode = 0;
  QString Search;
  QString Status;
  // Stands for the clipboard's change count. A copy applied here raises it by one, and a test
  // raises it by hand to play another program that copies in between.
  qint64 Change = 1;
  bool HasPasteboard = true;
  QStringList Copied;
  QStringList Messages;
  int Closed = 0;
  bool QuitPending = false;
  int Quits = 0;
  QStringList Opened;
  JSONViewerControlState State;

  QString ContentText() const override { return Content; }
  int ContentMode() const override { return Mode; }
  QString SearchText() const override { return Search; }
  // No value means there is no pasteboard at all, which is a different answer from an unchanged
  // count.
  std::optional<qint64> PasteboardChangeCount() override {
    if (!HasPasteboard) return std::nullopt;
    return Change;
  }
  bool IsQuitPending() const override { return QuitPending; }
  // Not owned. It is dereferenced without a check when a save question arrives, so a test that
  // saves must set it first; the fixture does so in its constructor, and hosts made for viewers
  // that never save leave it null.
  SourceViewerWork* Work = nullptr;
  // Applies begun inside another apply.
  int Reentered = 0;
  // Each outcome this test reads, kept as the window would show it; a save's questions are
  // recorded and answered with Destination and Replace.
  void Apply(const SourceViewerOutcome::Outcome& outcome) override {
    namespace O = SourceViewerOutcome;
    // Tested before the depth is raised, so the outermost apply does not count and only a nested
    // one does. TearDown expects the total to be zero.
    if (mApplying > 0) ++Reentered;
    ++mApplying;
    // The guard lowers the depth on each way out of the function, so a throwing call cannot leave
    // later applies counted as nested.
    const auto done = qScopeGuard([this] { --mApplying; });
    // The answer is given while this apply is still on the stack. Should the work apply its next
    // outcome right inside the answer, mApplying would still be 1 and Reentered would grow.
    if (const auto* ask = std::get_if<O::AskSaveDestination>(&outcome)) {
      Asked << ask->title + QLatin1Char('|') + ask->suggestedName;
      AskedWhileBusy = Work->IsBusy();
      // A failed dialog is answered with no destination plus its message. Without a failure the
      // message is empty and Destination goes through as it stands, which may itself hold no
      // value.
      Work->SaveDestinationChosen(DialogFailure.isEmpty() ? Destination : std::nullopt, DialogFailure);
      // Counted after the answer returned but before this apply ends, so a message sent from
      // inside the answer would show up in the number.
      MessagesWhenAnswered = Messages.size();
    }
    if (const auto* ask = std::get_if<O::AskReplace>(&outcome)) {
      Asked << QStringLiteral("replace ") + ask->fileName;
      Work->ReplaceAnswered(Replace);
    }
    // get_if gives null for the alternatives the outcome does not hold, so at most one of these
    // tests takes effect for an outcome.
    if (const auto* content = std::get_if<O::Content>(&outcome)) Content = content->text;
    if (const auto* status = std::get_if<O::SearchStatus>(&outcome)) Status = status->text;
    if (const auto* message = std::get_if<O::Message>(&outcome)) Messages << message->text;
    if (const auto* opened = std::get_if<O::Opened>(&outcome)) Opened << opened->file;
    if (const auto* copied = std::get_if<O::Copied>(&outcome)) {
      Copied << copied->text;
      // Our own copy moves the change count too, as a real clipboard would, so a later copy
      // request starts from the new number.
      ++Change;
    }
    if (std::holds_alternative<O::Close>(outcome)) ++Closed;
    if (std::holds_alternative<O::Quit>(outcome)) ++Quits;
  }
  // Counts as nested when it arrives inside Apply, but does not raise the depth itself.
  void ApplyControlState(const JSONViewerControlState& state) override {
    if (mApplying > 0) ++Reentered;
    State = state;
  }
  std::optional<QString> Destination;
  // The save dialog could not be opened, with this message.
  QString DialogFailure;
  bool AskedWhileBusy = false;
  // Stays at -1 until a save question was answered, which keeps "never asked" apart from "no
  // messages yet".
  qsizetype MessagesWhenAnswered = -1;
  QStringList Asked;
  bool Replace = true;

 private:
  int mApplying = 0;
};

// Holds one viewer with its host, rows and clock. The viewer is declared after the tree and the
// host because it is built on them, and members are destroyed in reverse order, so it also goes
// first.
class ViewerWorkTest : public ::testing::Test {
 protected:
  ViewerWorkTest() { host.Work = &work; }
  void SetUp() override {
    // The clock counts microseconds: a step of 16000 is 16 ms and 150000 is 150 ms. It starts far
    // from zero and moves only when a test adds to it.
    mClock = 1e9;
    // The lambda reads mClock through this at each call, so adding to the member is enough to let
    // time pass for the viewer.
    CoreBasicUI::SetWindowActionClock([this] { return mClock; });
  }
  void TearDown() override {
    // The installed clock captures the fixture, so it must be taken out before the fixture is
    // gone.
    CoreBasicUI::SetWindowActionClock(nullptr);
    EXPECT_EQ(host.Reentered, 0) << "an outcome was applied inside another's apply";
  }

  // Runs poll and pump ticks until no work is left (details wait for the stepped clock).
  int Settle(int maxTicks = 5000) {
    int ticks = 0;
    for (; ticks < maxTicks; ++ticks) {
      // Both conditions are needed: rows or details can still wait when no thread runs, and a
      // thread can still run when nothing is queued. An idle viewer leaves at once with 0 ticks.
      if (!work.HasViewerWork() && !work.WorkerRunning()) break;
      // Polling comes first so that a result which has just arrived can be used by the pump of the
      // same tick.
      work.PollContentWorker();
      work.PumpViewerWork();
      // Each tick is 16 ms on the fake clock but only about 0.2 ms of real sleep. A 150 ms delay
      // is therefore over after 10 ticks (160 ms).
      mClock += 16000;
      QThread::usleep(200);
    }
    // Equals maxTicks when the work never ran out. The tests here do not look at it, so such a run
    // shows up in the expectations that follow.
    return ticks;
  }
  // Takes in the worker's result without pumping and without moving the clock. After an open this
  // leaves the root row in place with its children still to come, which a full Settle would
  // already have added.
  void WaitForWorker() {
    for (int i = 0; i < 5000 && work.WorkerRunning(); ++i) {
      QThread::usleep(200);
      work.PollContentWorker();
    }
  }
  // The first argument asks for failures to be shown in a message box as well as in the pane;
  // passing false keeps them to the pane.
  void Open(const QByteArray& json) {
    work.BeginOpenSource(true, json);
    Settle();
  }
  QString Label(int row) const { return tree.RowAt(row).Label; }
  // Gives a negative number when no visible row has exactly this path.
  int FindRow(const char* path) const { return work.FindTreePath(QString::fromUtf8(path)); }

  double mClock = 0;
  JSONFlatTreeRows tree;
  FakeHost host;
  JSONViewerWork work{tree, host, host};
};

// Builds an object whose names and values count up, so ObjectWith(3) is {"k0":0,"k1":1,"k2":2}.
// With 0 it gives an empty object.
QByteArray ObjectWith(int members) {
  QByteArray json = "{";
  // The QByteArray around the quote is needed because two plain string literals cannot be joined
  // with a plus sign.
  for (int i = 0; i < members; ++i) json += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
  return json + "}";
}

TEST_F(ViewerWorkTest, RootExpandsAtTwoHundredFiftyChildrenButNotAtTwoHundredFiftyOne) {
  work.BeginOpenSource(true, ObjectWith(250));
  WaitForWorker();
  ASSERT_EQ(tree.RowCount(), 1);
  EXPECT_TRUE(tree.IsExpanded(0));
  int batchTicks = 0;
  // The loop is written out instead of calling Settle so that the ticks which end with a batch
  // still open can be counted. It also leaves the fake clock where it is.
  while (work.HasViewerWork() && batchTicks < 1000) {
    work.PollContentWorker();
    work.PumpViewerWork();
    QThread::usleep(200);
    if (work.CurrentChildBatch()) ++batchTicks;
  }
  // The root and its 250 children. Three pumps bring 64, 128 and 192 rows and leave the batch
  // open, and the fourth adds the last 58 and closes it, hence at least 3 counted ticks.
  ASSERT_EQ(tree.RowCount(), 251);
  EXPECT_GE(batchTicks, 3);  // 250 rows at 64 a tick
  EXPECT_EQ(tree.RowAt(1).Depth, 1);
  EXPECT_EQ(tree.RowAt(1).Type, QStringLiteral("Number"));
  EXPECT_TRUE(tree.RowAt(0).Tag->ChildrenLoaded);
  EXPECT_EQ(tree.RowAt(0).Label, QStringLiteral("#root"));
  EXPECT_EQ(tree.RowAt(0).Size, QStringLiteral("250 entries"));
  EXPECT_EQ(tree.SelectedRow(), 0);
  // The clock has not moved since the open, so this text cannot come from the delayed details of a
  // selection.
  EXPECT_FALSE(host.Content.isEmpty());  // the root's display text, without a DETAILS request

  work.BeginOpenSource(true, ObjectWith(251));
  Settle();
  // One child more than the limit: the root stays collapsed and its children are not listed.
  EXPECT_EQ(tree.RowCount(), 1);
  EXPECT_FALSE(tree.IsExpanded(0));
}

// Rows inserted straight from the worker's views against rows made one by one from the list of
// rows those views stand for: every text, tag and value alike, also when the views come from
// another parse of the same bytes.
TEST_F(ViewerWorkTest, RowsFromViewsMatchRowsFromTheList) {
  // Collects the awkward cases: a name given twice, an escaped surrogate pair, an escaped name, a
  // line break inside a string, a number too large for 64 bits and an empty array.
  QByteArray doc =
      "{\"b\":1,\"a\":\"first\",\"a\":[1,{\"x\":2},\"\\ud83d\\ude00\"],\"\\u00e9\":null,\"n\":null,"
      "\"s\":\"x\\ny\",\"o\":{\"k\":1},\"big\":123456789012345678901234567890,\"e\":[],\"m\":[";
  // Enough items for a slice made on several threads.
  for (int i = 0; i < 9000; ++i) {
    const QByteArray n = QByteArray::number(i);
    // The six kinds take turns by i % 6, so neighbouring rows differ in type, size and preview.
    // The last one, i = 8999, is 1e8999, far beyond what a double can hold.
    const QByteArray items[] = {"null", "\"s\\n" + n + "\"", n, "{\"k\":" + n + "}", "[]", "1e" + n};
    doc += (i ? "," : "") + items[i % 6];
  }
  doc += "]}";
  Open(doc);
  ASSERT_GE(tree.RowCount(), 1);
  struct Parent {
    QString path;
    QVariantList parts;
  };
  for (bool otherParse : {false, true}) {
    // With the cache emptied the task below has to parse the bytes again, so its views belong to a
    // different tree object than the window's. The assertion on childRows->Tree confirms this in
    // both passes.
    if (otherParse) SourceSnapshotCache::Clear();
    // The name "a" fits two members, at places 1 and 2 counted from 0, so the path alone is
    // ambiguous. Part 2 points to the second, an array of three items; the first is a string and
    // has no children.
    for (const Parent& parent :
       {Parent{"$", {}}, Parent{"$[\"a\"]", {QVariant::fromValue<quint32>(2)}}, Parent{"$[\"m\"]", {}}}) {
      SCOPED_TRACE(parent.path.toStdString() + (otherParse ? " other parse" : " same parse"));
      ContentWork::Children request;
      request.bytes = work.TreeSourceBytes();
      request.path = parent.path;
      request.parts = parent.parts;
      JSONSourceTask task;
      ContentWork::ChildrenResult answered;
      const auto childRows = std::make_shared<const JSONChildRows>(task.JSONChildViews(request));
      answered.childRows = childRows;
      SourceViewerWork::ChildBatch viewed;
      viewed.Views = work.ChildViewsOf(answered);
      ASSERT_TRUE(viewed.Views);
      ASSERT_EQ(childRows->Tree == work.JSONRoot.tree, !otherParse);
      SourceViewerWork::ChildBatch listed;
      // Fills the plain list that serves as the yardstick. The callback returns false throughout,
      // so the listing runs to its end.
      ASSERT_TRUE(childRows->AppendRows(listed.Rows, [] { return false; }));
      const int n = listed.Size();
      ASSERT_GT(n, 2);
      // Both sets go below the existing rows, the views' rows from start and the list's rows from
      // start + n, so row start + i is compared with row start + n + i.
      const int start = tree.RowCount();
      work.AddPreparedViewerRows(viewed, 0, n, start, 1);
      work.AddPreparedViewerRows(listed, 0, n, start + n, 1);
      ASSERT_EQ(tree.RowCount(), start + 2 * n);
      for (int i = 0; i < n; ++i) {
        const JSONTreeRow a = tree.RowAt(start + i);
        const JSONTreeRow b = tree.RowAt(start + n + i);
        EXPECT_EQ(a.Label, b.Label);
        EXPECT_EQ(a.Depth, b.Depth);
        EXPECT_EQ(a.Expandable, b.Expandable) << b.Label.toStdString();
        EXPECT_EQ(a.Type, b.Type) << b.Label.toStdString();
        EXPECT_EQ(a.Size, b.Size) << b.Label.toStdString();
        EXPECT_EQ(a.Preview, b.Preview) << b.Label.toStdString();
        ASSERT_TRUE(a.Tag && b.Tag);
        // ChildrenLoaded lives in the tag and differs from row to row. A shared tag would mark one
        // row as loaded because another one was.
        EXPECT_NE(a.Tag, b.Tag);  // each row its own tag
        EXPECT_EQ(a.Tag->Label, b.Tag->Label);
        EXPECT_EQ(a.Tag->Path, b.Tag->Path);
        EXPECT_EQ(a.Tag->Parts, b.Tag->Parts) << b.Label.toStdString();
        EXPECT_EQ(a.Tag->Value, b.Tag->Value) << b.Label.toStdString();
        // In the second pass the rows were made from another parse, yet their values must refer to
        // the window's own tree; otherwise the second tree would be kept alive by the rows.
        EXPECT_EQ(b.Tag->Value.tree, work.JSONRoot.tree);
      }
      // Removing from the bottom up keeps the indexes of the rows still to be removed valid, and
      // hands the next parent the tree as it was.
      for (int r = tree.RowCount() - 1; r >= start; --r) tree.RemoveRow(r);
    }
  }
}

TEST_F(ViewerWorkTest, ChildRowsCarryTheirTextsAndResolveTheirValues) {
  Open("{\"list\":[true,null,\"a\\nb\"],\"n\":1.5}");
  ASSERT_EQ(tree.RowCount(), 3);
  // The test does not depend on which of the two members is listed first.
  const int list = Label(1) == QStringLiteral("list") ? 1 : 2;
  tree.SetExpanded(list, true);
  Settle();
  // Three rows from before and the three items of the list.
  ASSERT_EQ(tree.RowCount(), 6);
  EXPECT_EQ(Label(list + 1), QStringLiteral("[0]"));
  EXPECT_EQ(tree.RowAt(list + 1).Tag->Path, QStringLiteral("$[\"list\"][0]"));
  // The preview turns the line break into a space so that it fits on one line, while the value
  // behind the row is still the string itself.
  EXPECT_EQ(tree.RowAt(list + 3).Preview, QStringLiteral("a b"));
  EXPECT_EQ(tree.RowAt(list + 3).Tag->Value.Kind(), JSONTree::Kind::String);
  EXPECT_EQ(tree.RowAt(list).Size, QStringLiteral("3 items"));

  // A row whose children are all present is not asked for again until it was collapsed.
  tree.SetExpanded(list, false);
  EXPECT_EQ(tree.RowCount(), 3);
  // Collapsing takes the child rows out and clears the flag, so the next expansion has to ask for
  // them again.
  EXPECT_FALSE(tree.RowAt(list).Tag->ChildrenLoaded);
  Settle();
  // Expanding the same row twice before its rows arrive queues one request.
  tree.SetExpanded(list, true);
  // SetExpanded has already queued the request; this second call must find it and add nothing.
  work.QueueChildRows(list);
  EXPECT_EQ(work.PendingChildren().size(), 1);
  Settle();
  EXPECT_EQ(tree.RowCount(), 6);
  EXPECT_TRUE(tree.RowAt(list).Tag->ChildrenLoaded);
  // With the children present and the flag set, asking again must queue nothing.
  work.QueueChildRows(list);
  EXPECT_TRUE(work.PendingChildren().isEmpty());
}

TEST_F(ViewerWorkTest, CollapsingWhileChildrenLoadRollsThemBack) {
  Open("{\"a\":[1,2,3],\"b\":[4,5]}");
  ASSERT_EQ(tree.RowCount(), 3);
  // Both expansions only queue a request. The pump below starts the first, so one is running and
  // one waiting when the collapse comes.
  tree.SetExpanded(1, true);
  tree.SetExpanded(2, true);
  work.PumpViewerWork();  // starts the first request
  ASSERT_TRUE(work.WorkerRunning());
  tree.SetExpanded(1, false);  // cancels the running and the queued request
  Settle();
  EXPECT_EQ(tree.RowCount(), 3);
  EXPECT_FALSE(tree.IsExpanded(1));
  // The second branch was never collapsed by hand. It closes because its request was cancelled
  // along with the first; left open it would be an expanded row without children.
  EXPECT_FALSE(tree.IsExpanded(2));
  EXPECT_FALSE(tree.RowAt(2).Tag->ChildrenLoaded);
  tree.SetExpanded(2, true);
  Settle();
  // The root, both arrays and the two items of the second one. The cancelled request must not
  // stand in the way of a new one.
  EXPECT_EQ(tree.RowCount(), 5);
}

TEST_F(ViewerWorkTest, SearchStatusTexts) {
  QByteArray many = "[";
  for (int i = 0; i < 600; ++i) many += (i ? "," : "") + QByteArray("\"hit\"");
  many += "]";
  Open(many);
  // With its brackets "[5]" fits only the path $[5], since $[15] holds "[15]" and not "[5]". "hit"
  // fits all 600 items, but the list stops at 500 and the status says so.
  const struct {
    const char* query;
    const char* status;
    int rows;
  } cases[] = {{"absent", "0 matches", 0}, {"[5]", "1 match", 1}, {"hit", "First 500 matches", 500}};
  for (const auto& c : cases) {
    host.Search = QString::fromLatin1(c.query);
    // The argument names a path to select once the search is done; an empty one asks for none. An
    // empty search text in the host brings the tree back.
    work.BeginSearch(QString());
    EXPECT_EQ(host.Status, QStringLiteral("Searching…"));
    Settle();
    EXPECT_EQ(host.Status, QString::fromUtf8(c.status)) << c.query;
    EXPECT_EQ(tree.RowCount(), c.rows) << c.query;
  }
  // Search rows are plain rows at depth 0 named by their path.
  EXPECT_EQ(Label(0), QStringLiteral("$[0]"));
  EXPECT_FALSE(tree.RowAt(0).Expandable);
  host.Search.clear();
  work.BeginSearch(QString());
  Settle();
  EXPECT_EQ(Label(0), QStringLiteral("#root"));
  EXPECT_TRUE(work.mSearchQuery.isEmpty());
}

TEST_F(ViewerWorkTest, DetailsAreDebouncedAndCopiesRespectThePasteboard) {
  Open("{\"a\":\"text\",\"b\":[1]}");
  tree.SelectRow(1);
  EXPECT_EQ(host.Content, QStringLiteral("Preparing selected value…"));
  // The second selection replaces the first before its details were due, so only the array's text
  // is ever prepared for the pane.
  tree.SelectRow(2);
  // The clock stands still during these pumps, so no number of them can make the details due.
  for (int i = 0; i < 5; ++i) work.PumpViewerWork();
  EXPECT_FALSE(work.WorkerRunning());  // not due before 150 ms
  mClock += 150000;
  Settle();
  EXPECT_EQ(host.Content, QStringLiteral("[\n  1\n]"));

  // Copy: nothing is copied when something else reached the clipboard first.
  work.QueueViewerDetails(1, ContentWork::DetailsPurpose::CopyValue);
  work.PumpViewerWork();
  // Moves the count between the request and its result, as another program's copy would. The
  // result must then be dropped, or it would overwrite what the user copied last.
  host.Change += 5;
  Settle();
  EXPECT_TRUE(host.Copied.isEmpty());
  // The two purposes differ for strings: as JSON the copy keeps its quotes, as a value it is the
  // bare text.
  work.QueueViewerDetails(1, ContentWork::DetailsPurpose::CopyJSON);
  Settle();
  EXPECT_EQ(host.Copied, QStringList{QStringLiteral("\"text\"")});

  // A copy asked for while the pane waits for its DISPLAY text: both arrive.
  tree.SelectRow(1);
  EXPECT_EQ(host.Content, QStringLiteral("Preparing selected value…"));
  work.QueueViewerDetails(1, ContentWork::DetailsPurpose::CopyValue);
  Settle();
  // Steps past the 150 ms delay in case the pane's text is still waiting once the copy has been
  // served.
  mClock += 200000;
  Settle();
  EXPECT_EQ(host.Copied.last(), QStringLiteral("text"));
  EXPECT_EQ(host.Content, QStringLiteral("text"));

  // Without a pasteboard no copy request is queued.
  host.HasPasteboard = false;
  work.QueueViewerDetails(1, ContentWork::DetailsPurpose::CopyValue);
  EXPECT_FALSE(work.HasPendingDetails());
}

TEST_F(ViewerWorkTest, ContentModesCacheTheFormattedDocumentOnly) {
  Open("{\"a\":1}");
  // Mode 1 shows the formatted document, mode 2 the source, and mode 0 the value of the selected
  // row.
  host.Mode = 1;
  work.RefreshContentMode();
  EXPECT_EQ(host.Content, QStringLiteral("Preparing formatted document…"));
  Settle();
  EXPECT_EQ(host.Content, QStringLiteral("{\n  \"a\": 1\n}"));
  EXPECT_TRUE(work.mContentValid);
  host.Mode = 2;
  work.RefreshContentMode();
  EXPECT_EQ(host.Content, QStringLiteral("Preparing source…"));
  Settle();
  EXPECT_EQ(host.Content, QStringLiteral("{\"a\":1}"));
  host.Mode = 1;
  work.RefreshContentMode();
  // No worker was started, so the formatted text came back at once from what mContentValid vouches
  // for, even though the source was shown in between.
  EXPECT_FALSE(work.WorkerRunning());  // shown from the cache
  EXPECT_EQ(host.Content, QStringLiteral("{\n  \"a\": 1\n}"));

  // A DISPLAY result of a mode left before it arrived is dropped.
  host.Mode = 2;
  work.RefreshContentMode();
  host.Mode = 0;
  work.RefreshContentMode();
  Settle();
  // The source text was asked for in mode 2 but arrives in mode 0, where it would stand in the
  // pane as if it were the selected value.
  EXPECT_NE(host.Content, QStringLiteral("{\"a\":1}"));
}

TEST_F(ViewerWorkTest, StopDuringLoadDropsTheLateResult) {
  work.BeginOpenSource(true, ObjectWith(10));
  ASSERT_TRUE(work.WorkerRunning());
  EXPECT_TRUE(work.IsBusy());
  EXPECT_EQ(host.State.WorkCaption, QStringLiteral("Opening JSON…"));
  // The pane changes at once, without waiting for the thread. The thread may still finish and
  // deliver, and Settle below gives that late result its chance to do harm.
  work.RequestStop();
  EXPECT_EQ(host.Content, QStringLiteral("Opening stopped. Open the source again to retry."));
  Settle();
  EXPECT_FALSE(work.SourceLoading());
  // The viewer counts as never opened: no source and no rows, not a half-loaded document.
  EXPECT_FALSE(work.HasOriginalSource);
  EXPECT_EQ(tree.RowCount(), 0);
  EXPECT_EQ(host.Content, QStringLiteral("Opening stopped. Open the source again to retry."));

  // Opening again in the same window works.
  Open("[1]");
  EXPECT_TRUE(work.HasOriginalSource);
  EXPECT_EQ(tree.RowCount(), 2);
}

TEST_F(ViewerWorkTest, FailuresReachThePaneTheLogAndTheMessageBox) {
  Open("{\"a\":");
  EXPECT_TRUE(host.Content.startsWith(QStringLiteral("The JSON source could not be opened.\n")));
  ASSERT_EQ(host.Messages.size(), 1);
  EXPECT_EQ(host.Messages.first(), host.Content);
  EXPECT_FALSE(work.HasOriginalSource);
  // The flag is down again after the message, so a later failure can show its own.
  EXPECT_FALSE(work.mContentDialogOpen);

  // Makes the next thread start fail, so the open ends inside BeginOpenSource and no Settle is
  // needed before checking the pane.
  ViewerContentThread::FailNextStartForTesting(QStringLiteral("No threads left."));
  work.BeginOpenSource(false, "[]");
  EXPECT_EQ(host.Content, QStringLiteral("The JSON source could not be opened.\nThe operation could not start. No threads left."));
  EXPECT_EQ(host.Messages.size(), 1);  // errors not asked to be shown
  EXPECT_FALSE(work.WorkerRunning());
}

// A file that does not read says what is wrong, on which line and column and at which
// character, and what can be done; never the parser's byte offset.
TEST_F(ViewerWorkTest, AnOpenFailureSaysTheLineColumnAndCharacterAndWhatToDo) {
  const QString fix = QStringLiteral("\nCorrect it in a text editor and open the file again.");
  // Columns count characters from 1, not bytes: in the wide case the brace, quote, euro sign,
  // emoji, quote, colon and space fill 1 to 7, so the t is at 8 although the two wide characters
  // take 7 bytes. CR LF counts as one line break, a byte-order mark takes no column, and a file
  // that is cut short is reported one past its last character.
  const struct {
    const char* name;
    QByteArray bytes;
    QString place;  // the text after the parser's message, or the whole account
  } cases[] = {
      {"a comma before the end", "{\"list\": [1, 2,]}", QStringLiteral("\nLine 1, column 16, at \u201C]\u201D.") + fix},
      {"lines end in CR LF", "[1,\r\n 2,\r\n x]", QStringLiteral("\nLine 3, column 2, at \u201Cx\u201D.") + fix},
      {"wide characters before", QByteArray("{\"\xE2\x82\xAC\xF0\x9F\x98\x80\": tru}"), QStringLiteral("\nLine 1, column 8, at \u201Ct\u201D.") + fix},
      {"a byte-order mark", QByteArray("\xEF\xBB\xBF[1 2]"), QStringLiteral("\nLine 1, column 4, at \u201C2\u201D.") + fix},
      {"cut short", "{\"a\": [1, 2", QStringLiteral("\nLine 1, column 12, at the end of the file.") + fix},
      // The parser refuses these as a whole, without a place of its own.
      {"a byte that is not UTF-8", "{\n  \"k\": \"caf\xE9\"\n}",
       QStringLiteral("\nThe JSON source must be valid UTF-8.\nLine 2, column 12, at the byte 0xE9.") + fix},
      {"a character cut short", QByteArray("[\"\xE2\x82\xAC\xE2\x82\"]"),
       QStringLiteral("\nThe JSON source must be valid UTF-8.\nLine 1, column 4, at the byte 0xE2.") + fix},
      {"a raw control character in a string", "{\n  \"a\": \"\\\"\",\n  \"b\": \"x\x01y\"\n}",
       QStringLiteral("\nA JSON string holds a control character that must be escaped.\nLine 3, column 10, at the "
                      "control character U+0001.") + fix},
      {"a raw tab in a key", "[{\"a\tb\": 1}]",
       QStringLiteral("\nA JSON string holds a control character that must be escaped.\nLine 1, column 5, at a tab.") + fix},
      {"white space only", " \n\t", QStringLiteral("The file holds only white space: a JSON document holds a value, such as {} or "
                                                 "[].\nOpen a file that holds one, or write one into this file in a text editor "
                                                 "and open it again.")},
  };
  for (const auto& c : cases) {
    // One viewer serves all cases, so the messages are emptied before each to make the count of
    // one meaningful.
    host.Messages.clear();
    Open(c.bytes);
    ASSERT_EQ(host.Messages.size(), 1) << c.name;
    const QString shown = host.Messages.first();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The JSON source could not be opened.\n"))) << c.name;
    // Only the end is compared, so the parser's own wording in the middle may vary without failing
    // the test.
    EXPECT_TRUE(shown.endsWith(c.place)) << c.name << ": " << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Parser offset"))) << c.name;
  }
}

TEST_F(ViewerWorkTest, StopAndCloseClosesOnceTheWorkerEnds) {
  Open(ObjectWith(3));
  // The small root opened by itself and is already loaded. Closing it and opening it again is what
  // puts a request on the worker thread for the stop to interrupt.
  tree.SetExpanded(0, false);
  Settle();
  tree.SetExpanded(0, true);
  work.PumpViewerWork();
  ASSERT_TRUE(work.WorkerRunning());
  // Set before the stop, this turns the end of the worker into a close. The host must hear of it
  // once, not once per tick.
  work.mCloseWhenContentStopped = true;
  work.RequestStop();
  Settle();
  EXPECT_EQ(host.Closed, 1);
  EXPECT_EQ(tree.RowCount(), 1);
}

TEST_F(ViewerWorkTest, FileLoadRecordsIdentityAndTellsTheWindow) {
  const QString file = QStringLiteral(NORVALK_FIXTURES "/json/small.json");
  work.SourceFile = file;
  // No bytes are handed over here; the document comes from SourceFile, which therefore has to be
  // set before the call.
  work.BeginOpenSource(true, QByteArray());
  Settle();
  ASSERT_TRUE(work.HasOriginalSource) << host.Content.toStdString();
  EXPECT_EQ(host.Opened, QStringList{file});
  EXPECT_FALSE(work.SourceBaseline().Identity().isEmpty());
  // A SHA-256 digest is 32 bytes and so 64 hexadecimal digits. Asking for it works it out if that
  // has not happened yet.
  EXPECT_EQ(work.SourceBaseline().Hex().size(), 64);
  EXPECT_FALSE(work.IsChanged());
  EXPECT_EQ(tree.RowCount(), 4);
}

// The opened bytes' digest is worked out on its own once the window has been idle a while, so a
// first edit finds it done; a window closed before then leaves it to whoever needs it.
TEST_F(ViewerWorkTest, TheOpenedFilesDigestIsWorkedOutOnceTheWindowIsIdle) {
  const QString file = QStringLiteral(NORVALK_FIXTURES "/json/small.json");
  QFile source(file);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QString sha256 = QString::fromLatin1(
      QCryptographicHash::hash(source.readAll(), QCryptographicHash::Sha256).toHex().toUpper());
  // Runs the Qt event loop for a stretch of real time, or until the condition holds. Settle does
  // not process events, so anything that depends on the event loop gets its turn only here. An
  // empty function means no condition and is tested before it is called.
  const auto idleFor = [](int milliseconds, const std::function<bool()>& until = {}) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds && !(until && until())) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
  };

  work.SourceFile = file;
  work.BeginOpenSource(true, QByteArray());
  Settle();
  ASSERT_TRUE(work.HasOriginalSource) << host.Content.toStdString();
  ASSERT_TRUE(work.SourceBaseline().HexPending()) << "the open leaves the digest";
  // A copy of the snapshot, which nevertheless sees the digest once the viewer's idle work has
  // finished it, so copies share that state.
  const Files::FileSnapshot opened = work.SourceBaseline();
  idleFor(SourceViewerWork::kDigestAsideDelay / 2);
  EXPECT_TRUE(opened.HexPending()) << "not while the window may still be busy with the open";
  // The digest's thread runs behind every other, so a busy machine may keep it waiting long.
  idleFor(SourceViewerWork::kDigestAsideDelay * 60, [&] { return !opened.HexPending(); });
  EXPECT_FALSE(opened.HexPending());
  // The callback answers true straight away; a digest that is already there is returned whatever
  // it says.
  EXPECT_EQ(opened.Hex([] { return true; }), sha256) << "done, and the bytes' own";

  // Declared outside the block so that the snapshot outlives the viewer it came from.
  Files::FileSnapshot closed;
  {
    JSONFlatTreeRows rows;
    FakeHost closingHost;
    JSONViewerWork closing(rows, closingHost, closingHost);
    closing.SourceFile = file;
    closing.BeginOpenSource(true, QByteArray());
    // Stops as soon as the source is there, so the viewer is destroyed before any idle time has
    // passed and its digest has not begun.
    for (int i = 0; i < 5000 && !closing.HasOriginalSource; ++i) {
      QThread::usleep(200);
      closing.PollContentWorker();
      closing.PumpViewerWork();
    }
    ASSERT_TRUE(closing.HasOriginalSource);
    closed = closing.SourceBaseline();
  }
  idleFor(SourceViewerWork::kDigestAsideDelay * 2);
  EXPECT_TRUE(closed.HexPending()) << "closed before it began";
  // The snapshot can still work out its digest without the viewer, on the first call that needs
  // it.
  EXPECT_EQ(closed.Hex(), sha256);
}

TEST_F(ViewerWorkTest, ResolveViewerNodeBounds) {
  Open("[1,{\"k\":2}]");
  // No parts lead to the root itself. Otherwise a number picks an item of an array and a text a
  // member of an object, one level per part.
  EXPECT_EQ(work.ResolveViewerNode({}), work.JSONRoot);
  EXPECT_EQ(work.ResolveViewerNode({qint64(1), QStringLiteral("k")}).Kind(), JSONTree::Kind::Number);
  // The array has the items 0 and 1, so these are the nearest indexes outside it on either side.
  for (qint64 bad : {qint64(-1), qint64(2)}) {
    try {
      work.ResolveViewerNode({bad});
      FAIL();
    } catch (const RuntimeException& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("The selected JSON item is unavailable."));
    }
  }
  // One before the first row and one past the last both give null, so callers may pass the row
  // they got without checking its range.
  EXPECT_EQ(work.RowTag(-1), nullptr);
  EXPECT_EQ(work.RowTag(tree.RowCount()), nullptr);
}

TEST_F(ViewerWorkTest, ToolbarActionsWaitForTheDeferredQueueAndCheckTheirState) {
  QStringList outputs;
  // Replaces the real output step by a recorder, so no file is written. The flag is printed as 0
  // or 1, which makes a plain save "save/0".
  work.BeginSourceOutput = [&](bool save, bool saveAs) {
    outputs << QStringLiteral("%1/%2").arg(save ? QStringLiteral("save") : QStringLiteral("export")).arg(saveAs);
    return true;
  };
  Open("[1]");
  work.QueueToolbarAction(QStringLiteral("save-document"));
  EXPECT_TRUE(!work.mToolbarLatch.IsPending());  // the toolbar is not built yet
  work.mToolbarReady = true;

  // Moves the clock by 2 ms and gives the queue one turn. Three queued actions below therefore
  // take three calls.
  auto due = [&] {
    mClock += 2000;
    work.RunDeferredAction();
  };
  work.QueueToolbarAction(QStringLiteral("search-document"));
  EXPECT_TRUE(work.mDeferredActions.isEmpty());
  // Capital letters are used on purpose: the name is matched without regard to case.
  work.QueueToolbarAction(QStringLiteral("SAVE-DOCUMENT"));
  work.QueueToolbarAction(QStringLiteral("export-source"));  // ignored while the first waits
  EXPECT_EQ(work.mDeferredActions.size(), 1);
  due();
  EXPECT_EQ(outputs, QStringList{QStringLiteral("save/0")});

  // The content generation moves on between the press and its turn: dropped.
  work.QueueToolbarAction(QStringLiteral("export-source"));
  // An action remembers the content generation it was pressed in, and stopping moves that number
  // on. The latch must open again all the same, or the toolbar would stay blocked.
  work.RequestStop();
  due();
  EXPECT_EQ(outputs.size(), 1);
  EXPECT_TRUE(!work.mToolbarLatch.IsPending());

  // Unknown names do nothing; the save-finish actions close or quit.
  work.QueueWindowAction(1, QStringLiteral("Nothing"));
  work.QueueWindowAction(1, QStringLiteral("CloseAfterDocumentSave"));
  work.QueueWindowAction(1, QStringLiteral("QuitAfterDocumentSave"));
  due();
  due();
  due();
  EXPECT_EQ(host.Closed, 1);
  EXPECT_EQ(host.Quits, 1);

  // After closing nothing is queued and nothing queued before runs.
  work.QueueWindowAction(1, QStringLiteral("CloseAfterDocumentSave"));
  // Empties the queue and closes it for good: the action queued before must not run, and the one
  // after must not get in.
  work.CloseWindowActions();
  work.QueueWindowAction(1, QStringLiteral("CloseAfterDocumentSave"));
  EXPECT_TRUE(work.mDeferredActions.isEmpty());
  due();
  EXPECT_EQ(host.Closed, 1);
  work.QueueToolbarAction(QStringLiteral("save-document"));
  EXPECT_TRUE(!work.mToolbarLatch.IsPending());
}

// Rows whose insertion fails with an exception that carries no message.
class FailingRows : public JSONFlatTreeRows {
 public:
  // Off at first, so that the document can open; the test turns it on before expanding the branch.
  bool Fail = false;
  void InsertRow(int index, const JSONTreeRow& row) override {
    // Rows at depth 0 still go in, so the failure strikes in a batch of children and not when a
    // root is placed.
    if (Fail && row.Depth > 0) throw RuntimeException(QString());
    JSONFlatTreeRows::InsertRow(index, row);
  }
};

TEST(ViewerWorkRollback, ABatchFailingWithoutAMessageRollsBack) {
  // This test stands outside the fixture because it needs its own kind of rows, so it installs its
  // own clock and runs the ticks itself.
  double clock = 1e9;
  CoreBasicUI::SetWindowActionClock([&] { return clock; });
  FailingRows rows;
  FakeHost host;
  JSONViewerWork work(rows, host, host);
  work.BeginOpenSource(false, "{\"a\":{\"b\":1}}");
  for (int i = 0; i < 2000 && (work.HasViewerWork() || work.WorkerRunning()); ++i) {
    work.PollContentWorker();
    work.PumpViewerWork();
    clock += 16000;
    QThread::usleep(200);
  }
  // The root and its one member "a", which is row 1.
  ASSERT_EQ(rows.RowCount(), 2);
  rows.Fail = true;
  rows.SetExpanded(1, true);
  for (int i = 0; i < 2000 && (work.HasViewerWork() || work.WorkerRunning()); ++i) {
    work.PollContentWorker();
    work.PumpViewerWork();
    clock += 16000;
    QThread::usleep(200);
  }
  // The failed batch must leave no trace: no rows, the branch closed, its flag cleared and no
  // batch open. A flag left set would make the branch look loaded and empty from then on.
  EXPECT_EQ(rows.RowCount(), 2);
  EXPECT_FALSE(rows.IsExpanded(1));
  EXPECT_FALSE(rows.RowAt(1).Tag->ChildrenLoaded);
  EXPECT_FALSE(work.CurrentChildBatch().has_value());
  // The exception carries no text, so the account ends right after its line break. A failure has
  // to be told by the exception itself and not by whether it has a message.
  EXPECT_EQ(host.Content, QStringLiteral("The branch could not be displayed.\n"));
  rows.Fail = false;
  rows.SetExpanded(1, true);  // expanding again asks anew
  EXPECT_EQ(work.PendingChildren().size(), 1);
  // The clock lambda refers to a local variable of this test, so it is taken out before that
  // variable is gone.
  CoreBasicUI::SetWindowActionClock(nullptr);
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// Truncates first, so a shorter content leaves nothing of the old one behind. The file is closed
// when the function returns, so what it wrote can be read from disk right away.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(bytes);
}

class ViewerEditTest : public ViewerWorkTest {
 protected:
  // Gives each call a scratch folder of its own and opens the document from the file and not from
  // bytes, because a save in place needs a file identity to compare with.
  void OpenCopy(const QByteArray& bytes) {
    mFile = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("doc.json"));
    WriteAll(mFile, bytes);
    work.SourceFile = mFile;
    work.BeginOpenSource(true, QByteArray());
    Settle();
    ASSERT_TRUE(work.HasOriginalSource);
  }
  // Sends one edit and waits until it is done, so its messages and the new source can be checked
  // on the next line. The node type is left unset when none is given. For an Edit, rename and
  // replace say what changes: with rename alone, the type and value passed along leave the value
  // as it is.
  void Edit(ContentWork::TreeEditAction action, const QString& path, const QString& name = QString(), const QString& type = QString(),
            const QString& value = QString(), bool rename = false, bool replace = false) {
    ContentWork::TreeEdit request;
    request.action = action;
    request.path = path;
    request.name = name;
    if (!type.isEmpty()) request.nodeType = type;
    request.value = value;
    request.rename = rename;
    request.replaceValue = replace;
    work.StartTreeEdit(request);
    Settle();
  }
  QString mFile;
};

TEST_F(ViewerEditTest, AddRenameRemoveThenSaveGivesExactBytes) {
  OpenCopy("{\n  \"name\": \"Norvalk\",\n  \"size\": 3\n}\n");
  Edit(ContentWork::TreeEditAction::Edit, QStringLiteral("$[\"name\"]"), QStringLiteral("title"), QStringLiteral("String"),
       QStringLiteral("Norvalk"), true, false);
  EXPECT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(work.IsChanged());
  Edit(ContentWork::TreeEditAction::Add, QStringLiteral("$"), QStringLiteral("tags"), QStringLiteral("Array"));
  Edit(ContentWork::TreeEditAction::Remove, QStringLiteral("$[\"size\"]"));
  // The renamed member keeps its place, the added one takes over the indentation of its
  // neighbours, and the removed one takes its comma with it.
  const QByteArray expected = "{\n  \"title\": \"Norvalk\",\n  \"tags\": []\n}\n";
  EXPECT_EQ(work.TreeSourceBytes(), expected);
  // The tree shows the new document with the removed member's parent revealed.
  EXPECT_GE(FindRow("$[\"tags\"]"), 0);
  EXPECT_LT(FindRow("$[\"size\"]"), 0);

  // The first flag asks for a save and the second for a new name. True means that the step has
  // started; the file is written by the time Settle returns.
  ASSERT_TRUE(work.BeginSourceOutputStep(true, false));
  Settle();
  EXPECT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(ReadAll(mFile), expected);
  EXPECT_FALSE(work.IsChanged());
  EXPECT_TRUE(host.Asked.isEmpty());  // a save in place asks nothing

  // A second save in place uses the identity and signature of the file just written.
  Edit(ContentWork::TreeEditAction::Edit, QStringLiteral("$[\"title\"]"), QStringLiteral("title"), QStringLiteral("String"),
       QStringLiteral("N"), false, true);
  ASSERT_TRUE(work.BeginSourceOutputStep(true, false));
  Settle();
  EXPECT_EQ(ReadAll(mFile), QByteArray("{\n  \"title\": \"N\",\n  \"tags\": []\n}\n"));
}

// After an edit the loaded bytes are held in the spans the edits replaced and the tree before
// the edit is let go; every edit reads and saves as with the whole bytes, and edits that undo
// the others leave the document unchanged.
TEST_F(ViewerEditTest, EditsHoldTheLoadedBytesInTheirSpansAndLetTheTreeBeforeGo) {
  // Lowers the size from which a source is held in pieces to 0, so that even this short document
  // is. The setting is static and outlives the test, hence the old value is put back on each way
  // out.
  const qint64 piecesFrom = SourceViewerWork::SetPiecesFrom(0);
  const auto restore = qScopeGuard([&] { SourceViewerWork::SetPiecesFrom(piecesFrom); });
  const QByteArray loaded = "{\"first\": \"v\", \"items\": [1, 2, 3], \"last\": true}";
  OpenCopy(loaded);
  // A weak reference, so the test can watch the tree without keeping it alive.
  const std::weak_ptr<const JSONTree> opened = work.JSONRoot.tree;
  struct Step {
    ContentWork::TreeEditAction action;
    const char* path;
    const char* name;
    const char* type;
    const char* value;
    bool rename;
    QByteArray after;
  };
  using A = ContentWork::TreeEditAction;
  const Step steps[] = {
      {A::Edit, "$[\"first\"]", "first", "String", "w", false, "{\"first\": \"w\", \"items\": [1, 2, 3], \"last\": true}"},
      // the name just before the value edited, then the value again: adjacent and overlapping spans
      {A::Edit, "$[\"first\"]", "a", "String", "w", true, "{\"a\": \"w\", \"items\": [1, 2, 3], \"last\": true}"},
      {A::Edit, "$[\"a\"]", "a", "Number", "12", false, "{\"a\": 12, \"items\": [1, 2, 3], \"last\": true}"},
      {A::Edit, "$[\"last\"]", "last", "Boolean", "false", false, "{\"a\": 12, \"items\": [1, 2, 3], \"last\": false}"},
      {A::Add, "$", "z", "Null", "", false, "{\"a\": 12, \"items\": [1, 2, 3], \"last\": false, \"z\": null}"},
      // and every edit undone
      {A::Remove, "$[\"z\"]", "", "", "", false, "{\"a\": 12, \"items\": [1, 2, 3], \"last\": false}"},
      {A::Edit, "$[\"last\"]", "last", "Boolean", "true", false, "{\"a\": 12, \"items\": [1, 2, 3], \"last\": true}"},
      {A::Edit, "$[\"a\"]", "a", "String", "v", false, "{\"a\": \"v\", \"items\": [1, 2, 3], \"last\": true}"},
      {A::Edit, "$[\"a\"]", "first", "String", "v", true, loaded},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.after.toStdString());
    // An Edit step either renames or replaces the value, never both, and Add and Remove steps set
    // neither flag.
    Edit(step.action, QString::fromUtf8(step.path), QString::fromUtf8(step.name), QString::fromUtf8(step.type),
         QString::fromUtf8(step.value), step.rename, !step.rename && step.action == A::Edit);
    ASSERT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(work.TreeSourceBytes(), step.after);
    // The loaded bytes are no longer kept as a whole, yet Whole() puts them together again exactly
    // from the current bytes and the replaced spans.
    EXPECT_TRUE(work.OriginalSourceBytes.isEmpty());
    EXPECT_EQ(work.OriginalSource().Whole(), loaded);
    // Goes by content and not by whether edits were made, so the last step, which restores the
    // loaded text, must read as unchanged.
    EXPECT_EQ(work.IsChanged(), step.after != loaded);
    // What a replaced version held is freed on a thread of its own.
    for (int wait = 0; wait < 2000 && !opened.expired(); ++wait) QThread::msleep(1);
    EXPECT_TRUE(opened.expired()) << "the tree of the loaded bytes is let go";
    // Rows listed before the edits read the tree of the new bytes.
    const int items = FindRow("$[\"items\"]");
    ASSERT_GE(items, 0);
    // The items row was never edited itself, but its value must have moved on to the new tree.
    // Still pointing to the old one, it would keep that tree in memory.
    EXPECT_EQ(tree.RowAt(items).Tag->Value.tree, work.JSONRoot.tree);
  }
  // A save writes the edited bytes, which are then held whole as the file's.
  Edit(A::Edit, "$[\"items\"]", "items", "Array", "", false, true);
  const QByteArray saved = "{\"first\": \"v\", \"items\": [], \"last\": true}";
  ASSERT_EQ(work.TreeSourceBytes(), saved);
  ASSERT_TRUE(work.BeginSourceOutputStep(true, false));
  Settle();
  EXPECT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(ReadAll(mFile), saved);
  EXPECT_EQ(work.OriginalSourceBytes, saved);
  EXPECT_FALSE(work.IsChanged());
}

// A row below a name its object repeats is never edited as another member of that name: the
// edit of either is refused with the reason, at any level, and the source stays as it was.
TEST_F(ViewerEditTest, AnEditBelowARepeatedNameIsRefusedAndChangesNoOtherMember) {
  const QByteArray source = "{\"d\": {\"x\": 1}, \"d\": {\"x\": 2}, \"e\": [{\"k\": 3, \"k\": 4}]}";
  OpenCopy(source);
  const QString refusal = QStringLiteral(
      "This object contains duplicate properties with the same name. Give the properties unique names in a text "
      "editor before changing them here.");
  // The first path passes through the repeated name "d", the second ends in the repeated name "k"
  // two levels down.
  for (const char* path : {"$[\"d\"][\"x\"]", "$[\"e\"][0][\"k\"]"}) {
    host.Messages.clear();
    Edit(ContentWork::TreeEditAction::Edit, QString::fromUtf8(path), QString(), QStringLiteral("Number"),
         QStringLiteral("9"), false, true);
    ASSERT_EQ(host.Messages.size(), 1) << path;
    EXPECT_TRUE(host.Messages.first().endsWith(refusal)) << host.Messages.first().toStdString();
    EXPECT_EQ(work.TreeSourceBytes(), source) << path;
  }
  host.Messages.clear();
  // The object that holds the repeated "k" can itself be replaced: its own path $["e"][0] uses no
  // repeated name, so it is clear what is meant.
  Edit(ContentWork::TreeEditAction::Edit, QStringLiteral("$[\"e\"][0]"), QString(), QStringLiteral("Null"), QString(),
       false, true);
  EXPECT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(work.TreeSourceBytes(), QByteArray("{\"d\": {\"x\": 1}, \"d\": {\"x\": 2}, \"e\": [null]}"));
}

// The snapshot cache keeps the versions a window shows: one an edit replaced goes at the next
// store, and a closing window's versions, as opened and as edited, go with it, while another
// open window's document stays. Kept, the last closed documents and replaced versions held
// their bytes and trees for the rest of the session.
TEST_F(ViewerEditTest, TheSnapshotCacheKeepsOnlyTheVersionsWindowsShow) {
  const QByteArray shown = "[\"another window's document\"]";
  Open(shown);
  // Looked up with a separate copy of the bytes, so the match has to be made by content and not by
  // a shared buffer.
  ASSERT_TRUE(SourceSnapshotCache::FindJSON(QByteArray(shown.constData(), shown.size())));

  JSONFlatTreeRows closingRows;
  FakeHost closingHost;
  // Held by pointer so that the viewer can be destroyed in the middle of the test while its rows
  // and host live on.
  auto closing = std::make_unique<JSONViewerWork>(closingRows, closingHost, closingHost);
  const auto settle = [&] {
    for (int tick = 0; tick < 5000 && (closing->HasViewerWork() || closing->WorkerRunning()); ++tick) {
      closing->PollContentWorker();
      closing->PumpViewerWork();
      mClock += 16000;
      QThread::usleep(200);
    }
  };
  const QByteArray opened = "{\"name\": \"Norvalk\", \"size\": 3}";
  closing->BeginOpenSource(true, opened);
  settle();
  ASSERT_TRUE(SourceSnapshotCache::FindJSON(opened));
  ContentWork::TreeEdit edit;
  edit.action = ContentWork::TreeEditAction::Remove;
  edit.path = QStringLiteral("$[\"size\"]");
  closing->StartTreeEdit(edit);
  settle();
  // A copy with its own buffer, so the test itself does not hold on to the version it expects the
  // cache to drop.
  const QByteArray replaced = QByteArray(closing->TreeSourceBytes().constData(), closing->TreeSourceBytes().size());
  ASSERT_EQ(replaced, QByteArray("{\"name\": \"Norvalk\"}"));
  ASSERT_TRUE(SourceSnapshotCache::FindJSON(replaced));
  edit.action = ContentWork::TreeEditAction::Edit;
  edit.path = QStringLiteral("$[\"name\"]");
  edit.name = QStringLiteral("name");
  edit.nodeType = QStringLiteral("String");
  edit.value = QStringLiteral("N");
  edit.replaceValue = true;
  closing->StartTreeEdit(edit);
  settle();
  const QByteArray edited = closing->TreeSourceBytes();
  ASSERT_EQ(edited, QByteArray("{\"name\": \"N\"}"));
  EXPECT_TRUE(SourceSnapshotCache::FindJSON(edited));
  // Storing the second edit's version pushes out the first edit's, which no window shows any more.
  EXPECT_FALSE(SourceSnapshotCache::FindJSON(replaced));
  EXPECT_TRUE(SourceSnapshotCache::FindJSON(opened)) << "the version opened is still the window's";

  closing.reset();
  EXPECT_FALSE(SourceSnapshotCache::FindJSON(opened));
  EXPECT_FALSE(SourceSnapshotCache::FindJSON(edited));
  // The fixture's own viewer still shows this document, so closing another window must not take it
  // away.
  EXPECT_TRUE(SourceSnapshotCache::FindJSON(shown));
}

TEST_F(ViewerEditTest, SaveOverAFileChangedOutsideIsRefused) {
  OpenCopy("[1, 2]");
  Edit(ContentWork::TreeEditAction::Remove, QStringLiteral("$[0]"));
  // Changes the file after it was opened, so it no longer matches the baseline the viewer
  // recorded.
  WriteAll(mFile, "[1, 2, 3]");
  ASSERT_TRUE(work.BeginSourceOutputStep(true, false));
  Settle();
  ASSERT_EQ(host.Messages.size(), 1);
  EXPECT_EQ(host.Messages.first(), QStringLiteral("The JSON document could not be saved.\n\n"
                                                  "This file has changed on disk. Use Save As to keep your edits in a new file."));
  EXPECT_EQ(ReadAll(mFile), QByteArray("[1, 2, 3]"));
  // The refusal costs nothing on either side: the other program's bytes stay on disk and the draft
  // stays open and unsaved.
  EXPECT_TRUE(work.IsChanged());
}

// With the digest worked out aside while the window was idle, a save checks the file as before:
// the same file saves, a file changed outside (to the same size) is refused.
TEST_F(ViewerEditTest, AfterTheDigestWasWorkedOutAsideASaveChecksTheFileAsBefore) {
  for (const bool changedOutside : {false, true}) {
    host.Messages.clear();
    OpenCopy("[1, 2]");
    QElapsedTimer clock;
    clock.start();
    // Real time has to pass here and events have to run, since the digest is worked out away from
    // the ticks that Settle makes.
    while (work.SourceBaseline().HexPending() && clock.elapsed() < SourceViewerWork::kDigestAsideDelay * 10) {
      QCoreApplication::processEvents();
      QThread::msleep(5);
    }
    ASSERT_FALSE(work.SourceBaseline().HexPending());
    // Six bytes like the text before, so comparing sizes would not notice the change.
    if (changedOutside) WriteAll(mFile, "[1, 3]");
    Edit(ContentWork::TreeEditAction::Remove, QStringLiteral("$[0]"));
    ASSERT_TRUE(work.BeginSourceOutputStep(true, false));
    Settle();
    if (changedOutside) {
      ASSERT_EQ(host.Messages.size(), 1);
      EXPECT_EQ(host.Messages.first(), QStringLiteral("The JSON document could not be saved.\n\n"
                                                      "This file has changed on disk. Use Save As to keep your edits in a new file."));
      EXPECT_EQ(ReadAll(mFile), QByteArray("[1, 3]"));
      EXPECT_TRUE(work.IsChanged());
    } else {
      EXPECT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(ReadAll(mFile), work.TreeSourceBytes());
      EXPECT_FALSE(work.IsChanged());
    }
  }
}

TEST_F(ViewerEditTest, SaveAsOntoTheSourceIsRefusedAndAnotherFileAsksToReplace) {
  OpenCopy("{\"a\": 1}");
  // The destination is the open document itself, which Save As must not overwrite.
  host.Destination = mFile;
  ASSERT_TRUE(work.BeginSourceOutputStep(true, true));
  Settle();
  EXPECT_EQ(host.Asked, QStringList{QStringLiteral("Save JSON Document|doc.json")});
  ASSERT_EQ(host.Messages.size(), 1);
  EXPECT_EQ(host.Messages.first(),
            QStringLiteral("The JSON document could not be saved.\n\nChoose another filename to keep the source document intact."));

  const QString other = QDir(TestEnvironment::NewScratchFolder()).filePath(QStringLiteral("other.json"));
  WriteAll(other, "old");
  host.Destination = other;
  // Declining leaves both sides alone: the other file keeps its content, and the document still
  // belongs to its old file.
  host.Replace = false;
  ASSERT_TRUE(work.BeginSourceOutputStep(true, true));
  Settle();
  EXPECT_EQ(host.Asked.last(), QStringLiteral("replace other.json"));
  EXPECT_EQ(ReadAll(other), QByteArray("old"));
  EXPECT_EQ(work.SourceFile, mFile);

  host.Replace = true;
  ASSERT_TRUE(work.BeginSourceOutputStep(true, true));
  Settle();
  EXPECT_EQ(ReadAll(other), QByteArray("{\"a\": 1}"));
  EXPECT_EQ(work.SourceFile, other);  // the saved file becomes the document
  EXPECT_EQ(host.Opened.last(), other);
}

// The save dialog is a question the window answers by a call into the work; a dialog that
// could not open is shown once the question's apply has returned, not inside it, and leaves the
// window idle and the document unsaved.
TEST_F(ViewerEditTest, ASaveDialogThatCannotOpenIsShownAfterItsQuestion) {
  OpenCopy("{\"a\": 1}");
  host.DialogFailure = QStringLiteral("no dialog");
  // False, because the question was answered during the call with a failure and no writing began.
  EXPECT_FALSE(work.BeginSourceOutputStep(true, true));
  EXPECT_EQ(host.Asked, QStringList{QStringLiteral("Save JSON Document|doc.json")});
  EXPECT_TRUE(host.AskedWhileBusy);
  // Nothing had been shown when the answer returned, so the message below came only after the
  // question's apply was over.
  EXPECT_EQ(host.MessagesWhenAnswered, 0);
  EXPECT_EQ(host.Messages, QStringList{QStringLiteral("The save dialog could not be opened.\n\nno dialog")});
  EXPECT_FALSE(work.IsBusy());
  EXPECT_FALSE(work.SaveQuestionOpen());
  EXPECT_FALSE(work.WorkerRunning());
  EXPECT_EQ(ReadAll(mFile), QByteArray("{\"a\": 1}"));
}

TEST_F(ViewerEditTest, EditErrorsLeaveTheDraftAlone) {
  OpenCopy("{\"a\": 1, \"b\": 2}");
  // The new name is already taken by the second member, so the edit is refused as a whole.
  Edit(ContentWork::TreeEditAction::Edit, QStringLiteral("$[\"a\"]"), QStringLiteral("b"), QStringLiteral("Number"), QStringLiteral("1"),
       true, false);
  ASSERT_EQ(host.Messages.size(), 1);
  EXPECT_EQ(host.Messages.first(), QStringLiteral("The tree could not be changed.\n\nA property with that name already exists."));
  EXPECT_EQ(work.TreeSourceBytes(), QByteArray("{\"a\": 1, \"b\": 2}"));
  EXPECT_FALSE(work.IsChanged());
  // Has to be cleared after a refusal too, since the edit is over.
  EXPECT_FALSE(work.mTreeEditBusy);
}

// ---- Patching the visible rows after an edit ------------------------------------------------

// What a user sees of every visible row, one line each.
std::string Shown(const JSONTreeRows& rows) {
  // Depth, label, path, type, size and both disclosure states go into the text, so comparing two
  // such texts compares the rows, and a failure prints them line by line.
  QStringList shown;
  for (int r = 0; r < rows.RowCount(); ++r) {
    const JSONTreeRow row = rows.RowAt(r);
    shown << QStringLiteral("%1 %2 %3 | %4 | %5 | %6%7")
                 .arg(QString(row.Depth * 2, QLatin1Char(' ')), row.Label, row.Tag ? row.Tag->Path : QString(),
                      row.Type, row.Size, row.Expandable ? QStringLiteral("+") : QString(),
                      rows.IsExpanded(r) ? QStringLiteral("open") : QString());
  }
  return shown.join(QLatin1Char('\n')).toStdString();
}

// Adds what is needed to compare rows patched in place with rows built from scratch, the latter
// being the measure of what is right.
class ViewerPatchTest : public ViewerEditTest {
 protected:
  // The same loop as Settle but for a given viewer, on the fixture's clock, which all viewers of
  // the test share.
  void SettleOn(JSONViewerWork& on) {
    for (int i = 0; i < 5000 && (on.HasViewerWork() || on.WorkerRunning()); ++i) {
      on.PollContentWorker();
      on.PumpViewerWork();
      mClock += 16000;
      QThread::usleep(200);
    }
  }
  // Parents must come before their children in the list: a child's row exists only once its parent
  // is open and loaded, which is why each step settles before the next path is looked up.
  void Expand(JSONTreeRows& rows, JSONViewerWork& on, const QStringList& paths) {
    for (const QString& path : paths) {
      const int row = on.FindTreePath(path, 0);
      ASSERT_GE(row, 0) << path.toStdString();
      rows.SetExpanded(row, true);
      SettleOn(on);
    }
  }
  // The rows a fresh window shows for the current draft with the same branches opened.
  std::string FreshRows(const QStringList& expanded) {
    JSONFlatTreeRows rows;
    FakeHost otherHost;
    JSONViewerWork other{rows, otherHost, otherHost};
    // Opens the draft's current bytes and not the file, so unsaved edits are part of the
    // comparison.
    other.BeginOpenSource(true, work.TreeSourceBytes());
    SettleOn(other);
    for (const QString& path : expanded) {
      const int row = other.FindTreePath(path, 0);
      // A path that is gone or already open is passed over. Small roots open by themselves, and an
      // edit may have removed a branch.
      if (row >= 0 && !rows.IsExpanded(row)) Expand(rows, other, {path});
    }
    return Shown(rows);
  }
  QString SelectedPath() const {
    const JSONNodeTag tag = work.RowTag(tree.SelectedRow());
    return tag ? tag->Path : QStringLiteral("(none)");
  }
};

TEST_F(ViewerPatchTest, AddedMembersTakeTheLoadedOrderAndOtherBranchesStayOpen) {
  // Bytewise key order lists "B" before "a"; a new "C" belongs between them, where a case-blind
  // order would not put it.
  OpenCopy("{\"obj\": {\"B\": 1, \"a\": {\"deep\": [1, 2]}}, \"list\": [10, 20], \"other\": {\"x\": true}}");
  const QStringList open{QStringLiteral("$[\"obj\"]"), QStringLiteral("$[\"obj\"][\"a\"]"), QStringLiteral("$[\"list\"]"),
                         QStringLiteral("$[\"other\"]")};
  Expand(tree, work, open);
  // The edits build on each other. By byte value the object's names end up as 0, B, C, a, z, so
  // the additions land at the front, in the middle and at the end. The list holds two items, so
  // the one added gets index 2, and arrays need no name.
  const struct {
    const char* container;
    const char* name;
    const char* type;
    const char* value;
    const char* selected;
  } cases[] = {{"$[\"obj\"]", "C", "String", "s", "$[\"obj\"][\"C\"]"},
               {"$[\"obj\"]", "0", "Number", "7", "$[\"obj\"][\"0\"]"},
               {"$[\"obj\"]", "z", "Null", "", "$[\"obj\"][\"z\"]"},
               {"$[\"list\"]", "", "Array", "", "$[\"list\"][2]"},
               {"$", "m", "Number", "-1", "$[\"m\"]"}};
  for (const auto& c : cases) {
    Edit(ContentWork::TreeEditAction::Add, QString::fromUtf8(c.container), QString::fromUtf8(c.name), QString::fromUtf8(c.type),
         QString::fromUtf8(c.value));
    ASSERT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Shown(tree), FreshRows(open)) << c.name;
    EXPECT_EQ(SelectedPath(), QString::fromUtf8(c.selected));
  }
}

TEST_F(ViewerPatchTest, AddingToAnEmptyOrACollapsedContainer) {
  OpenCopy("{\"empty\": {}, \"shut\": {\"a\": 1, \"b\": 2}, \"tail\": [1]}");
  Edit(ContentWork::TreeEditAction::Add, QStringLiteral("$[\"empty\"]"), QStringLiteral("only"), QStringLiteral("Number"),
       QStringLiteral("5"));
  const int empty = work.FindTreePath(QStringLiteral("$[\"empty\"]"), 0);
  EXPECT_TRUE(tree.RowAt(empty).Expandable);
  EXPECT_TRUE(tree.IsExpanded(empty));
  EXPECT_EQ(tree.RowAt(empty).Size, QStringLiteral("1 entry"));
  EXPECT_EQ(SelectedPath(), QStringLiteral("$[\"empty\"][\"only\"]"));
  // The new member stands directly below its container, which had no rows of its own before.
  EXPECT_EQ(work.FindTreePath(QStringLiteral("$[\"empty\"][\"only\"]"), 0), empty + 1);

  // A collapsed container opens, loads its children and ends with the new member selected.
  Edit(ContentWork::TreeEditAction::Add, QStringLiteral("$[\"shut\"]"), QStringLiteral("ab"), QStringLiteral("Null"));
  EXPECT_TRUE(tree.IsExpanded(work.FindTreePath(QStringLiteral("$[\"shut\"]"), 0)));
  EXPECT_EQ(SelectedPath(), QStringLiteral("$[\"shut\"][\"ab\"]"));
  // The row number is still good because the second container lies below the first, so its new
  // rows moved nothing above them.
  EXPECT_TRUE(tree.IsExpanded(empty));  // the first container stayed open
  EXPECT_EQ(Shown(tree), FreshRows({QStringLiteral("$[\"empty\"]"), QStringLiteral("$[\"shut\"]")}));
}

TEST_F(ViewerPatchTest, RenamingMovesTheVisibleDescendantPathsOnly) {
  OpenCopy("{\"a\": [{\"x\": {\"y\": 1}}], \"b\": [1]}");
  Expand(tree, work, {QStringLiteral("$[\"a\"]"), QStringLiteral("$[\"a\"][0]"), QStringLiteral("$[\"a\"][0][\"x\"]"),
                      QStringLiteral("$[\"b\"]")});
  const int before = work.FindTreePath(QStringLiteral("$[\"a\"]"), 0);
  Edit(ContentWork::TreeEditAction::Edit, QStringLiteral("$[\"a\"]"), QStringLiteral("zz"), QStringLiteral("Array"), QString(), true,
       false);
  ASSERT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(work.FindTreePath(QStringLiteral("$[\"zz\"]"), 0), before);  // keeps its place
  EXPECT_EQ(Label(before), QStringLiteral("zz"));
  // The four rows are the array, its item [0], the object x and the number y, so y lies three
  // below the renamed one.
  EXPECT_EQ(work.FindTreePath(QStringLiteral("$[\"zz\"][0][\"x\"][\"y\"]"), 0), before + 3);
  EXPECT_EQ(Label(before + 3), QStringLiteral("y"));
  // No row may keep a path that begins with the old name, or a later edit through it would find
  // nothing.
  EXPECT_LT(work.FindTreePath(QStringLiteral("$[\"a\"][0]"), 0), 0);
  EXPECT_TRUE(tree.IsExpanded(work.FindTreePath(QStringLiteral("$[\"b\"]"), 0)));
  EXPECT_EQ(SelectedPath(), QStringLiteral("$[\"zz\"]"));

  // Names of several bytes and of two code units a character move the same way, and back.
  const QString wide = QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  Edit(ContentWork::TreeEditAction::Edit, QStringLiteral("$[\"zz\"]"), wide, QStringLiteral("Array"), QString(), true, false);
  ASSERT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  const QString widePath = QStringLiteral("$[\"") + wide + QStringLiteral("\"]");
  EXPECT_EQ(work.FindTreePath(widePath + QStringLiteral("[0][\"x\"][\"y\"]"), 0), before + 3);
  Edit(ContentWork::TreeEditAction::Edit, widePath, QStringLiteral("q"), QStringLiteral("Array"), QString(), true, false);
  ASSERT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(work.FindTreePath(QStringLiteral("$[\"q\"][0][\"x\"]"), 0), before + 2);
  EXPECT_EQ(work.FindTreePath(QStringLiteral("$[\"q\"][0][\"x\"][\"y\"]"), 0), before + 3);
}

TEST_F(ViewerPatchTest, RemovingAnItemRenumbersTheItemsAfterIt) {
  OpenCopy("{\"arr\": [0, {\"id\": 1, \"k\": [true]}, 2], \"one\": [\"x\"]}");
  const QStringList open{QStringLiteral("$[\"arr\"]"), QStringLiteral("$[\"arr\"][1]"),
                         QStringLiteral("$[\"arr\"][1][\"k\"]"), QStringLiteral("$[\"one\"]")};
  Expand(tree, work, open);
  // Item [1] becomes [0] and item [2] becomes [1]. The open branch moves along with its item, so
  // the fresh viewer is told to open the new paths.
  Edit(ContentWork::TreeEditAction::Remove, QStringLiteral("$[\"arr\"][0]"));
  ASSERT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(Shown(tree), FreshRows({QStringLiteral("$[\"arr\"]"), QStringLiteral("$[\"arr\"][0]"),
                                    QStringLiteral("$[\"arr\"][0][\"k\"]"), QStringLiteral("$[\"one\"]")}));
  // The removed row cannot stay selected, so the selection goes to its parent.
  EXPECT_EQ(SelectedPath(), QStringLiteral("$[\"arr\"]"));
  EXPECT_EQ(tree.RowAt(work.FindTreePath(QStringLiteral("$[\"arr\"]"), 0)).Size, QStringLiteral("2 items"));

  // The only item of an array: the array loses its disclosure and is selected.
  Edit(ContentWork::TreeEditAction::Remove, QStringLiteral("$[\"one\"][0]"));
  const int one = work.FindTreePath(QStringLiteral("$[\"one\"]"), 0);
  EXPECT_FALSE(tree.RowAt(one).Expandable);
  EXPECT_FALSE(tree.IsExpanded(one));
  EXPECT_EQ(tree.SelectedRow(), one);
  // No row may be left below the emptied array, which is the last one in the tree.
  EXPECT_EQ(one + 1, tree.RowCount());
}

TEST_F(ViewerPatchTest, AValueEditRefreshesItsAncestorsAndKeepsTheScrollPosition) {
  QByteArray json = "{\"a\": {\"b\": {\"c\": \"old\"}}";
  // Forty members with names of equal length, from n100 to n139, make the tree long enough to be
  // scrolled.
  for (int i = 0; i < 40; ++i) json += ", \"n" + QByteArray::number(100 + i) + "\": " + QByteArray::number(i);
  OpenCopy(json + "}");
  Expand(tree, work, {QStringLiteral("$[\"a\"]"), QStringLiteral("$[\"a\"][\"b\"]")});
  const int rows = tree.RowCount();
  tree.SetScrollPosition(7);
  Edit(ContentWork::TreeEditAction::Edit, QStringLiteral("$[\"a\"][\"b\"][\"c\"]"), QStringLiteral("c"), QStringLiteral("Number"),
       QStringLiteral("12"), false, true);
  ASSERT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  // The edited row is changed where it stands. Rebuilding the tree would close the opened branches
  // and lose rows.
  EXPECT_EQ(tree.RowCount(), rows);
  EXPECT_EQ(tree.ScrollPosition(), 7);
  const int c = work.FindTreePath(QStringLiteral("$[\"a\"][\"b\"][\"c\"]"), 0);
  EXPECT_EQ(tree.RowAt(c).Type, QStringLiteral("Number"));
  EXPECT_EQ(work.RowTag(c)->Value.Kind(), JSONTree::Kind::Number);
  EXPECT_EQ(Shown(tree), FreshRows({QStringLiteral("$[\"a\"]"), QStringLiteral("$[\"a\"][\"b\"]")}));
  EXPECT_EQ(SelectedPath(), QStringLiteral("$[\"a\"][\"b\"][\"c\"]"));
}

TEST_F(ViewerPatchTest, RowLookupsAndAMissingRevealPath) {
  OpenCopy("{\"A\": [1], \"a\": 2}");
  const int last = tree.RowCount() - 1;
  EXPECT_EQ(work.EndOfTreeBranch(last), last + 1);
  // The branch of the root ends where the rows end. The result is the row after the last one of
  // the branch, so an empty or collapsed branch gives the row number plus one.
  EXPECT_EQ(work.EndOfTreeBranch(0), tree.RowCount());
  EXPECT_EQ(work.EndOfTreeBranch(1), 2);  // collapsed: no visible children
  // Starting past the last row is allowed and finds nothing.
  EXPECT_EQ(work.FindTreePath(QStringLiteral("$"), tree.RowCount()), -1);
  EXPECT_EQ(work.FindTreePath(QStringLiteral("$[\"a\"]"), 0), 2);
  EXPECT_EQ(work.FindTreePath(QStringLiteral("$[\"A\"]"), 2), -1);  // exact, and from the start row on
  // An edited node that is not shown rebuilds the tree.
  Edit(ContentWork::TreeEditAction::Edit, QStringLiteral("$[\"A\"][0]"), QString(), QStringLiteral("Number"), QStringLiteral("3"),
       false, true);
  ASSERT_TRUE(host.Messages.isEmpty()) << host.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(work.TreeSourceBytes(), QByteArray("{\"A\": [3], \"a\": 2}"));
  EXPECT_EQ(Shown(tree), FreshRows({}));
}

TEST_F(ViewerPatchTest, SearchKeepsTheScrollPositionUnlessTheSelectedMatchLiesAbove) {
  QByteArray json = "{\"list\": [";
  for (int i = 0; i < 100; ++i) json += (i ? "," : "") + QByteArray("\"hit\"");
  OpenCopy(json + "], \"deep\": {\"inner\": {\"leaf\": 1}}}");
  host.Search = QStringLiteral("hit");
  work.BeginSearch(QString());
  Settle();
  ASSERT_EQ(host.Status, QStringLiteral("100 matches"));
  // Matches are listed in order from row 0, so row and index agree. Item 60 lies below the scroll
  // position 40 and leaves it alone, item 10 lies above and pulls it up to 10, and item 99 with
  // position 0 does not scroll down.
  const struct {
    const char* select;
    int scroll;
  } cases[] = {{"$[\"list\"][60]", 40}, {"$[\"list\"][10]", 40}, {"$[\"list\"][99]", 0}};
  for (const auto& c : cases) {
    tree.SetScrollPosition(c.scroll);
    work.BeginSearch(QString::fromUtf8(c.select));
    Settle();
    const int row = work.FindTreePath(QString::fromUtf8(c.select), 0);
    ASSERT_GE(row, 0) << c.select;
    EXPECT_EQ(tree.SelectedRow(), row);
    EXPECT_EQ(tree.ScrollPosition(), std::min(c.scroll, row)) << c.select;
  }
  // Back to the tree at a node: its ancestors open one by one and the node ends selected.
  host.Search.clear();
  // Leaving the search with a path asks for that node to be revealed, though its parents are
  // closed after the tree is rebuilt. Each level can be opened only when the one above has loaded.
  work.BeginSearch(QStringLiteral("$[\"deep\"][\"inner\"][\"leaf\"]"));
  Settle();
  EXPECT_EQ(SelectedPath(), QStringLiteral("$[\"deep\"][\"inner\"][\"leaf\"]"));
  EXPECT_TRUE(tree.IsExpanded(work.FindTreePath(QStringLiteral("$[\"deep\"][\"inner\"]"), 0)));
}

}  // namespace
