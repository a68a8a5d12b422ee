/*
 * Checks how splitter bars divide a window, from the bare arithmetic up to whole drags. A band
 * holds bars of one axis and the segments between them; it fits the segment sizes to the room,
 * places the bars, then moves the controls by their locks. Movement a limit refuses goes back to
 * the bar as debt, which later movement in the other direction pays off first. The manager finds
 * the bars, groups them into bands and runs rebuilds from the event queue, so tests either process
 * events or ask for the build directly.
 */
#include "common/CaseName.h"
#include "controls/split/BRVAutoSplitManager.h"
#include "controls/split/BRVBand1D.h"
#include "controls/split/SplitterBarBRV.h"

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Axis = SplitterBarBRV::SplitterAxis;

// The three lists run in parallel, one entry per segment; the room to fill counts segments alone,
// without bars.
struct FitCase {
  QList<int> sizes;
  QList<int> mins;
  QList<int> maxs;
  int available;
  QList<int> expected;
};

class FitSizesTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitSizesTest, SettlesFromTheEndBackwards) {
  const FitCase& c = GetParam();
  // The fitting works in place, so it gets a copy and the parameter stays as it was.
  QList<int> sizes = c.sizes;
  BRVBand1D::FitSizesIntoAvailable(sizes, c.mins, c.maxs, c.available);
  EXPECT_EQ(sizes, c.expected);
}

const int kNo = BRVBand1D::kNoMaximum;

// In the first case 200 too many come off the last segment, 500 to 300. In the second the last
// gives 220 down to its 280 and the first 50 down to its 250; 130 are still missing, so the last
// goes below its minimum to 150. In the fourth the last grows by 50 to its maximum and the first
// takes the other 150. In the final case clamping gives 90 and 200, and the spare 10 goes to the
// first.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitSizesTest,
    ::testing::Values(FitCase{{300, 500}, {250, 280}, {kNo, kNo}, 600, {300, 300}},
                      FitCase{{300, 500}, {250, 280}, {kNo, kNo}, 400, {250, 150}},
                      FitCase{{250, 280}, {250, 280}, {kNo, kNo}, 900, {250, 650}},
                      FitCase{{100, 100}, {90, 90}, {kNo, 150}, 400, {250, 150}},
                      FitCase{{100, 100}, {90, 90}, {120, 150}, 400, {120, 150}},  // the rest stays unassigned
                      FitCase{{100, 100}, {90, 90}, {kNo, kNo}, 1, {1, 1}},        // never below one point
                      FitCase{{50, 500}, {90, 90}, {kNo, 200}, 300, {100, 200}}),  // clamped first
    [](const auto& info) {
      const auto join = [](const QList<int>& values) {
        QStringList texts;
        for (int value : values) texts.append(value == kNo ? QStringLiteral("none") : QString::number(value));
        return texts.join(QLatin1Char('_'));
      };
      // The first case contributes "300_500_min_250_280_max_none_none_in_600" to its name.
      const FitCase& c = info.param;
      return CaseName::Of(info, join(c.sizes) + QStringLiteral("_min_") + join(c.mins) + QStringLiteral("_max_") +
                                join(c.maxs) + QStringLiteral("_in_%1").arg(c.available));
    });

// A window with bars placed as a designer would; the band is built over its children.
struct Host {
  // The window owns the bars and controls made below as its children, so the raw pointers handed
  // out last as long as the host.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  Host(int w, int h) { window->resize(w, h); }
  SplitterBarBRV* Bar(int x, int y, int w, int h, QWidget* parent = nullptr) {
    auto* bar = new SplitterBarBRV(parent ? parent : window.get());
    bar->setGeometry(x, y, w, h);
    return bar;
  }
  QWidget* Control(int x, int y, int w, int h, Qt::Edges locks = {}, QWidget* parent = nullptr) {
    auto* c = new QWidget(parent ? parent : window.get());
    c->setGeometry(x, y, w, h);
    BRVAutoSplitManager::SetLocks(c, locks);
    return c;
  }
  QList<QWidget*> Children() const { return window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }
};

std::unique_ptr<BRVBand1D> BandOf(Host& host, std::initializer_list<SplitterBarBRV*> bars, Axis axis = Axis::Vertical) {
  auto band = std::make_unique<BRVBand1D>(host.window.get(), axis);
  for (auto* b : bars) band->AddSplitter(b);
  // The children are listed at this moment, so a test has to create its controls before it asks
  // for the band.
  band->Build(host.Children());
  return band;
}

