#pragma once

class QWidget;

// How one control sits in its segment of a split band, as designed.
class BRVControlInfo {
 public:
  QWidget* Ctl = nullptr;
  int SegmentIndex = 0;
  int MarginStart = 0;  // from the segment's start to the control's start
  int MarginEnd = 0;    // from the control's end to the segment's end
  int OrigSize = 0;     // the control's size along the axis when the band was built
  bool LockStart = false;
  bool LockEnd = false;
};
