/*
 * Draws a row of buttons as one widget and turns clicks, keys and screen reader presses into
 * signals chosen by the segment's tag. Two lists run in parallel: mSegments holds what the owner
 * set, mNative the label, image and width drawn for it, and both must keep the same length and
 * order. SizeToFit computes the widths that painting, hit testing and menu placement read. The
 * owner fills the bar in its Opening handler, as the first show empties it. While the bar has the
 * focus, mKeyIndex names the segment the keys act on.
 */
#include "controls/SegmentedButtonBRV.h"

#include <QAccessible>
#include <QTimer>
#include <QAction>
#include <QFontDatabase>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

#include "controls/SegmentedButtonAccessible.h"
#include "windows/AccessibleNotify.h"
#include "core/RuntimeException.h"
#include "core/UnsupportedFormatException.h"
#include "graphics/PictureBRV.h"

const QString SegmentedButtonBRV::kAddTag = QString(QChar(0xFF0B));
const QString SegmentedButtonBRV::kRemoveTag = QString(QChar(0xFF0D));
// U+FE0E asks for the plain text form of the gear instead of an emoji. It is part of the tag, so
// the bare gear character does not match.
const QString SegmentedButtonBRV::kGearTag = QString(QChar(0x2699)) + QChar(0xFE0E);
const QString SegmentedButtonBRV::kEditTag = QString(QChar(0x270E));

namespace {

constexpr int kStandardWidth = 32;
constexpr int kFooterHeight = 24;

bool SameText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// Tags are compared as text, so a segment tagged with the number 5 is found by "5" as well.
QString TextForm(const QVariant& value) { return value.isValid() && !value.isNull() ? value.toString() : QString(); }

// Null for a null pointer and for a segment of another type; callers skip both alike.
std::shared_ptr<SegmentBRV> AsTagged(const SegmentPtr& segment) {
  return std::dynamic_pointer_cast<SegmentBRV>(segment);
}

}  // namespace

SegmentedButtonBRV::SegmentedButtonBRV(QWidget* parent) : QWidget(parent) {
  SegmentedButtonAccessible::InstallFactory();
  setFixedHeight(kFooterHeight);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Tab reaches the segments; a click leaves the focus where it was, on the list the bar serves.
  // A bar with no segment to press passes a Tab on (focusInEvent); its place on the window's Tab
  // chain stays, as the framework links only controls that take the focus.
  setFocusPolicy(Qt::TabFocus);
}

SegmentPtr SegmentedButtonBRV::SegmentAt(int index) const {
  // Callers may pass -1 for no segment, as keyPressEvent does through ClickSegment, and get null.
  if (index < 0 || index >= SegmentCount()) return nullptr;
  return mSegments[static_cast<size_t>(index)];
}

void SegmentedButtonBRV::AddSegment(const SegmentPtr& segment) { AddSegmentAt(SegmentCount(), segment); }

void SegmentedButtonBRV::AddSegmentAt(int index, const SegmentPtr& segment) {
  if (!segment) return;
  // An index past the end appends and a negative one inserts at the front: with 3 segments, 9
  // becomes 3 and -1 becomes 0.
  index = std::clamp(index, 0, SegmentCount());
  NativeSegment native;
  // Caption and icon are taken over now, so changing them on the segment later does not change
  // what is drawn; Enabled is read from the segment at each paint and press.
  native.Label = segment->Caption;
  if (segment->Icon) {
    const QImage bitmap = segment->Icon->ToImage();
    const QSizeF points(segment->Icon->Width(), segment->Icon->Height());
    native.Image = std::make_shared<NativeImage>(bitmap, points, segment->Tooltip, false);
  }
  // Both inserts come before SizeToFit, which reads the two lists with one index.
  mSegments.insert(mSegments.begin() + index, segment);
  mNative.insert(mNative.begin() + index, native);
  SizeToFit();
  // Segments added or switched on under the keyboard: Space presses one at once.
  if (hasFocus()) SettleKeyFocus();
}

void SegmentedButtonBRV::RemoveAllSegments() {
  mSegments.clear();
  mNative.clear();
  // A kept choice would point into the next set of segments. mKeyIndex may stay, as FocusedSegment
  // and SettleKeyFocus check it against the current count.
  mSelectedIndex = -1;
  SizeToFit();
}