TEST(BandBuildTest, SegmentsLimitsAndControls) {
  Host host(1000, 400);
  SplitterBarBRV* right = host.Bar(700, 0, 10, 400);
  SplitterBarBRV* left = host.Bar(300, 0, 10, 400);  // added out of order: Build sorts
  left->MinBefore = 120;
  left->MaxAfter = 500;
  right->MinBefore = 200;
  right->MaxBefore = 100;  // below the minimum: raised to it
  QWidget* a = host.Control(0, 0, 300, 400);
  QWidget* straddler = host.Control(285, 0, 40, 400);  // centre 305, inside the first bar: the last segment
  host.Control(0, 500, 50, 50);                         // below the bars: not in the band
  auto band = BandOf(host, {right, left});
  EXPECT_EQ(band->Splitters, (QList<SplitterBarBRV*>{left, right}));
  // Bars 10 wide at 300 and 700 leave 0 to 300, 310 to 700 and 710 to 1000.
  EXPECT_EQ(band->mSizes, (QList<int>{300, 390, 290}));
  // A segment between two bars is bound by both: the larger minimum wins, here 200 over the
  // default 90, and the smaller maximum, 100 over 500, before it is raised to 200.
  EXPECT_EQ(band->MinSegments(), (QList<int>{120, 200, 90}));
  EXPECT_EQ(band->MaxSegments(), (QList<int>{kNo, 200, kNo}));
  ASSERT_EQ(band->mInfos.size(), 2);
  EXPECT_EQ(band->mInfos[0].Ctl, a);
  // No locks were set on this control, but it fills its segment from edge to edge and counts as
  // held at both ends.
  EXPECT_TRUE(band->mInfos[0].LockStart && band->mInfos[0].LockEnd);
  EXPECT_EQ(band->mInfos[1].Ctl, straddler);
  EXPECT_EQ(band->mInfos[1].SegmentIndex, 2);
  // A position before the first segment belongs to it, while one that falls in a gap goes to the
  // last segment.
  EXPECT_EQ(BRVBand1D::SegmentIndexForPos(-5, {0, 310}, {300, 700}), 0);
  EXPECT_EQ(BRVBand1D::SegmentIndexForPos(305, {0, 310}, {300, 700}), 1);
}

TEST(BandLayoutTest, DragCutAtTheLimitBecomesDebt) {
  Host host(410, 300);
  SplitterBarBRV* bar = host.Bar(300, 0, 10, 300);
  auto band = BandOf(host, {bar});
  ASSERT_EQ(band->mSizes, (QList<int>{300, 100}));
  band->AddPendingDelta(bar, 50);
  band->Layout(false);
  // The second segment can give 10 of its 100 before it meets the minimum of 90, so 10 of the 50
  // are used and 40 become debt.
  EXPECT_EQ(band->mSizes, (QList<int>{310, 90}));
  EXPECT_EQ(bar->Debt(), 40);
  EXPECT_EQ(band->mPending.value(bar), 0);
  EXPECT_EQ(bar->x(), 310);
  // At the limit already: the whole step goes back.
  band->AddPendingDelta(bar, 5);
  band->Layout(false);
  EXPECT_EQ(band->mSizes, (QList<int>{310, 90}));
  EXPECT_EQ(bar->Debt(), 45);
}

TEST(BandLayoutTest, FixedSegmentPassesTheMovementOn) {
  Host host(700, 300);
  SplitterBarBRV* first = host.Bar(200, 0, 10, 300);
  SplitterBarBRV* second = host.Bar(400, 0, 10, 300);
  // Equal limits pin the middle segment at its present 190, the room from 210 to 400.
  first->MinAfter = first->MaxAfter = 190;
  auto band = BandOf(host, {first, second});
  band->AddPendingDelta(second, 20);
  band->Layout(false);
  // The first segment takes the 20 in place of the fixed one, so both bars move although one was
  // dragged.
  EXPECT_EQ(band->mSizes, (QList<int>{220, 190, 270}));
  EXPECT_EQ(first->x(), 220);
  EXPECT_EQ(second->x(), 420);
}

