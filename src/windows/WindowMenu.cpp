#include "windows/WindowMenu.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QMenu>

#include "core/NilObjectException.h"
#include "windows/AppWindows.h"
#include "windows/MenuBarAccess.h"
#include "windows/MenuItem_Window.h"
#include "windows/WindowBRV.h"

namespace {

const QString kPrefix = QStringLiteral("Norvalk - ");

// A window without a title is listed by the name a reader hears for it; with neither it is not
// listed, as a blank item would be.
QString ListedTitle(const WindowBRV* window) {
  return window->windowTitle().isEmpty() ? window->accessibleName() : window->windowTitle();
}

QList<WindowBRV*> ListedWindows() {
  QList<WindowBRV*> listed;
  for (QWidget* widget : AppWindows::Ordered()) {
    auto* window = qobject_cast<WindowBRV*>(widget);
    if (!window || !window->IsDocumentWindowBRV() || !window->isVisible() || !window->IncludeInWindowMenu ||
        window->ClosedForSureBRV || ListedTitle(window).isEmpty()) {
      continue;
    }
    listed.append(window);
  }
  return listed;
}

// Whether the keys are with a listed window: directly or through a box or sheet over one. They
// are not while a window the menu leaves out (an About box) is active, and then no item is ticked.
bool KeysWithAListedWindow(const QList<WindowBRV*>& listed) {
  QWidget* active = QApplication::activeWindow();
  if (!active) return true;
  for (QWidget* w = active; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (auto* window = qobject_cast<WindowBRV*>(w); window && listed.contains(window)) return true;
  return false;
}

// The title as the window shows it: without the changed-mark placeholder ("[*]", where a doubled
// one stands for the text itself) and, when asked, the application prefix; an ampersand in it
// must not turn into an access key.
QString MenuCaption(const QString& title, bool withoutPrefix) {
  QString caption;
  caption.reserve(title.size());
  const QLatin1String mark("[*]");
  for (qsizetype i = 0; i < title.size();) {
    if (QStringView(title).mid(i).startsWith(mark)) {
      if (QStringView(title).mid(i + 3).startsWith(mark)) {
        caption += mark;
        i += 6;
      } else {
        i += 3;
      }
      continue;
    }
    caption += title.at(i++);
  }
  if (withoutPrefix && caption.startsWith(kPrefix, Qt::CaseInsensitive)) caption.remove(0, kPrefix.size());
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}

}  // namespace

namespace CoreBasicUI {

void WindowMenuCreate() {
  QMenu* menu = MenuBarAccess::FindMenu(QStringLiteral("WindowMenu"));
  if (!menu) return;
  const QList<QAction*> items = menu->actions();
  for (qsizetype i = items.size() - 1; i >= 0; --i) {
    if (auto* entry = qobject_cast<MenuItem_Window*>(items.at(i))) {
      menu->removeAction(entry);
      entry->deleteLater();
    }
  }
  for (WindowBRV* window : ListedWindows()) {
    auto* entry = new MenuItem_Window(menu);
    entry->setText(MenuCaption(ListedTitle(window), true));
    entry->setCheckable(true);
    entry->setChecked(false);
    entry->Tag = window->NativeHandleBRV();
    entry->RepresentedWindowRefBRV = window;
    entry->setEnabled(false);
    menu->addAction(entry);
  }
}

void WindowMenuEnable() {
  QHash<quintptr, bool> front;
  QHash<quintptr, WindowBRV*> windows;
  MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("HelpDebugLog")));
  const QList<WindowBRV*> listed = ListedWindows();
  const bool ticks = KeysWithAListedWindow(listed);
  for (qsizetype i = 0; i < listed.size(); ++i) {
    WindowBRV* window = listed.at(i);
    if (i == 0 && !window->IsMinimizedBRV() && ticks) front.insert(window->NativeHandleBRV(), true);
    windows.insert(window->NativeHandleBRV(), window);
  }
  MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditPreferences")));
  if (QMenu* menu = MenuBarAccess::FindMenu(QStringLiteral("WindowMenu"))) {
    const QList<QAction*> items = menu->actions();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
      auto* entry = qobject_cast<MenuItem_Window*>(items.at(i));
      if (!entry) continue;
      WindowBRV* window = windows.value(entry->Tag, nullptr);
      if (!window || entry->RepresentedWindowBRV() != window) continue;
      entry->setChecked(!window->IsMinimizedBRV() && front.contains(entry->Tag));
      entry->setText(MenuCaption(ListedTitle(window), false));
      entry->setEnabled(true);
    }
  }
  if (!listed.isEmpty()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("WindowBringAlltoFront")));
}

void RemoveMenuItemBRV(QMenu* menu, QAction* item) {
  if (!menu) throw NilObjectException();
  const QList<QAction*> items = menu->actions();
  for (qsizetype i = items.size() - 1; i >= 0; --i) {
    if (items.at(i) == item) menu->removeAction(item);
  }
}

}  // namespace CoreBasicUI
