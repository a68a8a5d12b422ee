#pragma once

#include <QString>

// The fatal-signal side of crash capture. Everything the handler needs (folder, report header,
// module table) is made at Install; the handler itself only formats into fixed buffers and makes
// async-signal-safe calls, writes "Norvalk-<pid>-<seconds>.crash" into the reports folder,
// restores the default action and raises the signal again.
namespace FatalSignalHandler {

// $XDG_STATE_HOME (or ~/.local/state) / bundle identifier / "DiagnosticReports".
QString ReportsFolder();

// Sets the handler on an alternate stack for SEGV, BUS, ILL, FPE, ABRT, TRAP and SYS. A second
// call refreshes the header. False when the reports folder cannot be prepared.
bool Install(const QString& sessionIdentifier, const QString& version);

}  // namespace FatalSignalHandler
