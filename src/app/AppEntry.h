#pragma once

#include <QStringList>

class QObject;
class QuitSignalBridge;

namespace AppEntry {

// Large blocks (a document's bytes, its text, its trees) are mapped on their own and go back to
// the system when freed. The allocator otherwise raises its mapping threshold to the size of
// the last such block it freed, and every later document of that size stays resident after its
// window closes. Called first thing in the process.
void KeepLargeBlocksMapped();

// The files a launch names, from the arguments the toolkit left (the program's own first): a
// first "--" only ends the options, and every argument after it is a file, dashes and all.
QStringList LaunchFiles(const QStringList& arguments);

// Runs the application: builds the application object, routes SIGTERM, SIGINT and SIGHUP to
// the normal quit path and enters the event loop. Returns the process exit code.
int Run(int argc, char** argv);

// Connects the core utilities to the layers above them: core log lines go to the debug
// log, core message boxes to a plain modal box, pictures are coded as PNG, and a forced
// quit takes the normal quit path. Needs the application object.
void InstallCoreServices();

// The normal quit path: runs the quit clean-up and ends the event loop unless an open
// document keeps its edits (the quit is then cancelled). Returns whether the loop will end.
bool RequestQuit();

// The end of the desktop session: with leave to interact, the normal quit (unsaved documents
// are asked about); without it, a session that would close open documents unasked is refused.
// Returns false when the session end is refused.
bool AnswerSessionEnd(bool mayInteract);

// Wires the quit signals and the session manager to the normal quit path.
void ConnectQuitRequests(QuitSignalBridge& bridge, QObject& receiver);

}  // namespace AppEntry