bool SegmentedButtonBRV::HasSegmentToPress() const {
  return std::any_of(mSegments.begin(), mSegments.end(), [](const SegmentPtr& segment) { return segment->Enabled; });
}

std::shared_ptr<SegmentBRV> SegmentedButtonBRV::AddButton(const QString& caption, bool enabled, int width,
                                                          const PicturePtr& icon, const QString& tooltip,
                                                          const QVariant& tag, bool keepColours) {
  auto segment = std::make_shared<SegmentBRV>();
  segment->Caption = caption;
  segment->Enabled = enabled;
  segment->Width = width;
  segment->Icon = icon;
  if (!tooltip.isEmpty()) segment->Tooltip = tooltip;
  segment->Tag = TextForm(tag);
  AddSegment(segment);
  // Works on the entry AddSegment has just appended, so it has to follow that call. With
  // keepColours the picture is drawn as supplied.
  if (!keepColours && icon && IsMonochromeGlyph(icon)) ApplyTemplateGlyph(SegmentCount() - 1);
  return segment;
}

// Looks the kind up among the reserved tags and adds a segment with that tag, so that its press
// goes through RouteReserved. Edit and Remove start disabled until the owner enables them. An
// unknown kind throws before anything is added.
std::shared_ptr<SegmentBRV> SegmentedButtonBRV::AddSpecialButton(const QString& kind, const QString& tooltip) {
  struct Special {
    const QString& tag;
    const char* glyph;
    const char* tooltip;
    bool enabled;
  };
  const Special specials[] = {
      {kAddTag, "plus", "Add", true},
      {kGearTag, "gearshape", "Actions", true},
      {kEditTag, "pencil", "Edit", false},
      {kRemoveTag, "minus", "Remove", false},
  };
  for (const Special& special : specials) {
    if (!SameText(kind, special.tag)) continue;
    const QString shownTooltip = tooltip.isEmpty() ? QString::fromLatin1(special.tooltip) : tooltip;
    const PicturePtr glyph = PictureBRV::SharedGlyph(QString::fromLatin1(special.glyph), 18);
    if (glyph) return AddButton(QString(), special.enabled, kStandardWidth, glyph, shownTooltip, kind, false);
    // Without a glyph the tag's own character becomes the caption.
    return AddButton(kind, special.enabled, kStandardWidth, nullptr, shownTooltip, kind, false);
  }
  throw UnsupportedFormatException();
}

// Sets every tagged segment that matches, whereas IsEnabledByTag answers for the first one.
void SegmentedButtonBRV::SetEnabledByTag(const QVariant& tag, bool enabled) {
  const QString text = TextForm(tag);
  bool changed = false;
  for (const SegmentPtr& segment : mSegments) {
    if (auto tagged = AsTagged(segment); tagged && SameText(tagged->Tag, text)) {
      changed = changed || tagged->Enabled != enabled;
      tagged->Enabled = enabled;
    }
  }
  // Windows set their buttons on every update of their state. Widths follow captions, icons and
  // the font, each fitted when it changes, never the enabled state: a pass that changed nothing
  // would fit them as they are, and lay out and paint the window again for nothing.
  if (changed) SizeToFit();
  if (changed && hasFocus()) {
    // Work switches segments off and on while it runs; the keys' segment moving with that is
    // no news a reader should hear each time (an arrow tells where the keys are).
    mFocusComingIn = true;
    SettleKeyFocus();
    mFocusComingIn = false;
    // The focus came in while nothing could be pressed (the window back in front before it
    // switched its segments on): the segment the keys are on now is what a reader first hears.
    if (mFocusUntold && FocusedSegment() >= 0) {
      mFocusUntold = false;
      TellFocus();
    }
  }
}

// Matches the segment's Caption, not the drawn label, so it still finds a segment whose label
// SetNativeGlyph has cleared.
void SegmentedButtonBRV::SetEnabledByTitle(const QString& title, bool enabled) {
  for (const SegmentPtr& segment : mSegments)
    if (AsTagged(segment) && SameText(segment->Caption, title)) segment->Enabled = enabled;
  update();
}

