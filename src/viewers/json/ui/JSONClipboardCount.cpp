/*
 * Passes on the shared viewers' clipboard change count, keeping no state here.
 */
#include "viewers/json/ui/JSONClipboardCount.h"

#include "viewers/common/ui/ViewerClipboardCount.h"

namespace JSONClipboardCount {

qint64 ChangeCount() { return ViewerClipboardCount::ChangeCount(); }

}  // namespace JSONClipboardCount
