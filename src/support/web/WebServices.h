#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// What every web service of the program shares: the site, the addresses built on it, the
// failure line, the running system's name and version, the network state and the clock.
// Main thread.
namespace CoreWhiteLabel {

// The maker's web site: https, host and optional port, no trailing slash (the build's default
// unless the preference "WebServiceSite" holds an https://host[:port] address).
QString SiteAddress();

// The version-check, notice and usage-report addresses.
QString UpdateCheckURL();
QString WebNoticesURL();
QString ActivityURL();

// One debug-log line: service + " failed (" + code + "): " + message, the usage-report token
// replaced by "[redacted]", cut to 2,048 characters. Never raises.
void ReportWebServiceFailure(const QString& service, const QString& message, qint64 code);

// The usage-report token last read or stored in this run, kept for redaction when the stored
// one cannot be read.
void RememberToken(const QString& token);
QString RememberedToken();

// The running system as the web services name it (os-release NAME and VERSION_ID).
QString SystemName();
QString SystemVersion();

// Seconds since 1970 UTC; tests install a fake clock.
double Now();
void SetClock(std::function<double()> clock);

// False only when the system reports that no network is reachable; an unknown state counts as
// connected. Tests install a fake.
bool NetworkConnected();
void SetNetworkProbe(std::function<bool()> probe);

}  // namespace CoreWhiteLabel

// Texts and links that come from the maker's site and reach the user. Shared by every window
// that shows them (update window, notice window, bug reporter, Settings).
namespace WebText {

// Plain text for a label: line breaks and tabs become spaces, other control and format
// characters are dropped, and the text is cut to `maximum` characters (with "…" at the end).
QString ServerTextForDisplay(const QString& text, qsizetype maximum);

// A server's reply for a message box: the plain text of a web page (tags, scripts, styles and
// the page's head left out, character references read) or the reply as it stands, in at most
// maximumLines non-blank lines of at most maximumLine characters each, as ServerTextForDisplay
// cuts them; "…" ends the last line when more followed.
QString ServerReplyForDisplay(const QString& text, int maximumLines, qsizetype maximumLine);

// True for a link that may be opened in the browser: https, no user or password, and the host
// of the maker's site or one of its subdomains.
bool IsSiteLink(const QUrl& url);
bool IsSiteLink(const QUrl& url, const QString& site);

// A feed text the XML parser may read: at most maximumBytes in UTF-8 and no document type
// declaration anywhere (any letter case). Both the update feed and the notice feed refuse others.
bool IsAcceptableFeed(const QString& text, qsizetype maximumBytes);

}  // namespace WebText