void SegmentedButtonBRV::SetEnabledByTooltip(const QString& tooltip, bool enabled) {
  for (const SegmentPtr& segment : mSegments)
    if (AsTagged(segment) && SameText(segment->Tooltip, tooltip)) segment->Enabled = enabled;
  update();
}

bool SegmentedButtonBRV::IsEnabledByTag(const QVariant& tag) const {
  const QString text = TextForm(tag);
  for (const SegmentPtr& segment : mSegments)
    if (auto tagged = AsTagged(segment); tagged && SameText(tagged->Tag, text)) return tagged->Enabled;
  // An unknown tag counts as disabled, and PopupPositionByTag then gives no position for it.
  return false;
}

// Emits the signal of a reserved tag and returns true; false means nothing was sent and the caller
// handles the press.
bool SegmentedButtonBRV::RouteReserved(const QString& tag) {
  if (SameText(tag, kAddTag)) {
    Q_EMIT AddPressed();
  } else if (SameText(tag, kRemoveTag)) {
    Q_EMIT RemovePressed();
  } else if (SameText(tag, kGearTag)) {
    Q_EMIT GearPressed();
  } else if (SameText(tag, kEditTag)) {
    Q_EMIT EditPressed();
  } else {
    return false;
  }
  return true;
}

// Does not look at Enabled; ClickSegment and PressButtonWithTag check it before they call.
void SegmentedButtonBRV::Event_Pressed(int index) {
  // Only tagged segments carry a meaning; nothing in the program adds any other kind.
  auto tagged = AsTagged(SegmentAt(index));
  if (!tagged) return;
  if (!RouteReserved(tagged->Tag)) Q_EMIT OtherPressed(index, tagged);
}

// Takes a reserved tag or a caption. A reserved tag is signalled even if the bar holds no such
// segment; a caption goes to the first tagged segment that bears it, and throws when there is
// none. Enabled is not consulted.
void SegmentedButtonBRV::Press(const QString& title) {
  if (RouteReserved(title)) return;
  for (int index = 0; index < SegmentCount(); ++index) {
    auto tagged = AsTagged(SegmentAt(index));
    if (tagged && SameText(tagged->Caption, title)) {
      Q_EMIT OtherPressed(index, tagged);
      return;
    }
  }
  throw UnsupportedFormatException();
}

void SegmentedButtonBRV::PressAdd() { Q_EMIT AddPressed(); }
void SegmentedButtonBRV::PressRemove() { Q_EMIT RemovePressed(); }
void SegmentedButtonBRV::PressGear() { Q_EMIT GearPressed(); }
void SegmentedButtonBRV::PressEdit() { Q_EMIT EditPressed(); }

// The first segment with the tag decides: if it is disabled the call does nothing, and if no
// segment has the tag it throws.
void SegmentedButtonBRV::PressButtonWithTag(const QString& tag) {
  for (int index = 0; index < SegmentCount(); ++index) {
    auto tagged = AsTagged(SegmentAt(index));
    if (!tagged || !SameText(tagged->Tag, tag)) continue;
    if (tagged->Enabled) Event_Pressed(index);
    return;
  }
  throw RuntimeException(QStringLiteral("Missing Segment with Tag: ") + tag, 0);
}

void SegmentedButtonBRV::ApplyTemplateGlyph(int index) {
  if (index < 0 || index >= SegmentCount() || index >= NativeSegmentCount()) return;
  const NativeImagePtr image = mNative[static_cast<size_t>(index)].Image;
  if (image && !image->IsTemplate()) SetNativeGlyph(index, image, false);
}

// Changes only what is drawn: the segment keeps its Icon and Caption, and the width stays as last
// fitted.
void SegmentedButtonBRV::SetNativeGlyph(int index, const NativeImagePtr& image, bool clearLabel) {
  if (!image || index < 0 || index >= SegmentCount() || index >= NativeSegmentCount()) return;
  NativeImagePtr shown = image;
  if (!image->IsTemplate()) {
    // A template copy over the same bitmap; the caller's image is left as it is.
    shown = std::make_shared<NativeImage>(image->Bitmap(), image->Size(),
                                          mSegments[static_cast<size_t>(index)]->Tooltip, true);
  }
  NativeSegment& native = mNative[static_cast<size_t>(index)];
  native.Image = shown;
  if (clearLabel) native.Label.clear();
  update();
}

