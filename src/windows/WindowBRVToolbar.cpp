// The window's toolbar as its menus see it, and its controls' refresh and height checks.
#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "graphics/CanvasBRV.h"
#include "graphics/ExtensionRectControl.h"
#include "prefs/CoreBasicUI.h"
#include "windows/ContainerBRV.h"
#include "windows/ControlHeightAudit.h"
#include "windows/ControlWalk.h"
#include "windows/CrossToolbarInterface.h"
#include "windows/WindowBRV.h"

namespace {

// Finds the window's toolbar among its child objects, answers questions about it, and repaints,
// fits or checks single controls. The toolbar is not cached: each query searches the children
// again, and a window without one answers 0 or false. Repainting and the height check both ask
// this helper whether a widget is a canvas, either by its class or by a property set on it.
bool IsCanvas(QWidget* widget) {
  return qobject_cast<CanvasBRV*>(widget) != nullptr || widget->property("norvalkCanvas").toBool();
}

}  // namespace

// The search covers children at every depth and takes the first that implements the interface. The
// dynamic_cast is needed because the search yields plain QObjects.
CrossToolbarInterface* WindowBRV::GetToolbarBRV() const {
  for (QObject* child : findChildren<QObject*>()) {
    if (auto* toolbar = dynamic_cast<CrossToolbarInterface*>(child)) return toolbar;
  }
  return nullptr;
}

bool WindowBRV::HasToolbar() const { return GetToolbarBRV() != nullptr; }

qint64 WindowBRV::ToolbarViewSize() const {
  const CrossToolbarInterface* toolbar = GetToolbarBRV();
  return toolbar ? toolbar->ViewSize() : 0;
}

qint64 WindowBRV::ToolbarViewMode() const {
  const CrossToolbarInterface* toolbar = GetToolbarBRV();
  return toolbar ? toolbar->ViewMode() : 0;
}

bool WindowBRV::ToolbarVisible() const {
  const CrossToolbarInterface* toolbar = GetToolbarBRV();
  return toolbar && toolbar->ToolbarVisible();
}

void WindowBRV::AppearanceChanged() { OnAppearanceChanged(); }

// Containers and windows pass the refresh on to their own controls through this virtual method, so
// a subclass's override sees each one. Null, objects that are not widgets and controls without a
// parent are ignored.
void WindowBRV::RefreshControl(QObject* object) {
  if (!object) return;
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return;
  if (qobject_cast<ContainerBRV*>(widget) || widget->isWindow()) {
    for (QWidget* control : ControlWalk::OwnControls(widget)) RefreshControl(control);
    widget->update();
    return;
  }
  if (!widget->parentWidget()) return;
  if (IsCanvas(widget)) {
    widget->update();
  } else if (auto* list = qobject_cast<QAbstractItemView*>(widget)) {
    // An item view draws its rows on its viewport, a separate widget, so updating the view itself
    // would not repaint them.
    list->viewport()->update();
  } else if (qobject_cast<QToolButton*>(widget)) {
    widget->update();
  }
}

void WindowBRV::ResetUndo() { ControlWalk::ResetUndo(this); }

void WindowBRV::AdjustControlHeightForWin32BRV(QWidget* control) { Q_UNUSED(control); }

// Only ever grows the label, and leaves one showing a picture alone. A font height of 15.2 rounds
// up to 16, and margins of 2 above and below make 20: a label 14 high becomes 20, one 30 high
// stays.
void WindowBRV::FitLabelHeightBRV(QLabel* label) {
  if (!label || !label->pixmap().isNull()) return;
  const QMargins margins = label->contentsMargins();
  const int line = static_cast<int>(std::ceil(QFontMetricsF(label->font()).height())) + margins.top() + margins.bottom();
  // A label that does not wrap shows one line whatever its width.
  const int needed = label->wordWrap() ? std::max(line, ExtensionRectControl::GetBestHeightBRV(label)) : line;
  if (label->height() < needed) label->resize(label->width(), needed);
}

// Collects what the check needs to know about one control and logs the line it returns, if any.
// The control itself is not changed.
void WindowBRV::DebugCheckControlHeightsMacBRV(QWidget* control) {
  if (!control) return;
  ControlHeightAudit::ControlFacts facts;
  facts.height = control->height();
  facts.path = ControlWalk::PathToControl(control);
  const QVariant namedFont = control->property("norvalkFontName");
  // A font named in the property wins, then one set explicitly on the control. Otherwise the name
  // is "System" and, by the same order below, the size is 0.
  facts.fontName = namedFont.isValid() ? namedFont.toString()
                                       : (control->testAttribute(Qt::WA_SetFont) ? control->font().family()
                                                                                 : QStringLiteral("System"));
  const QVariant namedSize = control->property("norvalkFontSize");
  facts.fontSize = namedSize.isValid() ? namedSize.toDouble()
                                       : (control->testAttribute(Qt::WA_SetFont) ? control->font().pointSizeF() : 0);
  // Tested first because the property can mark any widget as a canvas, even a label or a button.
  if (IsCanvas(control)) {
    facts.kind = ControlHeightAudit::Kind::Canvas;
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    if (!label->pixmap().isNull()) {
      facts.kind = ControlHeightAudit::Kind::ImageViewer;
    } else {
      facts.kind = ControlHeightAudit::Kind::Label;
      facts.multiLine = label->wordWrap();
      facts.caption = label->text();
      facts.bestHeight = ExtensionRectControl::GetBestHeightBRV(label);
    }
  } else if (auto* button = qobject_cast<QToolButton*>(control)) {
    facts.kind = ControlHeightAudit::Kind::BevelButton;
    facts.caption = button->text();
  }
  if (const std::optional<QString> line = ControlHeightAudit::Check(facts)) CoreBasicUI::DebugLogBRV(*line);
}
