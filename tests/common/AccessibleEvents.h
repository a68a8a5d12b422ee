#pragma once

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QMetaEnum>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "windows/AccessibleNotify.h"

// Records the accessibility events the program sends while it lives: one line per event,
// "Type Role "name"" and, for a state change, the states that changed with their new values
// ("expanded=1"). Offscreen the framework's own events are not sent (no bridge listens).
class AccessibleEvents {
 public:
  // Framework: also the focus the framework tells as a control takes or loses the keys, which
  // offscreen (no bridge) it does not send: a control that takes the keys in the active window,
  // and one that loses them to none; and a control switched on or off. Not while the program
  // keeps the framework quiet.
  enum Scope { Program, Framework };

  explicit AccessibleEvents(Scope scope = Program) {
    Current() = this;
    AccessibleNotify::SetObserver([](QAccessibleEvent& event) { Record(&event); });
    if (scope == Framework) {
      mFocusWatch = std::make_unique<FocusWatch>();
      QCoreApplication::instance()->installEventFilter(mFocusWatch.get());
    }
  }
  ~AccessibleEvents() {
    mFocusWatch.reset();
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
  // As the framework tells them: a control that took the keys just after the application's
  // focus change (its own focus-in handler has run by then), a control that lost them to none as
  // it loses them; nothing the program holds back, and, as the platform's bridge does, nothing
  // for an event without a node.
  class FocusWatch : public QObject {
   public:
    FocusWatch() {
      connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
        if (now && now->isActiveWindow() && AccessibleNotify::Listening()) Tell(now);
      });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (!watched->isWidgetType() || !AccessibleNotify::Listening()) return false;
      auto* widget = static_cast<QWidget*>(watched);
      // Cleared, not moved: Qt tells the control that lost the keys.
      const bool cleared = event->type() == QEvent::FocusOut &&
                           static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
                           !QApplication::focusWidget() && widget->isActiveWindow();
      if (cleared) Tell(widget);
      // Switched on or off: Qt tells the control's new state, and each of its parts' (a popup's
      // list and scroll bars).
      if (event->type() == QEvent::EnabledChange) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent told(widget, changed);
        if (AccessibleNotify::PassesFrameworkEvent(told) && told.accessibleInterface()) Record(&told);
      }
      return false;
    }

   private:
    static void Tell(QWidget* widget) {
      QAccessibleEvent told(widget, QAccessible::Focus);
      if (AccessibleNotify::PassesFrameworkEvent(told) && told.accessibleInterface()) Record(&told);
    }
  };

  std::unique_ptr<FocusWatch> mFocusWatch;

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
      if (changed.disabled) line += QStringLiteral(" disabled=%1").arg(now.disabled ? 1 : 0);
    }
    spy->lines << line;
    spy->children << event->child();
  }
};
