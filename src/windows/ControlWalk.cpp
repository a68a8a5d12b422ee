/*
 * Gathers the controls below a root into a flat list, parents before their children, and runs the
 * opening height work or the undo reset over that list. Both passes start from OwnControls, so
 * they agree on which controls belong to the root. The list is complete before a pass touches its
 * first control. PathToControl goes the other way, from a control up to its window.
 */
#include "windows/ControlWalk.h"

#include <QLabel>
#include <QMetaObject>
#include <QToolButton>
#include <QWidget>

#include "core/VersionInfo.h"
#include "windows/ContainerBRV.h"
#include "windows/UndoResettable.h"
#include "windows/WindowBRV.h"

namespace {

void Collect(QWidget* parent, QList<QWidget*>& out, int depth) {
  if (depth > 64) return;
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // A child that is a window of its own, such as a dialog parented here, is left out with
    // everything in it.
    if (!widget || widget->isWindow()) continue;
    out.append(widget);
    // An embedded pane is itself listed, but the walk stops at it.
    if (!qobject_cast<ContainerBRV*>(widget)) Collect(widget, out, depth + 1);
  }
}

}  // namespace

namespace ControlWalk {

QList<QWidget*> OwnControls(QWidget* root) {
  QList<QWidget*> controls;
  if (root) Collect(root, controls, 0);
  return controls;
}

void AuditControls(QWidget* root) {
  // The height check is a diagnostic: it writes to the log only in Debug Mode.
  const bool check = GlobalMethods::DebuggingEnabledBRV();
  for (QWidget* control : OwnControls(root)) {
    WindowBRV::AdjustControlHeightForWin32BRV(control);
    if (check) WindowBRV::DebugCheckControlHeightsMacBRV(control);
  }
}

void ResetUndo(QWidget* root) {
  for (QWidget* control : OwnControls(root)) {
    auto* undo = dynamic_cast<UndoResettable*>(control);
    if (!undo) continue;
    undo->ResetHistory();
    if (undo->NeedsTextChangeCheck()) undo->ForceCheckTextChanged();
  }
}

QString PathToControl(QWidget* control) {
  QStringList parts;
  QWidget* current = control;
  int guard = 0;
  while (current && !current->isWindow() && guard++ < 64) {
    parts.prepend(current->objectName());
    current = current->parentWidget();
  }
  // The loop stops on the window without adding its object name, so its class name leads the path.
  // A null control gives an empty path.
  if (current) parts.prepend(QString::fromLatin1(current->metaObject()->className()));
  return parts.join(QLatin1Char('.'));
}

}  // namespace ControlWalk
