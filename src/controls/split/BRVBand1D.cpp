/*
 * Cuts the extent of one parent into segments between splitter bars and moves the bars and their
 * neighbouring controls to match. Bars are collected first; Build then sorts them, measures the
 * segments, derives their limits and notes the segment and margins of each control it accepts.
 * From then on mSizes holds the layout: deltas wait in mPending until Layout fits the sizes to the
 * host, shifts space between segments and writes the positions out. Build has to follow the last
 * added bar, because sizes and limits need one entry more than there are bars.
 */
#include "controls/split/BRVBand1D.h"

#include "controls/split/BRVAutoSplitManager.h"

#include <algorithm>

namespace {

int Sum(const QList<int>& values) {
  qint64 total = 0;
  for (int v : values) total += v;
  return static_cast<int>(total);
}

}  // namespace

BRVBand1D::BRVBand1D(QWidget* window, Axis axis) : mAxis(axis), mWindow(window) {}

int BRVBand1D::SplitterPos(const QWidget* s) const { return mAxis == Axis::Vertical ? s->x() : s->y(); }
int BRVBand1D::SplitterThickness(const QWidget* s) const { return mAxis == Axis::Vertical ? s->width() : s->height(); }

int BRVBand1D::SumSplitterThickness() const {
  int total = 0;
  for (const SplitterBarBRV* s : Splitters) total += SplitterThickness(s);
  return total;
}

void BRVBand1D::OrthoExtent(const QWidget* w, int& start, int& end) const {
  if (mAxis == Axis::Vertical) {
    start = w->y();
    end = w->y() + w->height();
  } else {
    start = w->x();
    end = w->x() + w->width();
  }
}

// Extents that only touch do not overlap: 0 to 100 against 100 to 200 gives 0, against 80 to 200
// gives 20.
int BRVBand1D::Overlap1D(int aStart, int aEnd, int bStart, int bEnd) {
  return std::max(0, std::min(aEnd, bEnd) - std::max(aStart, bStart));
}

// If a recorded parent is destroyed this becomes null and does not switch the band over to the
// window, since mHasBandParent stays set.
QWidget* BRVBand1D::BandParent() const { return mHasBandParent ? mBandParent.data() : mWindow.data(); }

bool BRVBand1D::SameBandParent(const QWidget* control) const {
  return BRVAutoSplitManager::EffectiveParent(control) == BandParent();
}

// The first bar fixes the band's parent, and a later bar under another parent is dropped without
// notice. The extent across the axis grows with each accepted bar: 0 to 100 and 80 to 200 become 0
// to 200.
void BRVBand1D::AddSplitter(SplitterBarBRV* splitter) {
  QWidget* parent = BRVAutoSplitManager::EffectiveParent(splitter);
  if (Splitters.isEmpty()) {
    mBandParent = parent;
    mHasBandParent = parent != nullptr;
  } else if (parent != BandParent()) {
    return;
  }
  Splitters.append(splitter);
  int o0 = 0;
  int o1 = 0;
  OrthoExtent(splitter, o0, o1);
  if (Splitters.size() == 1) {
    mOrthoStart = o0;
    mOrthoEnd = o1;
  } else {
    mOrthoStart = std::min(mOrthoStart, o0);
    mOrthoEnd = std::max(mOrthoEnd, o1);
  }
}

bool BRVBand1D::OverlapsSplitter(SplitterBarBRV* splitter) const {
  if (!Splitters.isEmpty() && BRVAutoSplitManager::EffectiveParent(splitter) != BandParent()) return false;
  int o0 = 0;
  int o1 = 0;
  OrthoExtent(splitter, o0, o1);
  return Overlap1D(mOrthoStart, mOrthoEnd, o0, o1) > 0;
}

bool BRVBand1D::OverlapsBand(const BRVBand1D& other) const {
  if (mAxis != other.mAxis) return false;
  if (BandParent() != other.BandParent()) return false;
  return Overlap1D(mOrthoStart, mOrthoEnd, other.mOrthoStart, other.mOrthoEnd) > 0;
}

void BRVBand1D::AbsorbBand(const BRVBand1D& other) {
  const QList<SplitterBarBRV*> incoming = other.Splitters;
  for (SplitterBarBRV* s : incoming) AddSplitter(s);
}

