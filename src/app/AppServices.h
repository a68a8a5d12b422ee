#pragma once

#include <QString>

#include <functional>

#include "app/DocumentWindows.h"

// What the shell files install for the areas below before the application object exists
// (main.cpp runs their Install steps first): menu commands of services, and the background
// services the quit stops.
// App reads them when it needs them. Main thread only.
namespace AppServices {

using Command = std::function<void()>;

// Commands such as "EditPreferences", "HelpAbout" or "WindowRecoverText"; names ignore case.
void SetCommand(const QString& name, Command command);
Command CommandFor(const QString& name);

// The text-recovery and file-metadata services; null means none (idle).
void SetTextRecovery(BackgroundService* service);
BackgroundService* TextRecovery();
void SetFileMetadata(BackgroundService* service);
BackgroundService* FileMetadata();

// Steps that prepare what the first windows need (fonts, say) while the launch waits for its
// documents' dispatch: run once, in the order added, right after that wait has begun.
void AddLaunchWaitStep(Command step);
void RunLaunchWaitSteps();

// Forgets everything installed (tests).
void Reset();

}  // namespace AppServices
