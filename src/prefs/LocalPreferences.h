#pragma once

// The application's own defaults and the values loaded and saved with the preference store.
namespace LocalPreferences {

void SetupLocalDefaults();
// Loads the recent-files list; runs after the store is marked loaded.
void LoadLocalPreferences();
// Nothing to do: the shell writes "RecentFiles" whenever the list changes.
void SaveLocalPreferences();

}  // namespace LocalPreferences
