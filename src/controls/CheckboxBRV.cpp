#include "controls/CheckboxBRV.h"

CheckboxBRV::CheckboxBRV(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
  connect(this, &QCheckBox::stateChanged, this, [this](int) { Event_ValueChanged(); });
}

bool CheckboxBRV::Value() const { return State() == Checked; }

int CheckboxBRV::State() const {
  switch (checkState()) {
    case Qt::Checked: return Checked;
    case Qt::PartiallyChecked: return Indeterminate;
    default: return Unchecked;
  }
}

void CheckboxBRV::SetValue(bool value) { ApplyState(value ? Qt::Checked : Qt::Unchecked); }

void CheckboxBRV::SetState(int state) {
  ApplyState(state == Checked         ? Qt::Checked
             : state == Indeterminate ? Qt::PartiallyChecked
                                      : Qt::Unchecked);
}

void CheckboxBRV::SetIndeterminate() { ApplyState(Qt::PartiallyChecked); }

void CheckboxBRV::ApplyState(Qt::CheckState state) {
  // The flag is noted and restored rather than cleared, so a setter called from a
  // ValueChanged handler of another setter leaves it set for the outer one.
  const bool wasPaused = ActionPaused;
  ActionPaused = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{ActionPaused, wasPaused};
  if (state == Qt::PartiallyChecked) setTristate(true);
  setCheckState(state);
  Q_EMIT ValueChanged();
}

void CheckboxBRV::Event_ValueChanged() {
  if (!ActionPaused) Q_EMIT ValueChanged();
}

void CheckboxBRV::nextCheckState() { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
