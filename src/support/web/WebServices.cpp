/*
 * Builds the request addresses from the site setting and the system description, writes failure
 * lines with the token taken out, and answers for the time and the network state, both of which a
 * test can replace. A second group of functions makes server text fit to show and decides which
 * feeds and links are accepted. Its longest path is ServerReplyForDisplay, which reduces a page to
 * text, splits it into lines and sends each through ServerTextForDisplay. The remembered token,
 * the clock and the probe are shared state that lasts for the whole run.
 */
#include "support/web/WebServices.h"

#include <QDateTime>
#include <QNetworkInformation>
#include <QRegularExpression>

#include <cstdio>

#include "core/CharacterReferences.h"
#include "platform/SystemRelease.h"
#include "platform/WebServiceSite.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "support/web/HTTPSocketBRV.h"

namespace CoreWhiteLabel {

namespace {

QString gRememberedToken;
std::function<double()> gClock;
std::function<bool()> gNetworkProbe;

QString Encoded(const QString& text) { return HTTPSocketBRV::URLEncode(text); }

}  // namespace

QString SiteAddress() {
  return WebServiceSite::Resolve(CorePreferences::GetPrefsStrValue(QString::fromLatin1(WebServiceSite::kPreferenceKey)));
}

// Each variable value is encoded on its own, so a space or an ampersand in a system name stays
// inside its parameter and cannot start another one.
QString UpdateCheckURL() {
  return SiteAddress() + QStringLiteral("/postback/versioncheck.php?fullappname=") + Encoded(QStringLiteral("Norvalk")) +
         QStringLiteral("&appversion=") + Encoded(ApplicationIdentity::Version()) + QStringLiteral("&sysplatform=") +
         Encoded(SystemName()) + QStringLiteral("&sysversion=") + Encoded(SystemVersion()) +
         QStringLiteral("&type=normal&activity=0");
}

QString WebNoticesURL() {
  return SiteAddress() + QStringLiteral("/postback/checkannouncements.php?productsku=") +
         Encoded(QStringLiteral("Norvalk")) + QStringLiteral("&shortversion=") + Encoded(ApplicationIdentity::Version()) +
         QStringLiteral("&osname=") + Encoded(SystemName()) + QStringLiteral("&osversion=") + Encoded(SystemVersion()) +
         QStringLiteral("&appstore=") + Encoded(QStringLiteral("False")) + QStringLiteral("&setapp=") +
         Encoded(QStringLiteral("False")) + QStringLiteral("&activity=0");
}

QString ActivityURL() { return SiteAddress() + QStringLiteral("/postback/activity.php"); }

void RememberToken(const QString& token) {
  // An empty token leaves the earlier one in place, so a failure logged after the stored token is
  // gone can still be redacted.
  if (!token.isEmpty()) gRememberedToken = token;
}
QString RememberedToken() { return gRememberedToken; }

void ReportWebServiceFailure(const QString& service, const QString& message, qint64 code) {
  QString detail = message;
  try {
    QString token;
    try {
      token = CorePreferences::GetProtectedPreference(QStringLiteral("Brevant.Activity.Token.v1"));
      RememberToken(token);
    } catch (...) {
      // A stored value that cannot be read is no token; the one known in this run still is.
      token = gRememberedToken;
    }
    if (!token.isEmpty()) detail.replace(token, QStringLiteral("[redacted]"), Qt::CaseInsensitive);
    // Reached with a different value only when the stored token is now empty: a token just read
    // has been remembered already, and a failed read falls back to the remembered one.
    if (!gRememberedToken.isEmpty() && gRememberedToken != token)
      detail.replace(gRememberedToken, QStringLiteral("[redacted]"), Qt::CaseInsensitive);
  } catch (...) {
    // When redaction itself fails, the whole message is dropped, because it may still contain the
    // token.
    detail = QStringLiteral("Failure details unavailable.");
  }
  // Cut after the redaction: cutting first could leave the front part of a token at the end, which
  // the search for the full token would miss. The limit covers the detail alone; service and code
  // are added afterwards.
  detail.truncate(2048);
  const QString line = service + QStringLiteral(" failed (") + QString::number(code) + QStringLiteral("): ") + detail;
  try {
    CoreBasicUI::DebugLogBRV(line);
  } catch (...) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  }
}

QString SystemName() { return SystemRelease::Current().name; }
QString SystemVersion() { return SystemRelease::Current().version; }

double Now() {
  // An empty function counts as no clock, so SetClock with an empty one goes back to the system
  // time. Milliseconds become a fraction: 1500 gives 1.5.
  if (gClock) return gClock();
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}
void SetClock(std::function<double()> clock) { gClock = std::move(clock); }

bool NetworkConnected() {
  if (gNetworkProbe) return gNetworkProbe();
  // Loading is tried once, on the first call made without a probe, and the result holds for the
  // run. Without a backend the answer is true, so a check is attempted rather than withheld.
  static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  if (!loaded || !QNetworkInformation::instance()) return true;
  return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
}
void SetNetworkProbe(std::function<bool()> probe) { gNetworkProbe = std::move(probe); }

}  // namespace CoreWhiteLabel