TEST(BandLayoutTest, NarrowHostAndRepositioning) {
  Host host(1000, 300);
  SplitterBarBRV* bar = host.Bar(500, 0, 10, 300);
  auto band = BandOf(host, {bar});
  host.window->resize(30, 300);  // less than the bar plus 40
  band->Layout(true);
  // 30 less the bar would leave 20, but the two segments together are never given less than 40.
  EXPECT_EQ(band->mSizes[0] + band->mSizes[1], 40);
  host.window->resize(1000, 300);
  band->Layout(true);
  bar->move(0, 0);  // moved by someone else: a plain layout puts it back from the sizes
  band->Layout(false);
  EXPECT_EQ(bar->x(), band->mSizes[0]);
}

TEST(BandLayoutTest, ControlsFollowTheirLocks) {
  Host host(1000, 300);
  SplitterBarBRV* bar = host.Bar(500, 0, 10, 300);  // second segment: 510 to 1000
  QWidget* both = host.Control(520, 0, 460, 50, Qt::LeftEdge | Qt::RightEdge);  // margins 10 and 20
  QWidget* atEnd = host.Control(880, 50, 100, 50, Qt::RightEdge);              // margins 370 and 20
  QWidget* none = host.Control(520, 100, 100, 50);                             // no locks: as at the start
  QWidget* squeezed = host.Control(610, 150, 90, 50, Qt::LeftEdge | Qt::RightEdge);  // margins 100 and 300
  auto band = BandOf(host, {bar});
  host.window->resize(1100, 300);  // the last segment takes the 100
  band->Layout(true);
  EXPECT_EQ(band->mSizes, (QList<int>{500, 590}));
  // The segment now runs from 510 to 1100: 590 less margins of 10 and 20 leaves 560. For the last
  // control 590 less 100 and 300 leaves 190.
  EXPECT_EQ(both->geometry(), QRect(520, 0, 560, 50));
  EXPECT_EQ(atEnd->geometry(), QRect(980, 50, 100, 50));
  EXPECT_EQ(none->geometry(), QRect(520, 100, 100, 50));
  EXPECT_EQ(squeezed->geometry(), QRect(610, 150, 190, 50));
  band->AddPendingDelta(bar, 300);
  band->Layout(false);
  EXPECT_EQ(band->mSizes, (QList<int>{800, 290}));
  EXPECT_EQ(squeezed->width(), 1);  // its margins leave no room
  // Held at the end only, it keeps its size while the segment holds it with the end margin
  // on both sides, and stays against the end.
  EXPECT_EQ(atEnd->geometry(), QRect(980, 50, 100, 50));
  EXPECT_EQ(both->geometry(), QRect(820, 0, 260, 50));
  band->AddPendingDelta(bar, 200);
  band->Layout(false);
  // The second segment gives 200 of its 290 and lands exactly on its minimum of 90, so the whole
  // drag is used.
  EXPECT_EQ(band->mSizes, (QList<int>{1000, 90}));
  EXPECT_EQ(atEnd->geometry(), QRect(1030, 50, 50, 50));  // 90 less 20 on each side
}

TEST(SplitterBarTest, AxisFollowsTheShape) {
  Host host(500, 500);
  EXPECT_EQ(host.Bar(0, 0, 14, 499)->Axis(), Axis::Vertical);
  EXPECT_EQ(host.Bar(0, 0, 20, 20)->Axis(), Axis::Vertical);
  SplitterBarBRV* wide = host.Bar(0, 0, 382, 14);
  EXPECT_EQ(wide->Axis(), Axis::Horizontal);
  SplitterBarBRV* tall = host.Bar(0, 0, 14, 300);
  // The shape decides, not the value set: a bar taller than wide stays vertical.
  tall->SetAxis(Axis::Horizontal);
  EXPECT_EQ(tall->Axis(), Axis::Vertical);
}