// True for a picture in nearly one shade of grey on a clear ground, the kind AddButton turns into
// a template. An exception counts as no, so such a picture keeps its colours.
bool SegmentedButtonBRV::IsMonochromeGlyph(const PicturePtr& picture) {
  if (!picture) return false;
  try {
    if (picture->Width() > 64 || picture->Height() > 64) return false;
    const PicturePtr bitmap = picture->RepresentationCount() > 0 ? picture->Representation(0) : picture;
    if (!bitmap || bitmap->Width() > 128 || bitmap->Height() > 128) return false;
    // This format is not premultiplied, so a half-transparent edge pixel reads with its own colour
    // and not as a darker shade.
    const QImage pixels = bitmap->ToImage().convertToFormat(QImage::Format_ARGB32);
    if (pixels.isNull()) return false;
    int highestRed = 0;
    int lowestRed = 255;
    bool sawVisible = false;
    bool sawClear = false;
    for (int y = 0; y < pixels.height(); ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
      for (int x = 0; x < pixels.width(); ++x) {
        const QRgb pixel = row[x];
        // Alpha 0 to 5 counts as clear and 56 to 255 as visible; the faint pixels between, 6 to
        // 55, are ignored.
        const int transparency = 255 - qAlpha(pixel);
        if (transparency >= 250) {
          sawClear = true;
        } else if (transparency < 200) {
          const int red = qRed(pixel), green = qGreen(pixel), blue = qBlue(pixel);
          // Grey means channels at most 4 apart: 40, 42, 44 passes and 40, 42, 45 does not. Red
          // can then stand for the brightness, whose spread over the whole picture may reach 24.
          if (std::max({red, green, blue}) - std::min({red, green, blue}) > 4) return false;
          highestRed = std::max(highestRed, red);
          lowestRed = std::min(lowestRed, red);
          if (highestRed - lowestRed > 24) return false;
          sawVisible = true;
        }
      }
    }
    // A fully opaque picture fails for want of a clear pixel, and a blank one for want of a
    // visible pixel.
    return sawVisible && sawClear;
  } catch (...) {
    return false;
  }
}

// Belongs after the bar has opened and its segments are added: the scaling is set on the entries
// present now, and Event_Opening resets font and style.
void SegmentedButtonBRV::ApplyFooterStyle() {
  if (height() != kFooterHeight) setFixedHeight(kFooterHeight);
  mControlSize = 0;
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  mSegmentStyle = 1;
  for (NativeSegment& native : mNative) native.ImageScaling = 0;
  if (height() != kFooterHeight) setFixedHeight(kFooterHeight);
  SizeToFit();
}

std::optional<QPoint> SegmentedButtonBRV::PopupPositionByTag(QMenu* menu, const QString& tag) const {
  if (!menu || tag.trimmed().isEmpty() || !isVisible() || !isEnabled() || menu->actions().isEmpty() ||
      !IsEnabledByTag(tag) || !window())
    return std::nullopt;
  // The menu opens 6 points below the bottom edge, under the tagged segment's left edge,
  // measured with the widths the drawn control really uses.
  const QPoint origin = mapToGlobal(QPoint(0, height() + 6));
  double offset = 0;
  for (int index = 0; index < SegmentCount(); ++index) {
    const auto tagged = AsTagged(SegmentAt(index));
    // With widths 32, 32 and 40 and the tag on the third segment, the offset is 64.
    if (tagged && SameText(tagged->Tag, tag)) return origin + QPoint(static_cast<int>(std::lround(offset)), 0);
    double width = mSegments[static_cast<size_t>(index)]->Width;
    if (index < NativeSegmentCount() && mNative[static_cast<size_t>(index)].Width > 0)
      width = mNative[static_cast<size_t>(index)].Width;
    offset += std::max(0.0, width);
  }
  return std::nullopt;
}

QAction* SegmentedButtonBRV::PopupMenuByTag(QMenu* menu, const QString& tag) {
  const std::optional<QPoint> position = PopupPositionByTag(menu, tag);
  if (!position) return nullptr;
  // Blocks until the menu closes and returns the chosen action, or null when it is dismissed.
  return menu->exec(*position);
}

