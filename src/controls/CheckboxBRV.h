#pragma once

#include <QCheckBox>
#include <QVariant>

// A check box whose ValueChanged fires once for every user change and exactly
// once for every change made through its setters, even one that changes nothing.
class CheckboxBRV : public QCheckBox {
  Q_OBJECT

 public:
  enum VisualState { Unchecked = 0, Checked = 1, Indeterminate = 2 };

  explicit CheckboxBRV(const QString& caption = QString(), QWidget* parent = nullptr);

  bool Value() const;
  void SetValue(bool value);
  virtual int State() const;
  virtual void SetState(int state);
  virtual void SetIndeterminate();

  QVariant Tag;

 Q_SIGNALS:
  void ValueChanged();

 protected:
  virtual void Event_ValueChanged();
  // A click toggles between checked and unchecked; only code sets the mixed state.
  void nextCheckState() override;

 private:
  void ApplyState(Qt::CheckState state);

  bool ActionPaused = false;
};
