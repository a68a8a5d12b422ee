// The shared work of the tree windows, on a fake kind: flat rows in memory, a host that records
// what it is told, and finish handlers that only count.
#include "tree/SourceViewerWork.h"

#include <gtest/gtest.h>

#include "core/RuntimeException.h"
#include "xml/edit/XMLSourceEditTask.h"
#include "prefs/CoreBasicUI.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

namespace {

// No field links a row to its parent: the order of the list and Depth carry the shape of the tree.
// Each row is given a newly made Key, so two rows with the same Path still differ.
struct Row {
  ViewerRowKey Key;
  QString Path;
  int Depth = 0;
  bool Expandable = false;
  bool Expanded = false;
};

// KeyAt and PathAt answer null or an empty string for a row out of range, such as a Selected of
// -1. DepthAt, ExpandableAt and IsExpanded go straight to QList::at and need a valid row.
class FakeRows : public ViewerTreeRows {
 public:
  QList<Row> Rows;
  int Selected = -1;
  int RowCount() const override { return static_cast<int>(Rows.size()); }
  int DepthAt(int row) const override { return Rows.at(row).Depth; }
  bool ExpandableAt(int row) const override { return Rows.at(row).Expandable; }
  ViewerRowKey KeyAt(int row) const override { return row >= 0 && row < RowCount() ? Rows.at(row).Key : nullptr; }
  QString PathAt(int row) const override { return row >= 0 && row < RowCount() ? Rows.at(row).Path : QString(); }
  bool IsExpanded(int row) const override { return Rows.at(row).Expanded; }
  void SetExpanded(int row, bool expanded) override {
    // An unchanged state calls nothing back, so expanding a row that is already open queues no
    // second request for its children.
    if (Rows[row].Expanded == expanded) return;
    // Set before the callback, so whatever RowExpanded sets off already sees the row as open.
    Rows[row].Expanded = expanded;
    if (expanded) {
      if (RowExpanded) RowExpanded(row);
      return;
    }
    // The end is the index just past the last descendant. For a parent at row 0 with 200 children
    // it is 201, and 201 - 0 - 1 = 200 rows go. RowCollapsed is called after that and sees the
    // shortened list.
    const int end = ViewerRows::EndOfTreeBranch(*this, row);
    Rows.remove(row + 1, end - row - 1);
    if (RowCollapsed) RowCollapsed(row);
  }
  void RemoveAllRows() override { Rows.clear(); }
  void RemoveRow(int index) override { Rows.removeAt(index); }
  void SetExpandable(int row, bool expandable) override { Rows[row].Expandable = expandable; }
  int SelectedRow() const override { return Selected; }
  void SelectRow(int row) override { Selected = row; }
  int ScrollPosition() const override { return 0; }
  void SetScrollPosition(int) override {}
};

// The constructor of FakeKind fills in Work, which Apply needs to answer a save's questions.
// Content and Status keep just the latest text, while Messages keeps them all in order.
class FakeHost : public SourceViewerHost {
 public:
  QString Content, Status;
  QStringList Messages;
  bool QuitPending = false;
  int Closed = 0;
  QString ContentText() const override { return Content; }
  QString SearchText() const override { return QString(); }
  // A constant count makes the pasteboard look as if nothing else ever wrote to it.
  std::optional<qint64> PasteboardChangeCount() override { return 0; }
  bool IsQuitPending() const override { return QuitPending; }
  SourceViewerWork* Work = nullptr;
  // Applies begun inside another apply.
  int Reentered = 0;
  // The outcomes this test reads; the others are taken and dropped. A save's questions are
  // answered as the window would: the destination, and replace.
  void Apply(const SourceViewerOutcome::Outcome& outcome) override {
    // Tested before the count goes up, so the outer apply finds 0 and one begun inside it finds 1
    // and is recorded.
    if (mApplying > 0) ++Reentered;
    ++mApplying;
    const auto done = qScopeGuard([this] { --mApplying; });
    // The answer goes back while this outcome is still being applied. Whatever the work wants to
    // hand out next has to wait until Apply returns, or Reentered rises and the destructor of
    // FakeKind fails the test.
    if (std::holds_alternative<SourceViewerOutcome::AskSaveDestination>(outcome)) Work->SaveDestinationChosen(QStringLiteral("/tmp/x"));
    if (std::holds_alternative<SourceViewerOutcome::AskReplace>(outcome)) Work->ReplaceAnswered(true);
    if (const auto* content = std::get_if<SourceViewerOutcome::Content>(&outcome)) Content = content->text;
    if (const auto* status = std::get_if<SourceViewerOutcome::SearchStatus>(&outcome)) Status = status->text;
    if (const auto* message = std::get_if<SourceViewerOutcome::Message>(&outcome)) Messages << message->text;
    if (std::holds_alternative<SourceViewerOutcome::Close>(outcome)) ++Closed;
  }

