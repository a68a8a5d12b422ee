#pragma once

#include <QString>

namespace TestEnvironment {

// Points HOME and the XDG folders at a fresh private folder so no test touches real settings.
// Call before any Qt object reads the environment.
void IsolateHome();

// The private folder made by IsolateHome.
QString HomeFolder();

// A new empty folder inside the private home, removed with it.
QString NewScratchFolder(const QString& hint = QStringLiteral("scratch"));

}  // namespace TestEnvironment
