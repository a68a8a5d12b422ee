#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPointer>

// A list taking the keys is told by the framework as the list, after its current item (made
// current as the focus comes in) or in place of it: a reader hears the item, then the list, or
// the list alone. Watched by this, the list's own event is held back and the item the keys are
// on is told, once; a list without items is told as itself.
class AccessibleItemFocus : public QObject {
 public:
  explicit AccessibleItemFocus(QAbstractItemView* view);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tell(const QModelIndex& heldCurrent, bool hadCurrent);

  QPointer<QAbstractItemView> mView;
  bool mQueued = false;
};
