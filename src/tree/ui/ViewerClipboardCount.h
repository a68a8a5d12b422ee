#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Qt's clipboard has no change count; this one counts every change the application sees,
// its own copies included. Main thread only.
namespace ViewerClipboardCount {

qint64 ChangeCount();
// The count as a window's work side asks it: nullopt when there is no clipboard.
std::optional<qint64> PasteboardChangeCount();
// Puts the text on the clipboard as plain text, counted like any other change.
void CopyText(const QString& text);

}  // namespace ViewerClipboardCount
