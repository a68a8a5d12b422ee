#pragma once

#include <QString>

#include <functional>

// Core cannot link the debug log (it lives above core), so core writes its lines through this
// sink. The application wires it to CoreBasicUI::DebugLogBRV at start-up; until then lines go
// to standard error. Thread-safe.
namespace CoreLog {

using Sink = std::function<void(const QString&)>;

// Replaces the sink; an empty function restores the standard-error default.
void SetSink(Sink sink);
void Write(const QString& line);

}  // namespace CoreLog