int AlphaAt(SplitterBarBRV* bar, int x, int y) {
  QImage image(bar->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // Empty flags leave out the background and the children, so a pixel that is not transparent was
  // painted by the bar itself.
  bar->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  return qAlpha(image.pixel(x, y));
}

TEST(SplitterBarTest, PaintsLinesAroundTheGrip) {
  Host host(500, 600);
  SplitterBarBRV* bar = host.Bar(0, 0, 14, 499);
  // Lines at x 6, 7 and 8, broken from 231 to 268 around a grip from 234.5 to 264.5.
  EXPECT_GT(AlphaAt(bar, 7, 100), 0);
  EXPECT_GT(AlphaAt(bar, 8, 300), 0);
  // 232 and 266 lie between the broken lines and the grip, where nothing may be drawn.
  EXPECT_EQ(AlphaAt(bar, 7, 232), 0);
  EXPECT_EQ(AlphaAt(bar, 7, 266), 0);
  EXPECT_GT(AlphaAt(bar, 3, 250), 0);  // the grip
  EXPECT_EQ(AlphaAt(bar, 3, 100), 0);
  SplitterBarBRV* thin = host.Bar(0, 0, 8, 499);  // too thin for a grip: one line at W/2
  // At 250 a thicker bar would show its grip; here the line runs through unbroken.
  EXPECT_GT(AlphaAt(thin, 4, 250), 0);
  EXPECT_EQ(AlphaAt(thin, 3, 250), 0);
  EXPECT_EQ(bar->cursor().shape(), Qt::SizeHorCursor);
  SplitterBarBRV* wide = host.Bar(0, 0, 382, 14);
  wide->SetAxis(Axis::Vertical);
  EXPECT_EQ(wide->cursor().shape(), Qt::SizeVerCursor);
}

TEST(SplitterBarTest, DebtIsPaidBackBeforeTheBarMovesBack) {
  Host host(500, 500);
  SplitterBarBRV* bar = host.Bar(100, 0, 10, 500);
  // Without a manager the bar just reports its movement, so the test can hand back debt itself.
  bar->AutoManaged = false;
  QSignalSpy deltas(bar, &SplitterBarBRV::DragDelta);
  QSignalSpy ended(bar, &SplitterBarBRV::DragEnded);
  bar->BeginDrag({100, 50});
  bar->AbsorbUnusedDelta(7);
  bar->DragTo({95, 60});  // −5 against a debt of +7: nothing moves
  EXPECT_EQ(deltas.count(), 0);
  EXPECT_EQ(bar->Debt(), 2);
  bar->DragTo({90, 60});  // −5: 2 pay the debt, −3 move the bar
  ASSERT_EQ(deltas.count(), 1);
  EXPECT_EQ(deltas.at(0).at(0).toInt(), -3);
  EXPECT_EQ(bar->Debt(), 0);
  bar->AbsorbUnusedDelta(7);
  bar->DragTo({94, 0});  // with the debt's sign: sent whole
  // Steps count from the previous point, 90 to 94, and not from the press. The debt of 7 stays,
  // since just the opposite direction pays it.
  EXPECT_EQ(deltas.last().at(0).toInt(), 4);
  EXPECT_EQ(bar->Debt(), 7);
  bar->EndDrag();
  bar->EndDrag();
  EXPECT_EQ(ended.count(), 1);
  bar->BeginDrag({0, 0});
  EXPECT_EQ(bar->Debt(), 0);  // a press clears the old debt
}

TEST(SplitManagerTest, BarsRegisterAndDragsReachTheirBand) {
  Host host(800, 400);
  SplitterBarBRV* bar = host.Bar(300, 0, 10, 400);
  QWidget* left = host.Control(0, 0, 300, 400, Qt::LeftEdge | Qt::RightEdge);
  auto manager = BRVAutoSplitManager::ForWindow(host.window.get());
  EXPECT_EQ(manager, BRVAutoSplitManager::ForHost(host.window.get()));
  EXPECT_EQ(BRVAutoSplitManager::ForHost(nullptr), nullptr);
  host.window->show();  // the bar registers on its first showing
  EXPECT_TRUE(manager->IsRebuildScheduled());
  // The rebuild waits in the event queue, so there are no bands until events are processed.
  QCoreApplication::processEvents();
  ASSERT_TRUE(manager->IsBuilt());
  ASSERT_EQ(manager->BandsEW().size(), 1);
  bar->BeginDrag({300, 0});
  bar->DragTo({350, 0});
  EXPECT_EQ(bar->x(), 350);
  EXPECT_EQ(left->width(), 350);
  bar->DragTo({350, 0});  // no movement: nothing to do
  EXPECT_EQ(bar->x(), 350);
  manager->WindowClosing();
  manager->WindowClosing();
  EXPECT_NE(BRVAutoSplitManager::ForHost(host.window.get()), manager);
  // Asking for the host after the close made a fresh manager in the check above, and that one has
  // to be closed too.
  BRVAutoSplitManager::ForHost(host.window.get())->WindowClosing();
}

TEST(SplitManagerTest, ClusteringAndLayoutContexts) {
  Host host(900, 900);
  // The middle bar overlaps both others, which do not overlap each other: one band.
  host.Bar(100, 0, 10, 200);
  host.Bar(500, 0, 10, 200);
  host.Bar(300, 150, 10, 400);
  host.Bar(100, 500, 10, 200);
  auto* pane = new QWidget(host.window.get());  // another parent: bands of its own
  // The pane covers the whole window, so its bar reaches past all the others in height; the
  // different parent alone keeps it in a band of its own.
  pane->setGeometry(0, 0, 900, 900);
  host.Bar(700, 0, 10, 900, pane);
  host.Bar(0, 800, 900, 10);  // horizontal
  auto manager = BRVAutoSplitManager::ForWindow(host.window.get());
  manager->EnsureBuilt();
  ASSERT_EQ(manager->BandsEW().size(), 2);
  EXPECT_EQ(manager->BandsEW()[0]->Splitters.size(), 4);
  EXPECT_EQ(manager->BandsEW()[1]->Splitters.size(), 1);
  EXPECT_EQ(manager->BandsNS().size(), 1);
  manager->WindowClosing();
}

TEST(SplitManagerTest, DragBeforeTheFirstBuildIsKept) {
  Host host(800, 400);
  SplitterBarBRV* bar = host.Bar(300, 0, 10, 400);
  auto manager = BRVAutoSplitManager::ForWindow(host.window.get());
  // A zero step is no movement and schedules nothing. The next two add up to 25 and are applied
  // once the band exists, moving the bar from 300 to 325.
  manager->SplitterDelta(bar, 0);
  EXPECT_FALSE(manager->IsRebuildScheduled());
  manager->SplitterDelta(bar, 20);
  manager->SplitterDelta(bar, 5);
  EXPECT_TRUE(manager->IsRebuildScheduled());
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->x(), 325);
  manager->WindowClosing();
}

