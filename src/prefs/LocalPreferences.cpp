/*
 * Adds the application's own entries to the defaults table and passes the load step on to the
 * recent-files loader.
 */
#include "prefs/LocalPreferences.h"

#include <QString>

#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"

namespace LocalPreferences {

// Called from CorePreferences::Load once the table exists; any earlier call would throw.
void SetupLocalDefaults() {
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("ShowWelcomeMessage"), true);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("RecentFiles"), QString());
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorRecoveryEnabled"), true);
}

void LoadLocalPreferences() { ApplicationIdentity::LoadRecentFiles(); }

void SaveLocalPreferences() {}

}  // namespace LocalPreferences
