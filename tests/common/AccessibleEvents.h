#pragma once

#include <QAccessible>
#include <QMetaEnum>
#include <QStringList>

#include "windows/AccessibleNotify.h"

// Records the accessibility events the program sends while it lives: one line per event,
// "Type Role "name"" and, for a state change, the states that changed with their new values
// ("expanded=1"). Offscreen the framework's own events are not sent (no bridge listens).
class AccessibleEvents {
 public:
  AccessibleEvents() {
    Current() = this;
    AccessibleNotify::SetObserver([](QAccessibleEvent& event) { Record(&event); });
  }
  ~AccessibleEvents() {
    AccessibleNotify::SetObserver({});
    Current() = nullptr;
  }
  AccessibleEvents(const AccessibleEvents&) = delete;
  AccessibleEvents& operator=(const AccessibleEvents&) = delete;

  QStringList lines;
  // Each line's child index (-1 for the object itself), for telling which cell an event was for.
  QList<int> children;

  // The lines of one event type, e.g. Of(QAccessible::Focus).
  QStringList Of(QAccessible::Event type) const {
    const QString name = Name(type);
    QStringList found;
    for (const QString& line : lines)
      if (line.startsWith(name + QLatin1Char(' '))) found << line;
    return found;
  }
  void Clear() {
    lines.clear();
    children.clear();
  }

  static QString Name(QAccessible::Event type) {
    const char* key = QMetaEnum::fromType<QAccessible::Event>().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString::number(type);
  }

 private:
  static AccessibleEvents*& Current() {
    static AccessibleEvents* current = nullptr;
    return current;
  }

  static void Record(QAccessibleEvent* event) {
    AccessibleEvents* spy = Current();
    if (!spy) return;
    QAccessibleInterface* node = event->accessibleInterface();
    const char* role = node ? QMetaEnum::fromType<QAccessible::Role>().valueToKey(node->role()) : nullptr;
    QString line = Name(event->type()) + QLatin1Char(' ') + (role ? QString::fromLatin1(role) : QStringLiteral("-")) +
                   QStringLiteral(" \"") + (node ? node->text(QAccessible::Name) : QString()) + QLatin1Char('"');
    if (event->type() == QAccessible::StateChanged && node) {
      const QAccessible::State changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
      const QAccessible::State now = node->state();
      if (changed.expanded) line += QStringLiteral(" expanded=%1").arg(now.expanded ? 1 : 0);
      if (changed.checked) line += QStringLiteral(" checked=%1").arg(now.checked ? 1 : 0);
      if (changed.focused) line += QStringLiteral(" focused=%1").arg(now.focused ? 1 : 0);
    }
    spy->lines << line;
    spy->children << event->child();
  }
};
