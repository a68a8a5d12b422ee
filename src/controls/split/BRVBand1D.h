#pragma once

#include "controls/split/BRVControlInfo.h"
#include "controls/split/SplitterBarBRV.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>
#include <vector>

// One row of splitter bars along one axis under one parent: n bars cut the parent's extent into
// n + 1 segments, each with a size and limits, and every control beside the bars belongs to one
// segment. Build reads the designed geometry; Layout applies drags and host sizes to it.
class BRVBand1D {
 public:
  using Axis = SplitterBarBRV::SplitterAxis;
  static constexpr int kNoMaximum = 2147483647;

  BRVBand1D(QWidget* window, Axis axis);
  virtual ~BRVBand1D() = default;

  virtual void AddSplitter(SplitterBarBRV* splitter);
  virtual bool OverlapsSplitter(SplitterBarBRV* splitter) const;
  virtual bool OverlapsBand(const BRVBand1D& other) const;
  virtual void AbsorbBand(const BRVBand1D& other);
  virtual void Build(const QList<QWidget*>& controls);
  virtual void AddPendingDelta(SplitterBarBRV* splitter, int delta);
  virtual void Layout(bool fromResize);

  int SplitterPos(const QWidget* splitter) const;
  int SplitterThickness(const QWidget* splitter) const;
  int SumSplitterThickness() const;
  int HostWidth() const;
  int HostHeight() const;

  // Brings sizes within their limits and, where the limits allow, to a sum of available; the
  // surplus or deficit is settled from the last segment backwards.
  static void FitSizesIntoAvailable(QList<int>& sizes, const QList<int>& mins, const QList<int>& maxs, int available);
  // The segments a movement of bar index really resizes: fixed segments pass it on.
  void LinkedGroupForSplitter(int index, const QList<int>& mins, const QList<int>& maxs, int& first, int& last) const;
  static int Overlap1D(int aStart, int aEnd, int bStart, int bEnd);
  static int SegmentIndexForPos(double pos, const QList<int>& starts, const QList<int>& ends);

  QList<SplitterBarBRV*> Splitters;
  const Axis mAxis;
  QPointer<QWidget> mWindow;
  int mOrthoStart = 0;
  int mOrthoEnd = 0;
  int mPadStart = 0;
  int mPadEnd = 0;
  QList<int> mSizes;
  QList<BRVControlInfo> mInfos;
  QHash<SplitterBarBRV*, int> mPending;
  const QList<int>& MinSegments() const { return mMinSeg; }
  const QList<int>& MaxSegments() const { return mMaxSeg; }

 private:
  void SortSplitters();
  void ComputePadsAndSizes();
  void BuildControlInfos(const QList<QWidget*>& controls);
  bool ControlInBandOrtho(const QWidget* control) const;
  bool SameBandParent(const QWidget* control) const;
  QWidget* BandParent() const;
  void ApplyControl(const BRVControlInfo& info, int segStart, int segSize) const;
  void OrthoExtent(const QWidget* w, int& start, int& end) const;

  int mHardMin = 90;
  QList<int> mMinSeg;
  QList<int> mMaxSeg;
  QPointer<QWidget> mBandParent;
  bool mHasBandParent = false;
};
