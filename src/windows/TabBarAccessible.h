#pragma once

#include <QAccessibleWidget>

#include <vector>

class QTabBar;

// A tab bar as a screen reader meets it: a page tab list whose tabs are page tabs, the shown
// page's tab selected. The framework's own tabs call the shown one focused whether or not the
// bar has the focus, so a reader in a field below met two focused nodes at once; here a tab is
// focused only while the bar has the focus, and the bar (and the pages whose focus proxy it is)
// then leave the focus to it.
class TabBarAccessible : public QAccessibleWidget {
 public:
  explicit TabBarAccessible(QTabBar* bar);
  ~TabBarAccessible() override;

  QTabBar* Bar() const;
  QString text(QAccessible::Text kind) const override;
  QAccessible::State state() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;

  // Installs the factory that gives every tab bar this interface; once per process.
  static void InstallFactory();

 private:
  void Forget() const;

  // The tabs made so far, by index; made again when the number of tabs changes.
  mutable std::vector<QAccessible::Id> mTabs;
};
