#pragma once

#include <QStringList>

// The debug log's part of the GlobalMethods module, whose other parts live in core.
namespace GlobalMethods {

// The in-memory debug log, newest line first, at most 10,001 lines.
QStringList DebugLog();
void ClearDebugLog();

}  // namespace GlobalMethods