TEST(SplitManagerTest, LayoutRequestsCoalesceAndStopAfterSixteenPasses) {
  Host host(800, 400);
  host.Bar(300, 0, 10, 400);
  auto manager = BRVAutoSplitManager::ForWindow(host.window.get());
  manager->EnsureBuilt();
  QList<bool> passes;
  manager->mAfterLayoutPass = [&](bool fromResize) {
    passes.append(fromResize);
    if (passes.size() == 1) {
      manager->RequestLayout(false);  // two requests during one pass: one more pass
      manager->RequestLayout(true);
    }
  };
  manager->RequestLayout(false);
  // Passes run inside the request itself, so no events are needed. The two requests made during
  // the first pass merge into one, and the resize flag of either survives.
  EXPECT_EQ(passes, (QList<bool>{false, true}));
  passes.clear();
  // This hook asks again after each pass and would go on forever; the sixteenth pass ends the loop
  // and leaves the last request pending.
  manager->mAfterLayoutPass = [&](bool fromResize) {
    passes.append(fromResize);
    manager->RequestLayout(false);
  };
  manager->RequestLayout(false);
  EXPECT_EQ(passes.size(), 16);
  EXPECT_TRUE(manager->IsLayoutPending());
  // The hook refers to local variables and would ask for layouts again, so it is removed before
  // the manager closes.
  manager->mAfterLayoutPass = nullptr;
  manager->WindowClosing();
}

TEST(SplitManagerTest, ClosingCancelsAQueuedRebuild) {
  Host host(800, 400);
  SplitterBarBRV* bar = host.Bar(300, 0, 10, 400);
  auto manager = BRVAutoSplitManager::ForWindow(host.window.get());
  manager->RegisterSplitter(bar);
  ASSERT_TRUE(manager->IsRebuildScheduled());
  manager->WindowClosing();
  EXPECT_FALSE(manager->IsRebuildScheduled());
  // Gives a rebuild still in the queue its chance to run, so the check after it shows that closing
  // really cancelled it.
  QCoreApplication::processEvents();
  EXPECT_FALSE(manager->IsBuilt());
}

}  // namespace
