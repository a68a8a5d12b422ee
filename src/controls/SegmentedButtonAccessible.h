#pragma once

#include <QAccessibleWidget>
#include <QPointer>

#include <vector>

class SegmentedButtonBRV;

// What a screen reader sees of a segmented button: a group with one child per segment, named by
// the segment's tooltip (its caption where it has none), a push button on an action bar and a
// radio button on a switch, each offering the press a click makes.
class SegmentedButtonAccessible : public QAccessibleWidget {
 public:
  explicit SegmentedButtonAccessible(SegmentedButtonBRV* control);
  ~SegmentedButtonAccessible() override;

  // The bar's own name, else its tooltip ("Node preview format"), which says what its segments choose.
  QString text(QAccessible::Text kind) const override;
  // With segments the bar is no focus stop of its own: the segment the keys are on is.
  QAccessible::State state() const override;
  // Not valid while the focus is coming in, so that the framework's event for the bar is dropped.
  bool isValid() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

  // Installs the factory that gives every segmented button this interface; once per process.
  static void InstallFactory();

 private:
  SegmentedButtonBRV* Control() const;

  mutable std::vector<QAccessible::Id> mChildren;
};
