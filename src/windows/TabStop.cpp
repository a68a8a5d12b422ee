#include "windows/TabStop.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

void TabStop::Follow(QTabWidget* pages) {
  if (!pages || pages->findChild<TabStop*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new TabStop(pages);
}

TabStop::TabStop(QTabWidget* pages) : QObject(pages), mPages(pages), mPolicy(pages->tabBar()->focusPolicy()) {
  // A tab added or removed lays the pages out again; a bar about to show is counted as it is.
  pages->installEventFilter(this);
  pages->tabBar()->installEventFilter(this);
  Apply();
}

bool TabStop::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Polish) Apply();
  (void)watched;
  return false;
}

void TabStop::Apply() {
  QTabBar* bar = mPages->tabBar();
  const Qt::FocusPolicy policy = bar->count() > 1 ? mPolicy : Qt::NoFocus;
  if (bar->focusPolicy() != policy) bar->setFocusPolicy(policy);
}
