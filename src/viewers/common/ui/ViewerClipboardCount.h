#pragma once

#include <QtGlobal>

// Qt's clipboard has no change count; this one counts every change the application sees,
// its own copies included. Main thread only.
namespace ViewerClipboardCount {

qint64 ChangeCount();

}  // namespace ViewerClipboardCount