 private:
  int mApplying = 0;
};

// A kind that adds flat rows and counts what reaches it.
class FakeKind : public SourceViewerWork {
 public:
  // The work keeps references to both fakes, and the row callback captures this. Declare rows and
  // host before the work, as the tests do, so that they outlive it, and expand no row once it is
  // gone.
  FakeKind(FakeRows& rows, FakeHost& host) : SourceViewerWork(ContentWork::SourceKind::XML, rows, host), mFake(rows), mFakeHost(host) {
    host.Work = this;
    rows.RowExpanded = [this](int row) { QueueChildRows(row); };
  }
  // Whatever a test did, no outcome was applied inside another's apply.
  ~FakeKind() override { EXPECT_EQ(mFakeHost.Reentered, 0); }
  // One entry for each finish handler reached: the name of the operation and its error, so a
  // success would read LOAD: with nothing after the colon.
  QStringList Finished;
  QStringList Commands;
  QString FailOnLabel;
  int RowsAdded = 0;

  // No file is read; the flag alone stands for an open document.
  void Load() { HasOriginalSource = true; }
  // The request is stamped with the present tree generation and left in mPendingSearch with the
  // timer running. Its rows arrive while the test runs the event loop, so wait with Idle or
  // qWaitFor before checking them.
  void QueueSearch(const QByteArray& bytes, const QString& query) {
    mSearchQuery = query;
    auto request = std::make_shared<ContentWorkerRequest>();
    request->operation = ContentWork::Search{bytes, query};
    request->treeGeneration = mTreeGeneration;
    mPendingSearch = request;
    StartRepeating(tmrViewerWork);
  }
  void UpdateContentActions() override {}

 protected:
  SourceEngine MakeTask() const override { return std::make_shared<XMLSourceEditTask>(); }
  void FinishSourceOpen(const ContentWorkerRequest&, const ContentWork::Load&,
                        const ContentWork::LoadResult& result) override {
    Finished << QStringLiteral("LOAD:") + result.error;
  }
  void FinishViewerDetails(const ContentWorkerRequest&, const ContentWork::Details&,
                           const ContentWork::DetailsResult& result) override {
    Finished << QStringLiteral("DETAILS:") + result.error;
  }
  void FinishTreeEdit(const ContentWorkerRequest&, const ContentWork::TreeEdit&,
                      const ContentWork::TreeEditResult& result) override {
    Finished << QStringLiteral("TREE_EDIT:") + result.error;
  }
  void AddPreparedViewerRow(const SourceNodeRow& row, int index, int depth, bool) override {
    // Thrown before the count and the insert, so a refused row leaves RowsAdded and the list as
    // they were. The message is empty on purpose: the failure must be noticed without any text to
    // show.
    if (!FailOnLabel.isEmpty() && row.label == FailOnLabel) throw RuntimeException(QString());
    ++RowsAdded;
    mFake.Rows.insert(index, Row{std::make_shared<int>(0), row.path, depth, row.expandable, false});
  }
  bool ChildrenShown(int row, const ViewerRowKey&) const override { return ViewerRows::RowHasVisibleChildren(mFake, row); }
  // The XML worker answers a branch with views into its tree, which the kind hands on.
  std::shared_ptr<const ChildViews> ChildViewsOf(const ContentWork::ChildrenResult& result) const override {
    if (!result.childRows) return nullptr;
    return std::make_shared<const HeldChildViews<XMLChildRows>>(result.ViewsAs<XMLChildRows>());
  }
  void SelectionMoved(bool) override {}
  void ShowBranchFailure(const QString& text) override { Hand(SourceViewerOutcome::Content{text}); }
  void ShowSearchFailure(const QString& text) override { Hand(SourceViewerOutcome::Content{text}); }
  void ClearDetails() override {}
  void StoppedRequest(const ContentWork::Operation&) override {}
  void RunToolbarCommand(const QString& identifier) override { Commands << identifier; }
  QString OutputTitle(bool, bool) const override { return QStringLiteral("Save"); }

