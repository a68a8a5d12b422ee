#pragma once

#include <QString>

#include <functional>

// What the preference store needs of the application object: its bundle identifier, its
// version and the loader of its own values. The application shell fills in the loader.
namespace ApplicationIdentity {

// The build's bundle identifier unless replaced (tests try an empty one).
QString BundleIdentifier();
void SetBundleIdentifier(const QString& identifier);

// The application object's version text (QCoreApplication::applicationVersion()).
QString Version();

// Called by LocalPreferences.LoadLocalPreferences; reads "RecentFiles" into the shell's list.
void SetRecentFilesLoader(std::function<void()> loader);
void LoadRecentFiles();

}  // namespace ApplicationIdentity
