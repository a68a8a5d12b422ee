#pragma once

#include <QStringList>

namespace GlobalMethods {

// The in-memory debug log, newest line first, at most 10,001 lines.
QStringList DebugLog();
qsizetype DebugLogCount();
void ClearDebugLog();

}  // namespace GlobalMethods
