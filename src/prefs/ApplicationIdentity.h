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

// The copyright text shown beside the version: the version, then the maker's notice. A
// "[THIS_YEAR]" marker in it is filled by the window that shows it.
QString Copyright();
void SetCopyright(const QString& text);  // empty: back to the built-in text

// Called by LocalPreferences.LoadLocalPreferences; reads "RecentFiles" into the shell's list.
void SetRecentFilesLoader(std::function<void()> loader);
void LoadRecentFiles();

}  // namespace ApplicationIdentity
