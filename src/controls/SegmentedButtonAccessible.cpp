#include "controls/SegmentedButtonAccessible.h"

#include <QStringList>

#include "controls/SegmentedButtonBRV.h"
#include "windows/AccessiblePart.h"

namespace {

class SegmentAccessible : public AccessiblePart {
 public:
  SegmentAccessible(SegmentedButtonBRV* control, int index) : AccessiblePart(control), mControl(control), mIndex(index) {}

  bool isValid() const override { return mControl && mIndex < mControl->SegmentCount(); }

  QString text(QAccessible::Text kind) const override {
    const SegmentPtr segment = isValid() ? mControl->SegmentAt(mIndex) : nullptr;
    if (!segment) return {};
    if (kind == QAccessible::Name) return segment->Tooltip.isEmpty() ? segment->Caption : segment->Tooltip;
    if (kind == QAccessible::Description && !segment->Tooltip.isEmpty()) return segment->Caption;
    return {};
  }

  QRect rect() const override { return isValid() ? OnScreen(mControl->SegmentRect(mIndex)) : QRect(); }

  QAccessible::Role role() const override {
    return mControl && mControl->SelectionStyle() == SegmentedButtonBRV::kSelectOne ? QAccessible::RadioButton
                                                                                    : QAccessible::PushButton;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const SegmentPtr segment = mControl->SegmentAt(mIndex);
    state.invisible = !mControl->isVisible();
    state.disabled = !segment->Enabled || !mControl->isEnabled();
    state.focusable = true;
    state.focused = mControl->hasFocus() && mControl->FocusedSegment() == mIndex;
    if (mControl->SelectionStyle() == SegmentedButtonBRV::kSelectOne) {
      state.checkable = true;
      state.checked = mControl->SelectedSegment() == mIndex;
    }
    return state;
  }

  QStringList actionNames() const override {
    if (!mControl) return {};
    return {mControl->SelectionStyle() == SegmentedButtonBRV::kSelectOne ? toggleAction() : pressAction()};
  }
  void doAction(const QString& action) override {
    if (!isValid() || (action != pressAction() && action != toggleAction())) return;
    // A press may open a modal prompt; the screen reader's call returns first, as a button's does.
    QMetaObject::invokeMethod(
        mControl.data(), [control = mControl, index = mIndex] { if (control) control->ClickSegment(index); },
        Qt::QueuedConnection);
  }

 private:
  QPointer<SegmentedButtonBRV> mControl;
  int mIndex;
};

QAccessibleInterface* Factory(const QString& key, QObject* object) {
  if (key == QLatin1String("SegmentedButtonBRV") && object && object->isWidgetType())
    return new SegmentedButtonAccessible(static_cast<SegmentedButtonBRV*>(object));
  return nullptr;
}

}  // namespace

SegmentedButtonAccessible::SegmentedButtonAccessible(SegmentedButtonBRV* control)
    : QAccessibleWidget(control, QAccessible::Grouping) {}

SegmentedButtonAccessible::~SegmentedButtonAccessible() {
  for (QAccessible::Id id : mChildren) QAccessible::deleteAccessibleInterface(id);
}

SegmentedButtonBRV* SegmentedButtonAccessible::Control() const { return static_cast<SegmentedButtonBRV*>(widget()); }

QString SegmentedButtonAccessible::text(QAccessible::Text kind) const {
  QString text = QAccessibleWidget::text(kind);
  if (kind != QAccessible::Name || !text.isEmpty()) return text;
  text = Control()->toolTip();
  if (!text.isEmpty()) return text;
  // The bar takes the keyboard as one stop: a reader landing on it says what its segments do.
  QStringList names;
  for (int index = 0; index < childCount(); ++index)
    if (QAccessibleInterface* segment = child(index)) names << segment->text(QAccessible::Name);
  names.removeAll(QString());
  return names.join(QStringLiteral(", "));
}

bool SegmentedButtonAccessible::isValid() const {
  // The framework tells of every widget that takes the focus, the bar too; a reader would hear
  // the bar and then its segment. Not there for that moment, the bar is not told: its segment is,
  // right after, or the control a Tab goes on to from a bar with nothing to press.
  if (QAccessibleWidget::isValid() && Control()->FocusArriving()) return false;
  return QAccessibleWidget::isValid();
}

QAccessible::State SegmentedButtonAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  if (childCount() > 0) {
    state.focusable = false;
    state.focused = false;
  }
  return state;
}

int SegmentedButtonAccessible::childCount() const { return Control()->SegmentCount(); }

QAccessibleInterface* SegmentedButtonAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  // Segments come and go while the control lives; one interface per place serves them all.
  while (static_cast<int>(mChildren.size()) <= index)
    mChildren.push_back(QAccessible::registerAccessibleInterface(
        new SegmentAccessible(Control(), static_cast<int>(mChildren.size()))));
  return QAccessible::accessibleInterface(mChildren[static_cast<size_t>(index)]);
}

int SegmentedButtonAccessible::indexOfChild(const QAccessibleInterface* child) const {
  for (size_t index = 0; index < mChildren.size(); ++index)
    if (QAccessible::accessibleInterface(mChildren[index]) == child)
      return static_cast<int>(index) < childCount() ? static_cast<int>(index) : -1;
  return -1;
}

QAccessibleInterface* SegmentedButtonAccessible::childAt(int x, int y) const {
  const int index = Control()->SegmentIndexAtGlobal(QPoint(x, y));
  return index >= 0 ? child(index) : nullptr;
}

QAccessibleInterface* SegmentedButtonAccessible::focusChild() const {
  if (!Control()->hasFocus()) return nullptr;
  return child(Control()->FocusedSegment());
}

void SegmentedButtonAccessible::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}
