#pragma once

#include <QFont>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "graphics/NativeImage.h"
#include "graphics/Picture.h"

class QMenu;
class QAction;

// One segment of a segmented button, as the control's owner sees it.
class Segment {
 public:
  virtual ~Segment() = default;
  QString Caption;
  bool Enabled = true;
  int Width = 0;  // points; 0 fits the contents
  PicturePtr Icon;
  QString Tooltip;
};

// A segment that says what a press means through its tag, not its place or caption.
class SegmentBRV : public Segment {
 public:
  QString Tag;
};
using SegmentPtr = std::shared_ptr<Segment>;

// The program's segmented control: an action bar of momentary segments under a list or tree.
// Four reserved tags stand for the standard Add, Remove, Actions and Edit segments.
class SegmentedButtonBRV : public QWidget {
  Q_OBJECT

 public:
  static const QString kAddTag;     // U+FF0B
  static const QString kRemoveTag;  // U+FF0D
  static const QString kGearTag;    // U+2699 U+FE0E
  static const QString kEditTag;    // U+270E

  // What the drawn control holds of each segment: its image, label, scaling and width.
  struct NativeSegment {
    NativeImagePtr Image;
    QString Label;
    int ImageScaling = 2;  // 0 shrinks images to fit, 2 leaves them as they are
    double Width = 0;
  };

  explicit SegmentedButtonBRV(QWidget* parent = nullptr);

  virtual std::shared_ptr<SegmentBRV> AddButton(const QString& caption, bool enabled, int width,
                                                const PicturePtr& icon, const QString& tooltip,
                                                const QVariant& tag, bool keepColours = false);
  virtual std::shared_ptr<SegmentBRV> AddSpecialButton(const QString& kind, const QString& tooltip = QString());
  void AddSegment(const SegmentPtr& segment);
  void AddSegmentAt(int index, const SegmentPtr& segment);
  void RemoveAllSegments();

  int SegmentCount() const { return static_cast<int>(mSegments.size()); }
  SegmentPtr SegmentAt(int index) const;

  virtual void SetEnabledByTag(const QVariant& tag, bool enabled);
  virtual void SetEnabledByTitle(const QString& title, bool enabled);
  virtual void SetEnabledByTooltip(const QString& tooltip, bool enabled);
  virtual bool IsEnabledByTag(const QVariant& tag) const;

  virtual void Press(const QString& title);
  virtual void PressAdd();
  virtual void PressRemove();
  virtual void PressGear();
  virtual void PressEdit();
  virtual void PressButtonWithTag(const QString& tag);

  bool PlusEnabled() const { return IsEnabledByTag(kAddTag); }
  void SetPlusEnabled(bool enabled) { SetEnabledByTag(kAddTag, enabled); }
  bool RemoveEnabled() const { return IsEnabledByTag(kRemoveTag); }
  void SetRemoveEnabled(bool enabled) { SetEnabledByTag(kRemoveTag, enabled); }
  bool GearEnabled() const { return IsEnabledByTag(kGearTag); }
  void SetGearEnabled(bool enabled) { SetEnabledByTag(kGearTag, enabled); }
  bool EditEnabled() const { return IsEnabledByTag(kEditTag); }
  void SetEditEnabled(bool enabled) { SetEnabledByTag(kEditTag, enabled); }

  // Images, footer style and menus.
  virtual void ApplyTemplateGlyph(int index);
  virtual void SetNativeGlyph(int index, const NativeImagePtr& image, bool clearLabel);
  static bool IsMonochromeGlyph(const PicturePtr& picture);
  virtual void ApplyFooterStyle();
  virtual QAction* PopupMenuByTag(QMenu* menu, const QString& tag);
  // Where PopupMenuByTag opens the menu, in global coordinates; none when it would show nothing.
  std::optional<QPoint> PopupPositionByTag(QMenu* menu, const QString& tag) const;

  // How presses select segments: 0 exactly one segment stays selected (a switch), 2 momentary
  // segments that select nothing (an action bar, the default).
  static constexpr int kSelectOne = 0;
  static constexpr int kMomentary = 2;
  int SelectionStyle() const { return mSelectionStyle; }
  void SetSelectionStyle(int style);
  // The selected segment of a select-one control; -1 when none is.
  int SelectedSegment() const { return mSelectedIndex; }
  // Selects one segment (deselecting the others) without raising a press; ignored unless the
  // control selects one.
  void SetSelectedSegment(int index);

  // Presses a segment as a click on it does: nothing when it or the control is disabled.
  void ClickSegment(int index);
  // The segment the keyboard is on while the control has the focus; -1 when there is none.
  int FocusedSegment() const;
  // From the focus coming in until its segment is told: the framework's own focus event for
  // the bar falls in this time, and a reader should hear the segment alone.
  bool FocusArriving() const { return mFocusTellQueued || mPassingOn; }
  // Whether any segment is on: a bar without one is no stop for Tab.
  bool HasSegmentToPress() const;
  // Where a segment is drawn, in the control's coordinates; empty for no segment.
  QRect SegmentRect(int index) const;
  int SegmentIndexAtGlobal(const QPoint& position) const { return SegmentIndexAt(mapFromGlobal(position)); }

  int NativeSegmentCount() const { return static_cast<int>(mNative.size()); }
  const NativeSegment& NativeSegmentAt(int index) const { return mNative.at(static_cast<size_t>(index)); }
  int SegmentStyle() const { return mSegmentStyle; }
  int ControlSize() const { return mControlSize; }
  bool IsOpened() const { return mOpened; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void AddPressed();
  void EditPressed();
  void GearPressed();
  void Opening();
  void OtherPressed(int index, std::shared_ptr<SegmentBRV> segment);
  void RemovePressed();

 protected:
  virtual void Event_Pressed(int index);
  virtual void Event_Opening();

  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void SizeToFit();
  double FittedWidth(const Segment& segment, const NativeSegment& native) const;
  int SegmentIndexAt(const QPoint& position) const;
  bool RouteReserved(const QString& tag);
  void MoveKeyFocus(int step);
  // Puts the keyboard on an enabled segment when it is on none.
  void SettleKeyFocus();
  void TellFocus();

  std::vector<SegmentPtr> mSegments;
  std::vector<NativeSegment> mNative;
  int mSegmentStyle = 0;
  int mControlSize = 0;
  int mPressedIndex = -1;
  int mSelectionStyle = kMomentary;
  int mSelectedIndex = -1;
  int mKeyIndex = -1;
  // While the focus comes in (the segment it lands on is told once, after the framework's event)
  // or the enabling moves the keys' segment, nothing is told.
  bool mFocusComingIn = false;
  bool mFocusTellQueued = false;
  // The focus came in with no segment to put the keys on, so nothing was told yet.
  bool mFocusUntold = false;
  // Set from a Tab into a bar with nothing to press until the focus has gone on.
  bool mPassingOn = false;
  bool mOpened = false;
};