void SegmentedButtonBRV::Event_Opening() {
  // Segments exist only as the owner adds them in its Opening handler.
  RemoveAllSegments();
  mSegmentStyle = 0;
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(14);
  setFont(font);
  SizeToFit();
  // Set before the signal, so a handler that causes another show does not start a second opening
  // and lose the segments it has added.
  mOpened = true;
  Q_EMIT Opening();
}

void SegmentedButtonBRV::showEvent(QShowEvent* event) {
  if (!mOpened) Event_Opening();
  QWidget::showEvent(event);
}

double SegmentedButtonBRV::FittedWidth(const Segment& segment, const NativeSegment& native) const {
  if (segment.Width > 0) return segment.Width;
  // 12 for padding, then image, a gap of 4 and label: an image 16 wide and a label of 30 give 12 +
  // 16 + 4 + 30 = 62. An image 8 wide alone gives 20 and is raised to 24.
  double width = 12;
  if (native.Image) width += native.Image->Size().width() + (native.Label.isEmpty() ? 0 : 4);
  if (!native.Label.isEmpty()) width += fontMetrics().horizontalAdvance(native.Label);
  return std::max(width, 24.0);
}

void SegmentedButtonBRV::SizeToFit() {
  for (size_t index = 0; index < mSegments.size(); ++index)
    mNative[index].Width = FittedWidth(*mSegments[index], mNative[index]);
  // A layout learns of the new hint through updateGeometry; the resize serves a bar that sits in
  // none.
  updateGeometry();
  resize(sizeHint().width(), height());
  update();
}

QSize SegmentedButtonBRV::sizeHint() const {
  double width = 0;
  for (const NativeSegment& native : mNative) width += native.Width;
  // Rounded up, so that the last segment is not cut: 72.5 becomes 73. An empty bar keeps a width
  // of 1.
  return {std::max(1, static_cast<int>(std::ceil(width))), kFooterHeight};
}

QSize SegmentedButtonBRV::minimumSizeHint() const { return sizeHint(); }

int SegmentedButtonBRV::SegmentIndexAt(const QPoint& position) const {
  double left = 0;
  for (int index = 0; index < NativeSegmentCount(); ++index) {
    const double right = left + mNative[static_cast<size_t>(index)].Width;
    // The right edge belongs to the next segment: with two widths of 32, x = 31 gives 0, 32 gives
    // 1 and 64 gives -1.
    if (position.x() >= left && position.x() < right) return index;
    left = right;
  }
  return -1;
}

void SegmentedButtonBRV::mousePressEvent(QMouseEvent* event) {
  mPressedIndex = event->button() == Qt::LeftButton ? SegmentIndexAt(event->position().toPoint()) : -1;
  update();
}

void SegmentedButtonBRV::mouseReleaseEvent(QMouseEvent* event) {
  const int pressed = mPressedIndex;
  // Cleared before the click, as its handler may run a menu or a dialog, during which the segment
  // would otherwise be drawn as pressed.
  mPressedIndex = -1;
  update();
  // Momentary segments: a press counts when the button goes up over the segment it went down on.
  if (pressed < 0 || pressed != SegmentIndexAt(event->position().toPoint())) return;
  ClickSegment(pressed);
}

void SegmentedButtonBRV::ClickSegment(int index) {
  const SegmentPtr segment = SegmentAt(index);
  if (!segment || !segment->Enabled || !isEnabled()) return;
  // The choice is made first, so that a handler of the press already reads the new
  // SelectedSegment.
  if (mSelectionStyle == kSelectOne) SetSelectedSegment(index);
  Event_Pressed(index);
}

int SegmentedButtonBRV::FocusedSegment() const {
  // mKeyIndex outlives the focus, so a bar entered again resumes at the same segment if that is
  // still enabled; without the focus the answer is -1 all the same.
  if (!hasFocus() || mKeyIndex < 0 || mKeyIndex >= SegmentCount()) return -1;
  return mKeyIndex;
}

