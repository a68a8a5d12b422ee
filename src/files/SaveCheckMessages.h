#pragma once

#include <QString>

#include "files/FileSnapshot.h"

// What the windows' save checks say when the document's own file is gone: deleted or moved
// away since it was opened or last saved. A file that is there but different is a change.
namespace SaveCheckMessages {

// The look found no file at the path (nor a folder on the way to it).
bool IsGone(const Files::FileSnapshot& now);
// A save that refuses a gone file: that it no longer exists, and what keeps the edits.
QString FileGone();

}  // namespace SaveCheckMessages