namespace WebText {

bool IsAcceptableFeed(const QString& text, qsizetype maximumBytes) {
  // The limit counts UTF-8 bytes, not QString characters: "é" is one character but two bytes.
  // Custom XML entities are declared in a document type declaration, so refusing it keeps them out
  // too.
  return text.toUtf8().size() <= maximumBytes && !text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive);
}

QString ServerTextForDisplay(const QString& text, qsizetype maximum) {
  QString plain;
  plain.reserve(std::min(text.size(), maximum + 1));
  for (const QChar c : text) {
    // Collecting one character more than allowed is enough to know that the text must be cut, and
    // a very long text is not read to its end.
    if (plain.size() > maximum) break;
    if (c == u'\n' || c == u'\r' || c == u'\t') {
      plain.append(u' ');
    } else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
               c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
      continue;
    } else {
      plain.append(c);
    }
  }
  if (plain.size() > maximum) {
    // One place is kept for the ellipsis. With a maximum of 5, "abcdefgh" is collected as
    // "abcdef", shortened to "abcd" and shown as "abcd…".
    plain.truncate(std::max<qsizetype>(0, maximum - 1));
    // A cut never leaves half of a surrogate pair.
    if (!plain.isEmpty() && plain.back().isHighSurrogate()) plain.chop(1);
    plain.append(QChar(0x2026));
  }
  return plain;
}

namespace {

// The page without what a browser does not show as text: comments, and the head, scripts,
// styles and title with their contents. One pass: an unclosed one hides the rest of the page.
QString WithoutHiddenParts(const QString& page) {
  // The word boundary keeps "<header" from being taken for "<head", which would hide visible text.
  static const QRegularExpression opening(QStringLiteral("<!--|<(head|script|style|title)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype at = 0;
  for (;;) {
    const QRegularExpressionMatch match = opening.match(page, at);
    if (!match.hasMatch()) {
      out += QStringView(page).mid(at);
      break;
    }
    out += QStringView(page).mid(at, match.capturedStart() - at);
    const QString element = match.captured(1);
    const QString closing = element.isEmpty() ? QStringLiteral("-->") : QStringLiteral("</") + element;
    qsizetype end = page.indexOf(closing, match.capturedEnd(), Qt::CaseInsensitive);
    // A closing tag may have spaces before its bracket, so the skip runs to the next ">". For a
    // comment the end is the "-->" itself: in "a<!--x-->b" it is found at 6, and reading goes on
    // at 9 with "b".
    if (end >= 0 && !element.isEmpty()) end = page.indexOf(u'>', end);
    if (end < 0) break;
    at = end + (element.isEmpty() ? closing.size() : 1);
  }
  return out;
}

// The text a browser would show of a page, one line per block.
QString PageText(QString page) {
  static const QRegularExpression block(
      QStringLiteral("<\\s*/?\\s*(br|p|div|h[1-6]|li|dt|dd|tr|table|ul|ol|hr|pre|blockquote|center|address|"
                     "section|article|header|footer|body|html)\\b[^>]*>"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  // In markup a line break of the source is a space; the blocks make the lines.
  page.replace(u'\r', u' ').replace(u'\n', u' ');
  // Hidden parts go first, while their tags can still be found; removing tags earlier would leave
  // script and style source behind as text.
  page = WithoutHiddenParts(page);
  page.replace(block, QStringLiteral("\n"));
  page.remove(tag);
  // Decoded last, so that "&lt;b&gt;" shows as "<b>" instead of being removed as a tag.
  return CharacterReferences::Decode(page, CharacterReferences::Names::AnyCase);
}

}  // namespace

QString ServerReplyForDisplay(const QString& text, int maximumLines, qsizetype maximumLine) {
  static const QRegularExpression markup(QStringLiteral("</?[A-Za-z!][^<>]*>"));
  // A few lines are wanted: the start of a long reply holds them.
  const QString start = text.left(65536);
  const QString plain = start.contains(markup) ? PageText(start) : start;
  QStringList lines;
  bool more = false;
  for (const QString& line : plain.split(u'\n')) {
    // The inner call cannot cut, since its result is never longer than the line; it only cleans.
    // Spaces are then collapsed before the outer call measures, so padding does not use up the
    // maximum.
    const QString shown = ServerTextForDisplay(ServerTextForDisplay(line, line.size()).simplified(), maximumLine);
    if (shown.isEmpty()) continue;
    if (lines.size() >= maximumLines) {
      more = true;
      break;
    }
    lines.append(shown);
  }
  // With two lines allowed, "A", a blank line, "B" and "C" give "A" and "B…". A line already
  // ending in an ellipsis gets no second one.
  if ((more || start.size() < text.size()) && !lines.isEmpty() && !lines.back().endsWith(QChar(0x2026)))
    lines.back().append(QChar(0x2026));
  return lines.join(u'\n');
}

bool IsSiteLink(const QUrl& url, const QString& site) {
  const QUrl siteUrl(site);
  const QString siteHost = siteUrl.host().toLower();
  if (!url.isValid() || siteHost.isEmpty()) return false;
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return false;
  if (!url.userName().isEmpty() || !url.password().isEmpty()) return false;
  const QString host = url.host().toLower();
  if (host.isEmpty()) return false;
  return host == siteHost || host.endsWith(u'.' + siteHost);
}

bool IsSiteLink(const QUrl& url) { return IsSiteLink(url, CoreWhiteLabel::SiteAddress()); }

}  // namespace WebText
