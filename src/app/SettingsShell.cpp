/*
 * Ties EditPreferences, the object name of MenuBarMain's Settings entry, to showing the
 * preferences window.
 */
#include "app/SettingsShell.h"

#include "app/AppServices.h"
#include "support/settings/ui/wndPreferences.h"

namespace SettingsShell {

void Install() {
  AppServices::SetCommand(QStringLiteral("EditPreferences"), [] { wndPreferences::ShowPreferencesWindow(); });
}

}  // namespace SettingsShell
