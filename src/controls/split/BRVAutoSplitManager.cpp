/*
 * Groups the splitter bars under a host widget into bands, by axis, parent and overlap, and has
 * each band lay out the controls around its bars. A build walks the host's widget tree and maps
 * each managed bar to its band; drags are then added to that band as pending deltas and applied by
 * a layout pass. Layout requests run at once, while rebuilds wait for a timer so that several
 * requests share one. A static registry holds one manager per host until Cleanup removes it.
 */
#include "controls/split/BRVAutoSplitManager.h"

#include "prefs/CoreBasicUI.h"

#include <QVariant>

#include <exception>

namespace {

// Both marks are stored as dynamic properties on the widget itself, so they vanish with it and
// need no table here.
const char* const kContainerProperty = "norvalkSplitContainer";
const char* const kLocksProperty = "norvalkSplitLocks";
constexpr int kMaxPasses = 16;

// The key is only an address and does not keep the host alive; the shared pointer does keep the
// manager alive until its entry is erased or replaced.
QHash<QWidget*, std::shared_ptr<BRVAutoSplitManager>>& Registry() {
  static QHash<QWidget*, std::shared_ptr<BRVAutoSplitManager>> registry;
  return registry;
}

}  // namespace

// mHostKey keeps the plain address, so Cleanup can still find the registry entry after mHost has
// become null.
BRVAutoSplitManager::BRVAutoSplitManager(QWidget* host) : mWindow(host), mHost(host), mHostKey(host) {}

std::shared_ptr<BRVAutoSplitManager> BRVAutoSplitManager::ForWindow(QWidget* window) { return ForHost(window); }

std::shared_ptr<BRVAutoSplitManager> BRVAutoSplitManager::ForHost(QWidget* host) {
  if (!host) return nullptr;
  auto& registry = Registry();
  auto it = registry.find(host);
  // A host destroyed without closing its manager leaves a stale entry that a new widget at the
  // same address must not inherit.
  if (it != registry.end() && it.value()->mHost) return it.value();
  std::shared_ptr<BRVAutoSplitManager> manager(new BRVAutoSplitManager(host));
  registry.insert(host, manager);
  return manager;
}

void BRVAutoSplitManager::ReleaseHost(QWidget* host) {
  if (!host) return;
  auto it = Registry().find(host);
  if (it == Registry().end()) return;
  // Cleanup erases the registry entry, so this reference keeps the manager alive until the call
  // has returned.
  std::shared_ptr<BRVAutoSplitManager> keep = it.value();
  keep->Cleanup();
}

QWidget* BRVAutoSplitManager::EffectiveParent(const QWidget* control) {
  if (!control) return nullptr;
  return control->parentWidget() ? control->parentWidget() : control->window();
}

void BRVAutoSplitManager::MarkContainer(QWidget* widget) { widget->setProperty(kContainerProperty, true); }
bool BRVAutoSplitManager::IsContainer(const QWidget* widget) { return widget && widget->property(kContainerProperty).toBool(); }
void BRVAutoSplitManager::SetLocks(QWidget* control, Qt::Edges edges) { control->setProperty(kLocksProperty, int(edges)); }
Qt::Edges BRVAutoSplitManager::Locks(const QWidget* control) {
  return Qt::Edges(control->property(kLocksProperty).toInt());
}

bool BRVAutoSplitManager::SameLayoutContext(const QWidget* a, const QWidget* b) {
  // Pages of a tab or stacked widget are parents of their own, so the parent decides alone.
  return a && b && a->parentWidget() == b->parentWidget();
}

void BRVAutoSplitManager::RegisterSplitter(SplitterBarBRV*) {
  // The bar is not stored; the next build finds it by walking the widget tree.
  mBuilt = false;
  ScheduleRebuildAndLayout();
}

void BRVAutoSplitManager::SplitterDelta(SplitterBarBRV* splitter, int delta) {
  if (delta == 0) return;
  auto it = mSplitterToBand.find(splitter);
  if (it != mSplitterToBand.end()) {
    it.value()->AddPendingDelta(splitter, delta);
    RequestLayout(false);
    return;
  }
  // A bar with no band yet has its deltas summed, so +5 and -2 wait as 3 until BuildModel hands
  // them on. The list beside the map keeps the order in which the bars first reported.
  if (!mOrphanDeltas.contains(splitter)) mOrphanOrder.append(splitter);
  mOrphanDeltas[splitter] = mOrphanDeltas.value(splitter, 0) + delta;
  ScheduleRebuild();
}

