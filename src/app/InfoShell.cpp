/*
 * Registers the Help commands and the rating prompt as callbacks; no window is created until one
 * of them is called. Command names must match those used for lookup, apart from letter case.
 */
#include "app/InfoShell.h"

#include "app/AppServices.h"
#include "app/Startup.h"
#include "support/account/ui/WebPages.h"
#include "support/info/ui/wndAbout.h"
#include "support/info/ui/wndRate.h"
#include "support/info/ui/wndVersionHistory.h"

namespace InfoShell {

void Install() {
  AppServices::SetCommand(QStringLiteral("HelpAbout"), [] { wndAbout::ShowAboutWindow(); });
  AppServices::SetCommand(QStringLiteral("HelpReleaseNotes"), [] { wndVersionHistory::ShowReleaseNotes(); });
  AppServices::SetCommand(QStringLiteral("HelpSubscribe"), [] { CoreWhiteLabel::AskCreateAccount(); });
  Startup::Services().askToRate = [] { wndRate::AskToRate(); };
}

}  // namespace InfoShell
