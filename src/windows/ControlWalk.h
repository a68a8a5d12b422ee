#pragma once

#include <QList>
#include <QString>

class QWidget;

// Walks over the controls that belong to a window or a pane itself: its descendants, without
// those inside an embedded pane (a pane looks after its own).
namespace ControlWalk {

QList<QWidget*> OwnControls(QWidget* root);

// Runs the opening height hook over the root's own controls, and in Debug Mode the height audit.
void AuditControls(QWidget* root);

// Resets the undo history of the root's own undo-aware text controls.
void ResetUndo(QWidget* root);

// The control's dotted path: its names up to the window, the window's class name first.
QString PathToControl(QWidget* control);

}  // namespace ControlWalk
