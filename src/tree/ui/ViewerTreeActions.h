#pragma once

#include <QString>

class SegmentedButtonBRV;

// The tree-action bar under a document window's tree: add, edit and remove segments, 32 points
// wide, with the system's plus, pencil and minus symbols where the platform has them.
namespace ViewerTreeActions {

void AddSegments(SegmentedButtonBRV* bar, const QString& addTooltip, const QString& editTooltip,
                 const QString& removeTooltip);

}  // namespace ViewerTreeActions
