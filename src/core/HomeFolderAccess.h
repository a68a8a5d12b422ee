#pragma once

#include <QString>

#include <memory>

#include "core/HomeFolderPlatform.h"

class QObject;

// Access to the user's real home folder, also from inside a sandbox. Main thread only.
namespace GlobalMethods {

// Process-wide state; an empty path means none.
struct HomeFolderState {
  QString xHomeStatic;   // the real home as last determined
  QString xHomeURL;      // the folder whose scoped access was last started
  bool xHomeWasAccessed = false;
};
HomeFolderState& HomeState();
// Start-up clears the state before it checks the home folder.
void ResetHomeFolderState();

// Replaces the system layer (tests install a fake). Never null.
void SetHomeFolderPlatform(std::shared_ptr<HomeFolderPlatform> platform);
HomeFolderPlatform& CurrentHomeFolderPlatform();

bool IsSandboxed();
// The real home folder (cached after the first success); "" when none can be formed.
QString UserHomeActualBRV();
// True when a usable home folder is available at return (then in HomeState().xHomeStatic).
// The dialog is shown only when sandboxed, nothing else works and `mayAsk` is true.
bool EnsureHomeFolderScope(QObject* window, bool mayAsk);
// Ends the scoped access the state records, if any; the folder stays recorded.
void StopHomeFolderAccess();

}  // namespace GlobalMethods
