#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The maker's pages that the program opens in the user's default browser, and the two hand-offs
// every such window shares: the browser itself and the message when it cannot be reached.
// Main thread.
namespace CoreWhiteLabel {

inline constexpr char kBrowserMessage[] =
    "The webpage could not be opened. Check that a web browser is available, then try again.";

// Hands `url` to the default browser; false when the desktop refused it. Tests install a fake.
bool OpenInBrowser(const QUrl& url);
void SetBrowser(std::function<bool(const QUrl&)> browser);

// A modal notice with no parent (tests install a collector).
void ShowWebMessage(const QString& message);
void SetMessageSink(std::function<void(const QString&)> sink);

// Opens "/privacy.php", "/account/" or "/account/delete.php" (letter case ignored) of the
// maker's site with "?desktop=1"; any other path opens nothing and says nothing.
void OpenAccountWebsitePage(const QString& path);
void OpenPrivacyPolicy();
void OpenAccountWebsite();
void OpenAccountDeletion();

// Brings the open account window forward, else opens a new one.
void AskCreateAccount();

}  // namespace CoreWhiteLabel
