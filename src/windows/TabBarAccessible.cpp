/*
 * Gives a reader one node for each tab of a tab bar, with its name, state, place and a press
 * action. Qt asks Factory for the nodes of bars and tab widgets; TabBarAccessible then makes tab
 * nodes on demand, registers them with Qt and remembers only their ids. Focus is told on one node,
 * the current tab, so the bar and the pages around it both give up their focused state when the
 * keys are there.
 */
#include "windows/TabBarAccessible.h"

#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>

#include "windows/AccessiblePart.h"

namespace {

class TabAccessible : public AccessiblePart {
 public:
  TabAccessible(QTabBar* bar, int index) : AccessiblePart(bar), mBar(bar), mIndex(index) {}

  // A node can outlast its tab or the bar, so the other methods test this before reading the bar
  // by index.
  bool isValid() const override { return mBar && mIndex >= 0 && mIndex < mBar->count(); }

  QString text(QAccessible::Text kind) const override {
    if (!isValid()) return {};
    if (kind == QAccessible::Name) {
      QString name = mBar->accessibleTabName(mIndex);
      // The mnemonic mark is not read out: "&Data" is told as "Data".
      if (name.isEmpty()) name = mBar->tabText(mIndex).remove(QLatin1Char('&'));
      return name;
    }
    if (kind == QAccessible::Description) return mBar->tabToolTip(mIndex);
    return {};
  }

  QRect rect() const override { return isValid() ? OnScreen(mBar->tabRect(mIndex)) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::PageTab; }
  QAccessible::State state() const override {
    QAccessible::State state;
    // Returned early because mBar may be null here, and the lines below use it unchecked.
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const bool shown = mBar->currentIndex() == mIndex;
    state.invisible = !mBar->isVisible() || !mBar->isTabVisible(mIndex);
    state.disabled = !mBar->isEnabled() || !mBar->isTabEnabled(mIndex);
    state.focusable = mBar->focusPolicy() != Qt::NoFocus;
    // The keyboard focus belongs to the bar widget, so only the current tab passes it on as its
    // own.
    state.focused = shown && mBar->hasFocus();
    state.selectable = true;
    state.selected = shown;
    return state;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    // Checked again at the time of the press: a reader may act on a node whose tab has since gone
    // or been disabled.
    if (action == pressAction() && isValid() && mBar->isEnabled() && mBar->isTabEnabled(mIndex))
      mBar->setCurrentIndex(mIndex);
  }

 private:
  QPointer<QTabBar> mBar;
  int mIndex;
};

// The pages around a tab bar: the bar is their focus proxy, so the framework calls them focused
// with it; the tab the keys are on is the one focused node.
class TabPagesAccessible : public QAccessibleWidget {
 public:
  explicit TabPagesAccessible(QTabWidget* pages) : QAccessibleWidget(pages) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (widget()->focusProxy() && widget()->focusProxy()->hasFocus()) state.focused = false;
    return state;
  }
};

// Qt tries the object's class name and then its base classes' names, so a subclass of QTabBar
// arrives here under the "QTabBar" key too. Null leaves the object to other factories.
QAccessibleInterface* Factory(const QString& key, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (key == QLatin1String("QTabBar")) return new TabBarAccessible(static_cast<QTabBar*>(object));
  if (key == QLatin1String("QTabWidget")) return new TabPagesAccessible(static_cast<QTabWidget*>(object));
  return nullptr;
}

}  // namespace

TabBarAccessible::TabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}

// The tab nodes are registered with Qt separately and would otherwise stay there after the bar's
// node is gone.
TabBarAccessible::~TabBarAccessible() { Forget(); }

QTabBar* TabBarAccessible::Bar() const { return static_cast<QTabBar*>(widget()); }

QString TabBarAccessible::text(QAccessible::Text kind) const {
  QString text = QAccessibleWidget::text(kind);
  if (kind != QAccessible::Name || !text.isEmpty()) return text;
  // Named as its pages are, else, as the framework names it, by the tab shown.
  if (auto* pages = qobject_cast<QTabWidget*>(Bar()->parentWidget()); pages && !pages->accessibleName().isEmpty())
    return pages->accessibleName();
  const int shown = Bar()->currentIndex();
  if (shown < 0) return text;
  text = Bar()->accessibleTabName(shown);
  return text.isEmpty() ? Bar()->tabText(shown).remove(QLatin1Char('&')) : text;
}

QAccessible::State TabBarAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // The tab the keys are on holds the focus, not the bar around it.
  if (state.focused && focusChild()) state.focused = false;
  return state;
}

int TabBarAccessible::childCount() const { return Bar()->count(); }

QAccessibleInterface* TabBarAccessible::child(int index) const {
  if (index < 0 || index >= Bar()->count()) return nullptr;
  // The ids are kept by position, so a changed count discards them all: going from 3 tabs to 4
  // deletes the nodes made so far and leaves four zeros. With an unchanged count the nodes stay,
  // and since they read the bar live by index, they tell whatever tab now stands there.
  if (mTabs.size() != size_t(Bar()->count())) {
    Forget();
    mTabs.assign(size_t(Bar()->count()), 0);
  }
  QAccessible::Id& id = mTabs[size_t(index)];
  // An id whose node Qt has already deleted yields null, and a new node is then made in its place.
  if (QAccessibleInterface* tab = id ? QAccessible::accessibleInterface(id) : nullptr) return tab;
  id = QAccessible::registerAccessibleInterface(new TabAccessible(Bar(), index));
  return QAccessible::accessibleInterface(id);
}

int TabBarAccessible::indexOfChild(const QAccessibleInterface* child) const {
  // Looks only among nodes already made; it creates none, and a node that is not one of them gives
  // -1.
  for (size_t i = 0; i < mTabs.size(); ++i)
    if (mTabs[i] && QAccessible::accessibleInterface(mTabs[i]) == child) return int(i);
  return -1;
}

QAccessibleInterface* TabBarAccessible::focusChild() const {
  // A bar with no tabs has a current index of -1 and so no focused child, which leaves the focus
  // on the bar itself in state().
  return Bar()->hasFocus() && Bar()->currentIndex() >= 0 ? child(Bar()->currentIndex()) : nullptr;
}

void TabBarAccessible::Forget() const {
  for (QAccessible::Id id : mTabs)
    if (id && QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
  mTabs.clear();
}

void TabBarAccessible::InstallFactory() {
  // The static's initialiser runs once, so repeated calls do not install the factory again. Qt
  // keeps the interface it has made for a widget, so this has to run before a bar is first
  // queried.
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}