void BRVAutoSplitManager::WindowResizedOrResizing() { RequestLayout(true); }
void BRVAutoSplitManager::WindowClosing() { Cleanup(); }

void BRVAutoSplitManager::EnsureBuilt() {
  if (mBuilt) return;
  BuildModel();
  mBuilt = true;
}

void BRVAutoSplitManager::Kickstart() { ScheduleRebuildAndLayout(); }

void BRVAutoSplitManager::ScheduleRebuild() {
  // Requests made before the timer fires fall together into one rebuild. The manager owns the
  // timer, so the callback cannot run on a destroyed manager.
  if (mRebuildScheduled) return;
  mRebuildScheduled = true;
  if (!mRebuildTimer) {
    mRebuildTimer = std::make_unique<QTimer>();
    mRebuildTimer->setSingleShot(true);
    mRebuildTimer->setInterval(0);
    QObject::connect(mRebuildTimer.get(), &QTimer::timeout, [this] {
      // An event-loop entry: nothing may escape into Qt.
      try {
        RebuildNow();
      } catch (const std::exception& e) {
        CoreBasicUI::DebugLogBRV(QStringLiteral("Split layout rebuild: ") + QString::fromUtf8(e.what()));
      }
    });
  }
  mRebuildTimer->start();
}

void BRVAutoSplitManager::RebuildNow() {
  // Cleared first, so that a request arriving during the rebuild can start the timer again.
  mRebuildScheduled = false;
  if (!mHost) return;
  if (!mBuilt) {
    BuildModel();
    mBuilt = true;
  }
  RequestLayout(true);
}

// Moving controls can cause resizes that call back in here. Such a nested call only leaves its
// flags and returns, and the outer loop makes another pass for it. The flags are cleared before
// DoLayout, not after, or a request made during the pass would be lost. The pass limit ends a
// layout that keeps triggering itself; what is still pending then waits for the next request.
void BRVAutoSplitManager::RequestLayout(bool fromResize) {
  EnsureBuilt();
  mLayoutPending = true;
  if (fromResize) mLayoutPendingFromResize = true;
  if (mLayoutBusy) return;
  for (int passes = 0; mLayoutPending && passes < kMaxPasses; ++passes) {
    mLayoutPending = false;
    const bool resize = mLayoutPendingFromResize;
    mLayoutPendingFromResize = false;
    DoLayout(resize);
  }
}

void BRVAutoSplitManager::DoLayout(bool fromResize) {
  if (mLayoutBusy) return;
  mLayoutBusy = true;
  // The destructor lowers the flag even when a band throws; left up, it would turn every later
  // request into a mere note.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{mLayoutBusy};
  for (const auto& band : mBandsEW) band->Layout(fromResize);
  for (const auto& band : mBandsNS) band->Layout(fromResize);
  // Still inside the busy section, so a layout requested by this callback becomes a further pass
  // instead of a nested one.
  if (mAfterLayoutPass) mAfterLayoutPass(fromResize);
}

QList<QWidget*> BRVAutoSplitManager::CollectHostControls(QWidget* host) {
  QList<QWidget*> list;
  if (!host) return list;
  // Depth first in child order, without recursion; an embedded container is listed but what it
  // holds belongs to its own manager.
  QList<QWidget*> stack;
  const auto top = host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  // Pushed in reverse because takeLast pops from the end: for children A and B the result is A,
  // what A holds, then B.
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.append(*it);
  while (!stack.isEmpty()) {
    QWidget* w = stack.takeLast();
    // Separate windows such as dialogs are skipped together with their contents, though they are
    // children of the host.
    if (w->isWindow()) continue;
    list.append(w);
    if (IsContainer(w)) continue;
    const auto children = w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.append(*it);
  }
  return list;
}

QList<QWidget*> BRVAutoSplitManager::ControlsFor(const QWidget* reference, const QList<QWidget*>& all) {
  QList<QWidget*> out;
  if (!reference) return out;
  for (QWidget* w : all)
    if (SameLayoutContext(w, reference)) out.append(w);
  return out;
}