void BRVBand1D::SortSplitters() {
  // Insertion sort: bars at equal positions keep their order.
  for (qsizetype i = 1; i < Splitters.size(); ++i) {
    SplitterBarBRV* s = Splitters[i];
    qsizetype j = i - 1;
    while (j >= 0 && SplitterPos(Splitters[j]) > SplitterPos(s)) {
      Splitters[j + 1] = Splitters[j];
      --j;
    }
    Splitters[j + 1] = s;
  }
}

// Each segment runs from the end of one bar to the start of the next. In a host 600 wide, bars 6
// thick at 200 and 400 give 200, 194 and 194; overlapping bars give 0, not a negative size.
void BRVBand1D::ComputePadsAndSizes() {
  mPadStart = 0;
  mPadEnd = 0;
  mSizes.clear();
  const int extent = mAxis == Axis::Vertical ? HostWidth() : HostHeight();
  int cursor = 0;
  for (const SplitterBarBRV* s : Splitters) {
    mSizes.append(std::max(0, SplitterPos(s) - cursor));
    cursor = SplitterPos(s) + SplitterThickness(s);
  }
  mSizes.append(std::max(0, extent - cursor));
}

void BRVBand1D::Build(const QList<QWidget*>& controls) {
  // Sorting comes first: the sizes are measured from bar to bar, and bar i must lie between
  // segments i and i + 1.
  SortSplitters();
  ComputePadsAndSizes();
  mMinSeg.clear();
  mMaxSeg.clear();
  for (qsizetype i = 0; i < mSizes.size(); ++i) {
    mMinSeg.append(mHardMin);
    mMaxSeg.append(kNoMaximum);
  }
  for (qsizetype i = 0; i < Splitters.size(); ++i) {
    const SplitterBarBRV* s = Splitters[i];
    // A segment between two bars takes the tighter limit of both neighbours. Values of 0 or less
    // set no limit, and a minimum below mHardMin has no effect.
    if (s->MinBefore > 0) mMinSeg[i] = std::max(mMinSeg[i], s->MinBefore);
    if (s->MaxBefore > 0) mMaxSeg[i] = std::min(mMaxSeg[i], s->MaxBefore);
    if (s->MinAfter > 0) mMinSeg[i + 1] = std::max(mMinSeg[i + 1], s->MinAfter);
    if (s->MaxAfter > 0) mMaxSeg[i + 1] = std::min(mMaxSeg[i + 1], s->MaxAfter);
  }
  // The minimum wins over a smaller maximum. With a minimum of 90, a MaxBefore of 60 is raised to
  // 90, which makes the segment a fixed one for LinkedGroupForSplitter.
  for (qsizetype i = 0; i < mSizes.size(); ++i)
    if (mMaxSeg[i] < mMinSeg[i]) mMaxSeg[i] = mMinSeg[i];
  BuildControlInfos(controls);
  mPending.clear();
}

bool BRVBand1D::ControlInBandOrtho(const QWidget* control) const {
  if (!SameBandParent(control)) return false;
  int c0 = 0;
  int c1 = 0;
  OrthoExtent(control, c0, c1);
  return Overlap1D(mOrthoStart, mOrthoEnd, c0, c1) > 0;
}

int BRVBand1D::SegmentIndexForPos(double pos, const QList<int>& starts, const QList<int>& ends) {
  for (qsizetype i = 0; i < starts.size(); ++i)
    if (starts[i] <= pos && pos <= ends[i]) return static_cast<int>(i);
  if (starts.isEmpty() || pos < starts[0]) return 0;
  return static_cast<int>(starts.size() - 1);
}

