#pragma once

#include <QObject>

class QTabWidget;

// A tab bar with one tab offers nothing to choose: it is no Tab stop of its own, and a reader is
// not told it as focusable. With two or more tabs it takes the keys as it did.
class TabStop : public QObject {
  Q_OBJECT

 public:
  // Follows the number of the pages' tabs from now on; the follower is a child of the pages.
  static void Follow(QTabWidget* pages);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TabStop(QTabWidget* pages);
  void Apply();

  QTabWidget* mPages;
  Qt::FocusPolicy mPolicy;
  Qt::FocusPolicy mPagesPolicy;
};