// The first loop puts a bar into the first band it fits. If A and B do not overlap but C overlaps
// both, C joins A's band and B stays apart, so the second loop merges bands that have come to
// overlap.
QList<std::shared_ptr<BRVBand1D>> BRVAutoSplitManager::ClusterBands(const QList<SplitterBarBRV*>& splitters,
                                                                    BRVBand1D::Axis axis) {
  QList<std::shared_ptr<BRVBand1D>> bands;
  for (SplitterBarBRV* s : splitters) {
    bool placed = false;
    for (const auto& band : bands) {
      if (!band->Splitters.isEmpty() && SameLayoutContext(band->Splitters.first(), s) && band->OverlapsSplitter(s)) {
        band->AddSplitter(s);
        placed = true;
        break;
      }
    }
    if (!placed) {
      auto band = std::make_shared<BRVBand1D>(mWindow.data(), axis);
      band->AddSplitter(s);
      bands.append(band);
    }
  }
  bool merged = true;
  // The scan starts over after each merge, since the grown band may now overlap one it was already
  // compared with. Each merge removes a band, so the loop ends. The removal comes after the last
  // use of b, which refers into the list.
  while (merged) {
    merged = false;
    for (qsizetype j = 0; j < bands.size() && !merged; ++j) {
      for (qsizetype k = j + 1; k < bands.size() && !merged; ++k) {
        const auto& a = bands[j];
        const auto& b = bands[k];
        if (a->Splitters.isEmpty() || b->Splitters.isEmpty()) continue;
        if (!SameLayoutContext(a->Splitters.first(), b->Splitters.first()) || !a->OverlapsBand(*b)) continue;
        a->AbsorbBand(*b);
        bands.removeAt(k);
        merged = true;
      }
    }
  }
  return bands;
}

void BRVAutoSplitManager::BuildModel() {
  mBandsEW.clear();
  mBandsNS.clear();
  mSplitterToBand.clear();
  const QList<QWidget*> controls = CollectHostControls(mHost.data());
  QList<SplitterBarBRV*> vertical;
  QList<SplitterBarBRV*> horizontal;
  for (QWidget* w : controls) {
    auto* bar = qobject_cast<SplitterBarBRV*>(w);
    if (!bar || !bar->AutoManaged) continue;
    (bar->Axis() == SplitterBarBRV::SplitterAxis::Vertical ? vertical : horizontal).append(bar);
  }
  mBandsEW = ClusterBands(vertical, SplitterBarBRV::SplitterAxis::Vertical);
  mBandsNS = ClusterBands(horizontal, SplitterBarBRV::SplitterAxis::Horizontal);
  for (const auto* list : {&mBandsEW, &mBandsNS}) {
    for (const auto& band : *list) {
      // All bars of a band share one parent, so the first one is enough to pick the sibling
      // controls the band works on.
      band->Build(band->Splitters.isEmpty() ? controls : ControlsFor(band->Splitters.first(), controls));
      for (SplitterBarBRV* s : band->Splitters) mSplitterToBand.insert(s, band);
    }
  }
  // Waiting deltas go to their bands once these are built. Those of a bar that still has no band
  // are dropped with the rest, so they cannot turn up in a later build.
  if (!mOrphanDeltas.isEmpty()) {
    for (SplitterBarBRV* s : mOrphanOrder) {
      auto it = mSplitterToBand.find(s);
      if (it != mSplitterToBand.end()) it.value()->AddPendingDelta(s, mOrphanDeltas.value(s));
    }
    mOrphanDeltas.clear();
    mOrphanOrder.clear();
  }
}

void BRVAutoSplitManager::Cleanup() {
  if (mRebuildScheduled && mRebuildTimer) mRebuildTimer->stop();
  mRebuildScheduled = false;
  std::shared_ptr<BRVAutoSplitManager> keep;  // this entry may hold the last reference
  auto& registry = Registry();
  auto it = registry.find(mHostKey);
  // The address may since have passed to a new widget with its own manager, so the entry is erased
  // only if it still holds this one.
  if (mHostKey && it != registry.end() && it.value().get() == this) {
    keep = it.value();
    registry.erase(it);
  }
  mHost = nullptr;
  mWindow = nullptr;
  mOrphanDeltas.clear();
  mOrphanOrder.clear();
  mSplitterToBand.clear();
  mBandsEW.clear();
  mBandsNS.clear();
}