QRect SegmentedButtonBRV::SegmentRect(int index) const {
  if (index < 0 || index >= NativeSegmentCount()) return {};
  double left = 0;
  // Summed before rounding, so that errors do not add up: with widths of 10.4 the third segment
  // starts at 20.8, rounded to 21, not at 10 + 10.
  for (int before = 0; before < index; ++before) left += mNative[static_cast<size_t>(before)].Width;
  const double width = mNative[static_cast<size_t>(index)].Width;
  return QRect(static_cast<int>(std::lround(left)), 0, static_cast<int>(std::lround(width)), height());
}

void SegmentedButtonBRV::MoveKeyFocus(int step) {
  const int count = SegmentCount();
  if (count == 0) return;
  int index = mKeyIndex;
  // Disabled segments are passed over; the keyboard stays put when no other segment is enabled.
  for (int tried = 0; tried < count; ++tried) {
    // From no segment, a step forward starts at the first and a step back at the last. Adding
    // count keeps the remainder from going negative: with 3 segments, back from 0 is (0 - 1 + 3) %
    // 3 = 2.
    index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
    if (mSegments[static_cast<size_t>(index)]->Enabled) {
      // An arrow that finds no other segment leaves the keys where they were: nothing to tell.
      const bool moved = index != mKeyIndex;
      mKeyIndex = index;
      update();
      if (moved) TellFocus();
      return;
    }
  }
}

void SegmentedButtonBRV::TellFocus() {
  // Silent while mFocusComingIn is set, for callers that move the keys without news or tell of it
  // later.
  if (FocusedSegment() < 0 || mFocusComingIn) return;
  QAccessibleEvent event(this, QAccessible::Focus);
  event.setChild(FocusedSegment());
  AccessibleNotify::Send(event);
}

void SegmentedButtonBRV::SettleKeyFocus() {
  const bool onEnabled = mKeyIndex >= 0 && mKeyIndex < SegmentCount() && mSegments[static_cast<size_t>(mKeyIndex)]->Enabled;
  if (onEnabled) return;
  // One before the chosen segment, so that the step forward lands on it: chosen 2 starts from 1,
  // chosen 0 from -1. If the chosen one is disabled, the step goes on to the next enabled segment.
  mKeyIndex = mSelectionStyle == kSelectOne && mSelectedIndex >= 0 ? mSelectedIndex - 1 : -1;
  MoveKeyFocus(1);
}

void SegmentedButtonBRV::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  const bool tabbed = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  if (tabbed && !HasSegmentToPress() && !mPassingOn) {
    // Nothing to press: the Tab goes on to the next control, once the framework is done with
    // this focus change. Meanwhile the bar is told of to no one (FocusArriving).
    mPassingOn = true;
    // The direction is copied, as the event is gone when this runs. Focus and segments are checked
    // again, since either may have changed in the meantime.
    QTimer::singleShot(0, this, [this, forward = event->reason() == Qt::TabFocusReason] {
      mPassingOn = false;
      if (hasFocus() && !HasSegmentToPress()) focusNextPrevChild(forward);
    });
    return;
  }
  mFocusComingIn = true;
  SettleKeyFocus();
  mFocusComingIn = false;
  update();
  // The framework tells of the bar itself once this returns; the segment is told after it, so
  // that the focus a reader ends on is the segment's.
  if (mFocusTellQueued) return;
  mFocusTellQueued = true;
  QTimer::singleShot(0, this, [this] {
    mFocusTellQueued = false;
    if (!hasFocus()) return;
    // Remembers that there was no segment to tell of, so that SetEnabledByTag can tell once one
    // becomes available.
    mFocusUntold = FocusedSegment() < 0;
    TellFocus();
  });
}

void SegmentedButtonBRV::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  mFocusUntold = false;
  update();
}

void SegmentedButtonBRV::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      MoveKeyFocus(-1);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      MoveKeyFocus(1);
      break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Combinations go to the base class, which leaves them to the parent. The keypad flag is not
      // in the list, so the keypad's Enter presses too.
      if (event->modifiers().testAnyFlags(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
      }
      ClickSegment(FocusedSegment());
      break;
    default:
      // Returns without the accept below, which would keep the key from reaching the parent.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void SegmentedButtonBRV::SetSelectionStyle(int style) {
  mSelectionStyle = style == kSelectOne ? kSelectOne : kMomentary;
  // Painting fills the chosen segment whatever the style, so a momentary bar must have none.
  if (mSelectionStyle != kSelectOne) mSelectedIndex = -1;
  update();
}