 private:
  FakeRows& mFake;
  FakeHost& mFakeHost;
};

QByteArray Children(int n) {
  QByteArray xml = "<r>";
  for (int i = 0; i < n; ++i) xml += "<c/>";
  return xml + "</r>";
}

// Runs the event loop, which the timers need, until the work is done. After ten seconds it gives
// up and returns false, so callers wrap it in ASSERT_TRUE.
bool Idle(FakeKind& work) { return QTest::qWaitFor([&] { return !work.IsBusy(); }, 10000); }

TEST(SourceViewerWorkTest, AFailedStartReachesTheOperationsOwnFinish) {
  FakeRows rows;
  FakeHost host;
  FakeKind work(rows, host);
  for (const ContentWork::Operation& op : {ContentWork::Operation(ContentWork::Load{}),
                                            ContentWork::Operation(ContentWork::Details{}),
                                            ContentWork::Operation(ContentWork::TreeEdit{})}) {
    ViewerContentThread::FailNextStartForTesting(QStringLiteral("no threads"));
    auto request = std::make_shared<ContentWorkerRequest>();
    request->operation = op;
    // No event loop runs between this call and the checks, so a refused start has to be finished
    // inside StartContentWorker itself.
    work.StartContentWorker(request);
    EXPECT_FALSE(work.WorkerRunning()) << op.index();
  }
  // A tree edit's finish is the shared one first: it shows the refusal, and the kind's own step
  // sees only an edit that applies.
  EXPECT_EQ(work.Finished, (QStringList{"LOAD:The operation could not start. no threads",
                                        "DETAILS:The operation could not start. no threads"}));
  EXPECT_EQ(host.Messages, QStringList{"The tree could not be changed.\n\nThe operation could not start. no threads"});
  // The save's first step goes to the end of the output, which reports it as an export.
  ViewerContentThread::FailNextStartForTesting(QStringLiteral("no threads"));
  auto prepare = std::make_shared<ContentWorkerRequest>();
  prepare->operation = ContentWork::ExportPrepare{};
  work.StartContentWorker(prepare);
  EXPECT_EQ(host.Messages.last(), QStringLiteral("The source could not be exported.\n\nThe operation could not start. no threads"));
}

TEST(SourceViewerWorkTest, ChildRowsArriveInSlicesBelowTheirParentAndAStopRollsThemBack) {
  FakeRows rows;
  FakeHost host;
  FakeKind work(rows, host);
  work.Load();
  work.SetTreeSourceForTest(Children(200));
  rows.Rows << Row{std::make_shared<int>(0), QString(), 0, true, false};
  // Opening the row calls RowExpanded, which queues the request; the worker's answer cannot be
  // shown before the event loop runs.
  rows.SetExpanded(0, true);
  ASSERT_EQ(work.PendingChildren().size(), 1);
  // Closed and opened again while the first request still waits. A second request for the same
  // parent would insert the 200 children twice.
  rows.SetExpanded(0, false);
  rows.SetExpanded(0, true);
  EXPECT_EQ(work.PendingChildren().size(), 1);  // one request per parent
  int sliced = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    if (work.CurrentChildBatch()) ++sliced;
    return !work.IsBusy();
  }, 10000));
  EXPECT_EQ(rows.RowCount(), 201);
  EXPECT_EQ(rows.PathAt(1), QStringLiteral("0"));
  EXPECT_EQ(rows.PathAt(200), QStringLiteral("199"));
  // With slices of 64 the batch is still open after 64, 128 and 192 rows, and the last 8 close it,
  // which leaves three ticks after which the wait can see it.
  EXPECT_GE(sliced, 3);  // 64 rows at most per tick

  // Stopped while waiting: the parent row is collapsed again.
  rows.SetExpanded(0, false);
  rows.SetExpanded(0, true);
  // The event loop has not run since the row was opened, so the stop meets a request that still
  // waits. A parent left open would show no children, and opening it again would queue nothing,
  // since SetExpanded ignores an unchanged state.
  work.RequestStop();
  ASSERT_TRUE(Idle(work));
  EXPECT_FALSE(rows.IsExpanded(0));
  EXPECT_EQ(rows.RowCount(), 1);
}

