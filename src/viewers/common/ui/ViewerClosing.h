#pragma once

#include <QString>

#include <functional>

class SourceViewerWork;

// How a tree document window closes, the same for every kind: a close while work runs asks
// to stop, a running save is never interrupted, unsaved edits are asked about (not when the
// application quits without saving), and the quit's own request resumes after a running save.
namespace ViewerClosing {

// The quit asks the window: true when it closed (or was closed already).
bool RequestClose(SourceViewerWork& work, bool closedForSure, const std::function<bool()>& close);
// The window's close request; true keeps it open. askStop answers 1 for Stop and Close;
// confirmClose is the unsaved-changes step.
bool CancelClosing(SourceViewerWork& work, bool appQuitting, const std::function<int()>& askStop,
                   const std::function<bool(bool quitting)>& confirmClose);
// The unsaved-changes question; true keeps the window open. ask answers 1 Save, -1 Don't
// Save, 0 Cancel for the document's name; beginSave starts the save and says whether it did.
bool ConfirmDocumentClose(SourceViewerWork& work, bool quitting, const std::function<int(const QString&)>& ask,
                          const std::function<bool()>& beginSave);

}  // namespace ViewerClosing
