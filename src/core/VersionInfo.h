#pragma once

#include <QString>

// Versions and the running system, part of the GlobalMethods module.
namespace GlobalMethods {

// 1 when a is newer, -1 when older, 0 when equal; only the first three parts count.
int CompareVersions(const QString& a, const QString& b);
// True unless `version` is newer than the running system's version.
bool IsAtLeastOSVersion(const QString& version);
// "major.minor.patch", always three numbers; with numbersOnly false the system's name first.
QString GetSystemVersion(bool numbersOnly);
// The application's name, "Norvalk" when it has none.
QString GetBundleName();

// The debug mode read once at launch (the stored "ShowDebugMenu"); later changes of the
// preference do not show until the next launch. Main thread.
bool DebuggingEnabledBRV();
// Start-up records the launch value here, once.
void SetLaunchDebugMode(bool enabled);

}  // namespace GlobalMethods
