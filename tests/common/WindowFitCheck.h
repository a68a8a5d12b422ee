#pragma once

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringList>
#include <QWidget>

// Geometry checks of a shown window: what a user could not see at the window's present size.
namespace WindowFitCheck {

namespace detail {
inline void Collect(QWidget* parent, QList<QWidget*>& out) {
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow() || qobject_cast<QMenuBar*>(widget)) continue;
    out << widget;
    // What a scrolling area shows inside its viewport may lie beyond it by design.
    if (!qobject_cast<QAbstractScrollArea*>(widget)) Collect(widget, out);
  }
}

inline QString Describe(const QWidget* control, const QRect& placed) {
  const QString name = control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                       : control->objectName();
  return QStringLiteral("%1 at (%2,%3 %4x%5)")
      .arg(name)
      .arg(placed.x())
      .arg(placed.y())
      .arg(placed.width())
      .arg(placed.height());
}
}  // namespace detail

// Visible controls that are not wholly inside the window's content area, below its menu bar;
// one line each, empty when all are inside.
inline std::string ControlsCutOff(QMainWindow* window) {
  QRect content = window->rect();
  if (QWidget* bar = window->menuWidget(); bar && bar->isVisible()) content.setTop(bar->geometry().bottom() + 1);
  QList<QWidget*> controls;
  detail::Collect(window, controls);
  QStringList cut;
  for (QWidget* control : controls) {
    if (!control->isVisibleTo(window) || control->width() <= 0 || control->height() <= 0) continue;
    const QRect placed(control->mapTo(window, QPoint(0, 0)), control->size());
    if (!content.contains(placed))
      cut << detail::Describe(control, placed) +
                 QStringLiteral(" in %1x%2 below %3").arg(window->width()).arg(window->height()).arg(content.top());
  }
  return cut.join(QLatin1Char('\n')).toStdString();
}

// Whether a one-line label is wide and tall enough for its whole text.
inline bool ShowsWholeText(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  const QRect inside = label->contentsRect();
  return metrics.horizontalAdvance(label->text()) <= inside.width() && metrics.height() <= inside.height();
}

}  // namespace WindowFitCheck