void BRVBand1D::BuildControlInfos(const QList<QWidget*>& controls) {
  mInfos.clear();
  QList<int> starts;
  QList<int> ends;
  int pos = mPadStart;
  for (qsizetype k = 0; k < mSizes.size(); ++k) {
    starts.append(pos);
    ends.append(pos + mSizes[k]);
    pos += mSizes[k];
    if (k < Splitters.size()) pos += SplitterThickness(Splitters[k]);
  }
  const bool vertical = mAxis == Axis::Vertical;
  for (QWidget* control : controls) {
    if (!SameBandParent(control) || !ControlInBandOrtho(control)) continue;
    // Managed bars of this axis are dividers that Layout positions itself. A bar of the other
    // axis, or an unmanaged one, is moved and resized like an ordinary control.
    if (const auto* bar = qobject_cast<const SplitterBarBRV*>(control))
      if (bar->AutoManaged && bar->Axis() == mAxis) continue;
    const int p = vertical ? control->x() : control->y();
    const int z = vertical ? control->width() : control->height();
    const double centre = p + z / 2.0;
    const int k = SegmentIndexForPos(centre, starts, ends);
    BRVControlInfo info;
    info.Ctl = control;
    info.SegmentIndex = k;
    info.MarginStart = std::max(0, p - starts[k]);
    info.MarginEnd = std::max(0, ends[k] - (p + z));
    info.OrigSize = z;
    const Qt::Edges locks = BRVAutoSplitManager::Locks(control);
    // A margin of up to 2 pixels counts as touching the edge, so a control that fills its segment
    // is held at both ends and stretches with it. A control held nowhere is held at its start.
    info.LockStart = (locks & (vertical ? Qt::LeftEdge : Qt::TopEdge)) || info.MarginStart <= 2;
    info.LockEnd = (locks & (vertical ? Qt::RightEdge : Qt::BottomEdge)) || info.MarginEnd <= 2;
    if (!info.LockStart && !info.LockEnd) info.LockStart = true;
    mInfos.append(info);
  }
}

void BRVBand1D::AddPendingDelta(SplitterBarBRV* splitter, int delta) {
  if (delta == 0) return;
  mPending[splitter] = mPending.value(splitter, 0) + delta;
}

int BRVBand1D::HostWidth() const {
  if (QWidget* p = BandParent()) return p->width();
  return mWindow ? mWindow->width() : 0;
}

int BRVBand1D::HostHeight() const {
  if (QWidget* p = BandParent()) return p->height();
  return mWindow ? mWindow->height() : 0;
}

// Limits are applied before the sum is settled. Sizes 200, 194, 194 with minimums of 90 and 488
// available become 200, 194, 94. If every segment reaches its maximum, the remaining surplus is
// not handed out.
void BRVBand1D::FitSizesIntoAvailable(QList<int>& sizes, const QList<int>& mins, const QList<int>& maxs, int available) {
  for (qsizetype i = 0; i < sizes.size(); ++i) {
    const int hi = std::max(maxs[i], mins[i]);
    if (sizes[i] < mins[i]) sizes[i] = mins[i];
    if (sizes[i] > hi) sizes[i] = hi;
  }
  const int total = Sum(sizes);
  if (total == available) return;
  if (total < available) {
    int extra = available - total;
    for (qsizetype i = sizes.size() - 1; i >= 0 && extra >= 1; --i) {
      const qint64 room = qint64(maxs[i]) - sizes[i];
      if (room > 0) {
        const int give = static_cast<int>(std::min<qint64>(extra, room));
        sizes[i] += give;
        extra -= give;
      }
    }
    return;
  }
  int deficit = total - available;
  for (qsizetype i = sizes.size() - 1; i >= 0 && deficit >= 1; --i) {
    const int room = sizes[i] - mins[i];
    if (room > 0) {
      const int take = std::min(deficit, room);
      sizes[i] -= take;
      deficit -= take;
    }
  }
  // Reached with a deficit only when the minimums together exceed the space; they then give way
  // down to 1 pixel. Two segments of 90 in 100 end as 90 and 10.
  for (qsizetype i = sizes.size() - 1; i >= 0 && deficit >= 1; --i) {
    const int room = sizes[i] - 1;
    if (room > 0) {
      const int take = std::min(deficit, room);
      sizes[i] -= take;
      deficit -= take;
    }
  }
}

// A segment is fixed when its minimum equals its maximum. With two bars and a fixed middle
// segment, moving bar 0 gives first 0 and last 1, so Layout trades space between segments 0 and 2
// and both bars move together.
void BRVBand1D::LinkedGroupForSplitter(int index, const QList<int>& mins, const QList<int>& maxs, int& first,
                                       int& last) const {
  first = index;
  last = index;
  while (first > 0 && mins[first] == maxs[first]) --first;
  while (last < Splitters.size() - 1 && mins[last + 1] == maxs[last + 1]) ++last;
}