TEST(SourceViewerWorkTest, ALongBranchGrowsItsSlicesAfterTheFirstOnes) {
  FakeRows rows;
  FakeHost host;
  FakeKind work(rows, host);
  work.Load();
  work.SetTreeSourceForTest(Children(20000));
  rows.Rows << Row{std::make_shared<int>(0), QString(), 0, true, false};
  rows.SetExpanded(0, true);
  QList<int> slices;
  // The loop polls and pumps by hand and runs no event loop, so each round makes one pump and the
  // growth in rows is exactly one slice. The bound of 20000 rounds ends the test if the work never
  // does.
  for (int i = 0; i < 20000 && (work.HasViewerWork() || work.WorkerRunning()); ++i) {
    work.PollContentWorker();
    const int before = rows.RowCount();
    work.PumpViewerWork();
    // Rounds in which the worker is still busy add no rows and are left out, so slices holds no
    // zeros.
    if (rows.RowCount() > before) slices << rows.RowCount() - before;
    QThread::usleep(100);
  }
  ASSERT_EQ(rows.RowCount(), 20001);
  // Samples rows 1, 5000, 9999, 14998 and 19997. Row 0 is the parent, so row r shows child r - 1.
  for (int r = 1; r <= 20000; r += 4999) EXPECT_EQ(rows.PathAt(r), QString::number(r - 1));
  ASSERT_GE(slices.size(), SourceViewerWork::kFixedSlices + 1);
  for (int s = 0; s < SourceViewerWork::kFixedSlices; ++s) EXPECT_EQ(slices.at(s), SourceViewerWork::kBatchRows);
  for (qsizetype s = 1; s < slices.size(); ++s) EXPECT_LE(slices.at(s), 2 * slices.at(s - 1)) << s;
  // In whole numbers 20000 / 64 / 4 is 78, while a steady 64 rows a tick would need 313 slices.
  EXPECT_LT(slices.size(), 20000 / SourceViewerWork::kBatchRows / 4);  // far fewer ticks than 64 a tick takes
  EXPECT_EQ(work.tmrViewerWork.interval(), SourceViewerWork::kPumpInterval);  // back to its pace once done
}

TEST(SourceViewerWorkTest, SearchStatusesCountTheHitsAndAFailingRowEndsTheDisplay) {
  FakeRows rows;
  FakeHost host;
  FakeKind work(rows, host);
  work.Load();
  QStringList statuses;
  work.QueueSearch(Children(130), QStringLiteral("c"));
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // The wait looks at the status again and again, so a text is noted only when it differs from
    // the last one.
    if (statuses.isEmpty() || statuses.last() != host.Status) statuses << host.Status;
    return !work.IsBusy();
  }, 10000));
  EXPECT_EQ(statuses.last(), QStringLiteral("130 matches"));
  // 130 hits do not fit into one slice of 64, so a running count has to show before the final one.
  EXPECT_TRUE(statuses.contains(QStringLiteral("Searching… 64 matches")));
  EXPECT_EQ(rows.RowCount(), 130);

  // A row that cannot be added, even without a message, ends the listing once.
  rows.RemoveAllRows();
  // All five hits carry this label, so the very first row of the listing throws.
  work.FailOnLabel = QStringLiteral("c");
  work.RowsAdded = 0;
  work.QueueSearch(Children(5), QStringLiteral("c"));
  ASSERT_TRUE(Idle(work));
  EXPECT_EQ(host.Status, QStringLiteral("Search display interrupted"));
  // The exception brought no message, so nothing follows the heading and its line break.
  EXPECT_EQ(host.Content, QStringLiteral("Search results could not be displayed.\n"));
  EXPECT_EQ(work.RowsAdded, 0);
}

TEST(SourceViewerWorkTest, ToolbarCommandsWaitRunOnceAndDropWhenTheDocumentChanged) {
  FakeRows rows;
  FakeHost host;
  FakeKind work(rows, host);
  work.Load();
  // Set by hand, as this test has no window that would set up a toolbar.
  work.mToolbarReady = true;
  work.QueueToolbarAction(QStringLiteral("save-document"));
  work.QueueToolbarAction(QStringLiteral("export-source"));  // one waits already
  work.QueueToolbarAction(QStringLiteral("search-document"));
  EXPECT_TRUE(work.Commands.isEmpty());  // never inside the press
  ASSERT_TRUE(QTest::qWaitFor([&] { return !work.Commands.isEmpty(); }, 2000));
  // The first press wins. The two that came while it waited are dropped, not kept for later.
  EXPECT_EQ(work.Commands, QStringList{"save-document"});

  work.QueueToolbarAction(QStringLiteral("export-source"));
  ++work.mContentGeneration;  // the document was opened again meanwhile
  // Nothing signals a dropped command, so the test lets the event loop run for a while and then
  // checks that the list has not grown.
  QTest::qWait(30);
  EXPECT_EQ(work.Commands, QStringList{"save-document"});

  work.CloseWindowActions();
  // Queued after the window's actions were closed, so this close must never reach the host.
  work.QueueWindowAction(1, QStringLiteral("CloseAfterDocumentSave"));
  QTest::qWait(30);
  EXPECT_EQ(host.Closed, 0);
}

}  // namespace
