#include "windows/TabStop.h"

#include <QEvent>
#include <QTabBar>
#include <QTabWidget>

void TabStop::Follow(QTabWidget* pages) {
  if (!pages || pages->findChild<TabStop*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new TabStop(pages);
}

TabStop::TabStop(QTabWidget* pages)
    : QObject(pages), mPages(pages), mPolicy(pages->tabBar()->focusPolicy()), mPagesPolicy(pages->focusPolicy()) {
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
  const bool choice = bar->count() > 1;
  // The pages pass the keys to their bar: they are no more focusable than it.
  const Qt::FocusPolicy policy = choice ? mPolicy : Qt::NoFocus;
  const Qt::FocusPolicy pagesPolicy = choice ? mPagesPolicy : Qt::NoFocus;
  if (bar->focusPolicy() != policy) bar->setFocusPolicy(policy);
  if (mPages->focusPolicy() != pagesPolicy) mPages->setFocusPolicy(pagesPolicy);
}