void BRVBand1D::ApplyControl(const BRVControlInfo& info, int segStart, int segSize) const {
  const bool lockStart = info.LockStart || (!info.LockStart && !info.LockEnd);
  const bool lockEnd = info.LockEnd;
  // A control held at one edge keeps its size until the segment no longer holds it: on its free
  // side it needs no more than the margin of its held side. Keeping the whole designed margin
  // there would shrink it with every narrower segment, to a sliver in a pane that never grows
  // back.
  int room = segSize - info.MarginStart - info.MarginEnd;
  if (lockStart && !lockEnd) room = segSize - info.MarginStart - std::min(info.MarginEnd, info.MarginStart);
  if (lockEnd && !lockStart) room = segSize - info.MarginEnd - std::min(info.MarginStart, info.MarginEnd);
  if (room < 1) room = 1;
  // Capping at OrigSize rather than the current size lets a control that was squeezed in a narrow
  // segment return to its designed size once there is room.
  const int size = (lockStart && lockEnd) ? room : std::min(room, info.OrigSize);
  const int position = (lockEnd && !lockStart) ? segStart + segSize - info.MarginEnd - size : segStart + info.MarginStart;
  QWidget* c = info.Ctl;
  if (mAxis == Axis::Vertical) {
    c->move(position, c->y());
    c->resize(size, c->height());
  } else {
    c->move(c->x(), position);
    c->resize(c->width(), size);
  }
}

void BRVBand1D::Layout(bool fromResize) {
  if (Splitters.isEmpty() || mSizes.isEmpty()) return;
  const int thick = SumSplitterThickness();
  int available = (mAxis == Axis::Vertical ? HostWidth() : HostHeight()) - mPadEnd - mPadStart - thick;
  if (available < 40) available = 40;
  const QList<int> mins = mMinSeg;
  QList<int> maxs = mMaxSeg;
  for (qsizetype i = 0; i < maxs.size(); ++i)
    if (maxs[i] < mins[i]) maxs[i] = mins[i];
  // A resize also enforces the limits again when the sum already matches; a drag leaves matching
  // sizes alone, so only the segments it affects change.
  if (fromResize || Sum(mSizes) != available) FitSizesIntoAvailable(mSizes, mins, maxs, available);

  for (qsizetype j = 0; j < Splitters.size(); ++j) {
    SplitterBarBRV* s = Splitters[j];
    const auto it = mPending.find(s);
    if (it == mPending.end() || it.value() == 0) continue;
    const int d = it.value();
    int first = 0;
    int last = 0;
    LinkedGroupForSplitter(static_cast<int>(j), mins, maxs, first, last);
    const int L = first;
    const int R = last + 1;
    const int sizeL = mSizes[L];
    const int sizeR = mSizes[R];
    // The range of movement that keeps both segments within their limits. With sizes 200 and 194,
    // minimums of 90 and no maximums it is -110 to 104, so a delta of 150 applies 104 and returns
    // 46 to the bar.
    const qint64 lo = std::max<qint64>(qint64(mins[L]) - sizeL, qint64(sizeR) - maxs[R]);
    const qint64 hi = std::min<qint64>(qint64(maxs[L]) - sizeL, qint64(sizeR) - mins[R]);
    qint64 applied = d;
    if (applied < lo) applied = lo;
    if (applied > hi) applied = hi;
    // No movement satisfies both segments, for instance after sizes were forced below their
    // minimums, so the whole delta goes back.
    if (hi < lo) applied = 0;
    mSizes[L] = sizeL + static_cast<int>(applied);
    mSizes[R] = sizeR - static_cast<int>(applied);
    if (d - applied != 0) s->AbsorbUnusedDelta(static_cast<int>(d - applied));
    it.value() = 0;
  }

  QList<int> segStart;
  int pos = mPadStart;
  for (qsizetype k = 0; k < mSizes.size(); ++k) {
    segStart.append(pos);
    pos += mSizes[k];
    if (k < Splitters.size()) {
      SplitterBarBRV* s = Splitters[k];
      if (mAxis == Axis::Vertical)
        s->move(pos, s->y());
      else
        s->move(s->x(), pos);
      pos += SplitterThickness(s);
    }
  }
  for (const BRVControlInfo& info : mInfos) {
    if (info.SegmentIndex < 0 || info.SegmentIndex >= mSizes.size() || !info.Ctl) continue;
    ApplyControl(info, segStart[info.SegmentIndex], mSizes[info.SegmentIndex]);
  }
}
