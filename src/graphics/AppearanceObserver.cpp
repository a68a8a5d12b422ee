/*
 * Watches the application object's events for palette changes and turns them into signals.
 * PaletteChanged goes out first, then AppearanceChanged if the light or dark answer differs from
 * the one remembered in mDark, which is first read at construction.
 */
#include "graphics/AppearanceObserver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "graphics/Appearance.h"

AppearanceObserver* AppearanceObserver::Shared() {
  // Owned by the application object; made again if a new application object replaced it.
  static QPointer<AppearanceObserver> shared;
  if (!shared) shared = new AppearanceObserver();
  return shared;
}

AppearanceObserver::AppearanceObserver() : mDark(Appearance::IsDarkMode()) {
  if (QCoreApplication::instance()) {
    // The application deletes its children, which also clears the QPointer in Shared.
    setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(this);
  }
}

bool AppearanceObserver::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object sees other objects' events too, hence the check of the
  // receiver.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
    Recheck();
  return QObject::eventFilter(watched, event);
}

void AppearanceObserver::Recheck() {
  Q_EMIT PaletteChanged();
  const bool dark = Appearance::IsDarkMode();
  if (dark == mDark) return;
  // Stored before the signal, so a listener that calls IsDark gets the new value.
  mDark = dark;
  Q_EMIT AppearanceChanged(dark);
}
