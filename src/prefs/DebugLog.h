#pragma once

#include <QStringList>

// The debug log's part of the GlobalMethods module (the rest lives in core/VersionInfo).
namespace GlobalMethods {

// The in-memory debug log, newest line first, at most 10,001 lines.
QStringList DebugLog();
qsizetype DebugLogCount();
void ClearDebugLog();

}  // namespace GlobalMethods