void SegmentedButtonBRV::SetSelectedSegment(int index) {
  if (mSelectionStyle != kSelectOne) return;
  const int before = mSelectedIndex;
  mSelectedIndex = index >= 0 && index < SegmentCount() ? index : -1;
  update();
  // A switch turned by a key or a click is told for the segments whose checked state changed.
  if (before == mSelectedIndex) return;
  // The state says what changed, not the new value, so the same one serves the segment that lost
  // the check and the one that got it: going from 0 to 2 sends one event for each.
  QAccessible::State checked;
  checked.checked = true;
  for (int changed : {before, mSelectedIndex}) {
    if (changed < 0 || changed >= SegmentCount()) continue;
    QAccessibleStateChangeEvent told(this, checked);
    told.setChild(changed);
    AccessibleNotify::Send(told);
  }
}

void SegmentedButtonBRV::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
  QWidget::changeEvent(event);
}

void SegmentedButtonBRV::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colours = palette();
  // Half a unit inwards puts the outline, 1 wide, on whole pixels at normal scale, where smoothing
  // does not blur it.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = mSegmentStyle == 1 ? 5 : 3;
  painter.setPen(colours.color(QPalette::Mid));
  painter.setBrush(colours.color(QPalette::Button));
  painter.drawRoundedRect(frame, radius, radius);

  double left = 0;
  for (int index = 0; index < NativeSegmentCount(); ++index) {
    const NativeSegment& native = mNative[static_cast<size_t>(index)];
    const bool enabled = mSegments[static_cast<size_t>(index)]->Enabled && isEnabled();
    const QRectF cell(left, 0, native.Width, height());
    if (index == mSelectedIndex) {
      painter.fillRect(cell.adjusted(1, 1, -1, -1), colours.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
    } else if (index == mPressedIndex) {
      painter.fillRect(cell.adjusted(1, 1, -1, -1), colours.color(QPalette::Midlight));
    }
    if (index > 0) {
      painter.setPen(colours.color(QPalette::Mid));
      painter.drawLine(QPointF(left, 3), QPointF(left, height() - 3));
    }
    const QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
    double contentWidth = 0;
    QSizeF imageSize;
    if (native.Image) {
      imageSize = native.Image->Size();
      const double room = height() - 6;
      // Only shrinks, and keeps the proportions: in a height of 24 the room is 18, so an image of
      // 36 by 36 is drawn at 18 by 18.
      if (native.ImageScaling == 0 && imageSize.height() > room) imageSize *= room / imageSize.height();
      contentWidth += imageSize.width();
    }
    const int labelWidth = native.Label.isEmpty() ? 0 : fontMetrics().horizontalAdvance(native.Label);
    contentWidth += labelWidth + (native.Image && labelWidth ? 4 : 0);
    // Centres image and label as one block: content of 50 in a cell of 62 starts 6 from the left
    // edge.
    double x = left + (native.Width - contentWidth) / 2;
    if (native.Image) {
      const QRectF target(x, (height() - imageSize.height()) / 2, imageSize.width(), imageSize.height());
      native.Image->ToIcon(colours).paint(&painter, target.toAlignedRect(), Qt::AlignCenter, mode);
      x += imageSize.width() + (labelWidth ? 4 : 0);
    }
    if (labelWidth) {
      painter.setPen(colours.color(enabled ? QPalette::Active : QPalette::Disabled,
                                   index == mSelectedIndex ? QPalette::HighlightedText : QPalette::ButtonText));
      painter.drawText(QRectF(x, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, native.Label);
    }
    if (index == FocusedSegment()) {
      // A frame of its own, whatever brought the focus: the style's draws only after a key and
      // in the selection's colour, which a chosen segment of a switch is filled with.
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(colours.color(QPalette::Active, index == mSelectedIndex ? QPalette::HighlightedText
                                                                                   : QPalette::Highlight),
                          2));
      painter.drawRect(cell.adjusted(3, 3, -3, -3).toAlignedRect());
      painter.restore();
    }
    // Added up unrounded, as in SegmentIndexAt, so that a click falls into the cell drawn under
    // it.
    left += native.Width;
  }
}
