#pragma once

#include "controls/split/BRVBand1D.h"
#include "controls/split/SplitterBarBRV.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

// Turns the managed splitter bars of one host (a window or an embedded container) into working
// dividers: groups them per axis into bands, routes each drag step to its bar's band and lays
// the bands out after drags, resizes and rebuilds. One manager per host, kept in a registry until
// the host's window closes.
class BRVAutoSplitManager {
 public:
  static std::shared_ptr<BRVAutoSplitManager> ForWindow(QWidget* window);
  static std::shared_ptr<BRVAutoSplitManager> ForHost(QWidget* host);
  static void ReleaseHost(QWidget* host);

  virtual ~BRVAutoSplitManager() = default;

  virtual void RegisterSplitter(SplitterBarBRV* splitter);
  virtual void SplitterDelta(SplitterBarBRV* splitter, int delta);
  virtual void WindowResizedOrResizing();
  virtual void WindowClosing();
  virtual void EnsureBuilt();
  virtual void Kickstart();

  // Qt widgets have no parent-less controls and no edge locks; these stand in for them.
  // The effective parent of a control: its parent widget, or its window when it has none.
  static QWidget* EffectiveParent(const QWidget* control);
  // A widget that hosts a split manager of its own, like an embedded container.
  static void MarkContainer(QWidget* widget);
  static bool IsContainer(const QWidget* widget);
  // The edges a control keeps its distance to when its segment changes size.
  static void SetLocks(QWidget* control, Qt::Edges edges);
  static Qt::Edges Locks(const QWidget* control);
  static bool SameLayoutContext(const QWidget* a, const QWidget* b);

  const QList<std::shared_ptr<BRVBand1D>>& BandsEW() const { return mBandsEW; }
  const QList<std::shared_ptr<BRVBand1D>>& BandsNS() const { return mBandsNS; }
  bool IsBuilt() const { return mBuilt; }
  bool IsLayoutPending() const { return mLayoutPending; }
  bool IsRebuildScheduled() const { return mRebuildScheduled; }
  // Runs one layout request as a resize would; layout passes that request more are coalesced.
  void RequestLayout(bool fromResize);
  // Called by each layout pass, after the bands; a hook for tests of the coalescing.
  std::function<void(bool fromResize)> mAfterLayoutPass;

 private:
  explicit BRVAutoSplitManager(QWidget* host);

  void ScheduleRebuild();
  void ScheduleRebuildAndLayout() { ScheduleRebuild(); }
  void RebuildNow();
  void DoLayout(bool fromResize);
  void BuildModel();
  QList<std::shared_ptr<BRVBand1D>> ClusterBands(const QList<SplitterBarBRV*>& splitters, BRVBand1D::Axis axis);
  static QList<QWidget*> CollectHostControls(QWidget* host);
  static QList<QWidget*> ControlsFor(const QWidget* reference, const QList<QWidget*>& all);
  void Cleanup();

  QPointer<QWidget> mWindow;
  QList<std::shared_ptr<BRVBand1D>> mBandsEW;
  QList<std::shared_ptr<BRVBand1D>> mBandsNS;
  QHash<SplitterBarBRV*, std::shared_ptr<BRVBand1D>> mSplitterToBand;
  bool mLayoutBusy = false;
  bool mLayoutPending = false;
  bool mLayoutPendingFromResize = false;
  bool mRebuildScheduled = false;
  QHash<SplitterBarBRV*, int> mOrphanDeltas;
  QList<SplitterBarBRV*> mOrphanOrder;  // the order deltas first arrived in
  bool mBuilt = false;
  QPointer<QWidget> mHost;
  QWidget* mHostKey = nullptr;  // the registry key, kept even after the host is gone
  std::unique_ptr<QTimer> mRebuildTimer;
};
