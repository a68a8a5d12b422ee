#pragma once

#include <QString>

#include <functional>

// Tells the user, once a run for each file, when the preference files lose what was set: a file
// that cannot be written (the changes hold only until quit) or one that could not be read and was
// set aside (the defaults are in effect). Without this the store only logs it.
namespace PreferenceNotices {

// Puts the notices on the shared store's channel; each is shown once the current event is over.
// Held, they wait for Release: at start, until the first windows are up and no document of the
// launch is still reading its file, so that a notice is neither taken for the first window,
// shown over none, nor covered by a document window that comes up after it.
void Install(bool held = false);
void Release();

// Shows a notice's text; tests put their own in. Empty: a box over the active window.
void SetShower(std::function<void(const QString&)> shower);

// Forgets which files were told of. For tests.
void ResetForTesting();

}  // namespace PreferenceNotices
