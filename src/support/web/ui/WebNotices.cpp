/*
 * Fetches the web notice feed and opens a window for a notice the user has not yet dealt with.
 * CheckForWebNotices sends the request through the shared checker in gChecker, and the reply comes
 * back to that object's Event_ methods. Those that report or show something first ask Current(),
 * so a reply to a replaced checker, or one that arrives after notices are switched off, has no
 * effect. SetWebsiteNoticesEnabled stores the user's choice and uses gBlocked to keep notices off
 * until that choice has been read back.
 */
#include "support/web/ui/WebNotices.h"

#include "controls/HTMLViewerBRV.h"
#include "core/RuntimeException.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "support/web/NoticeFeed.h"
#include "support/web/UsageReport.h"
#include "support/web/WebServices.h"
#include "support/web/ui/wndWebNotice.h"
#include "windows/AppWindows.h"

namespace {

WebNotices* gChecker = nullptr;
// Overrides the saved preference for this run: while it is true, WebsiteNoticesEnabled returns
// false whatever is stored.
bool gBlocked = false;

const QString kService = QStringLiteral("Web notices");

void Report(const QString& message, qint64 code) { CoreWhiteLabel::ReportWebServiceFailure(kService, message, code); }

}  // namespace

WebNotices::WebNotices(QObject* parent) : HTTPSocketBRV(parent) { SetMaximumReplyBytes(NoticeFeed::kMaximumBytes); }

// Tested when a reply arrives, not when the request is sent, because the checker or the setting
// may have changed in between.
bool WebNotices::Current() const { return gChecker == this && CoreWhiteLabel::WebsiteNoticesEnabled(); }

void WebNotices::Event_Error(const RuntimeException& error) {
  if (Current()) Report(error.Message(), error.ErrorNumber());
}

void WebNotices::Event_HeadersReceived(const QString&, int) {
  CoreBasicUI::DebugLogBRV(QStringLiteral("WebNotices.HeadersReceived()"));
}

void WebNotices::Event_ContentTooLarge(const QString&, int status) {
  if (!Current()) return;
  // The HTTP failure is reported ahead of the size, so an oversized error page with status 500 is
  // logged as HTTP 500.
  if (status < 200 || status > 299) {
    Report(QStringLiteral("The server returned HTTP ") + QString::number(status), status);
    return;
  }
  Report(QStringLiteral("The response exceeded the supported size."), 0);
}

void WebNotices::Event_ContentReceived(const QString&, int status, const QString& content) {
  if (!Current()) return;
  try {
    if (status < 200 || status > 299) {
      Report(QStringLiteral("The server returned HTTP ") + QString::number(status), status);
      return;
    }
    // The limit is in bytes, so the text is measured as UTF-8: "é" is one QString character but
    // counts as two.
    if (content.toUtf8().size() > NoticeFeed::kMaximumBytes) {
      Report(QStringLiteral("The response exceeded the supported size."), 0);
      return;
    }
    const NoticeFeed feed = NoticeFeed::Read(content);
    if (!feed.parsed) {
      Report(QStringLiteral("The response was not valid notice XML."), 0);
      return;
    }
    if (!feed.hasNotice) {
      CoreBasicUI::DebugLogBRV(
          QStringLiteral("WebNotices.PageReceived(); There was no notice for this product in the Web Notice XML feed."));
      return;
    }
    // A notice without a positive identifier could never be told apart from others like it.
    if (feed.identifier <= 0) {
      Report(QStringLiteral("The notice has no valid identifier."), 0);
      return;
    }
    if (NoticeFeed::ReadList(QStringLiteral("WebNoticesAcknowledged")).contains(feed.identifier)) return;
    if (NoticeFeed::ReadList(QStringLiteral("WebNoticesIgnored")).contains(feed.identifier)) return;
    CoreBasicUI::DebugLogBRV(QStringLiteral("WebNotices.PageReceived(); Showing Notice..."));
    // A notice already on screen is not opened twice. A window marked ClosedForSureBRV does not
    // count as open.
    for (QWidget* widget : AppWindows::Ordered()) {
      auto* open = qobject_cast<wndWebNotice*>(widget);
      if (open && !open->ClosedForSureBRV && open->ThisUUID == feed.identifier) return;
    }
    auto* window = new wndWebNotice();
    window->ThisUUID = feed.identifier;
    window->htmlMessage->LoadTemporaryPageBRV(feed.message);
    window->Show(QString(), false);
  } catch (const RuntimeException& error) {
    Report(error.Message(), error.ErrorNumber());
  } catch (const std::exception& error) {
    Report(QString::fromUtf8(error.what()), 0);
  }
}

namespace CoreWhiteLabel {

WebNotices* xWebNoticeChecker() { return gChecker; }

void SetWebNoticeChecker(WebNotices* checker) {
  // gChecker changes before the old checker is closed, so an event raised by closing it fails
  // Current(). deleteLater puts off the deletion to the event loop, as the old checker may still
  // be running one of its own handlers.
  WebNotices* old = gChecker;
  gChecker = checker;
  if (old && old != checker) {
    try {
      old->CloseBRV();
    } catch (const RuntimeException& error) {
      ReportWebServiceFailure(QStringLiteral("News request cleanup"), error.Message(), error.ErrorNumber());
    }
    old->deleteLater();
  }
}

bool WebsiteNoticesBlocked() { return gBlocked; }

void ResetWebNoticesForTesting() {
  SetWebNoticeChecker(nullptr);
  gBlocked = false;
}

bool WebsiteNoticesEnabled() {
  try {
    return CorePreferences::HasInitialized() && !gBlocked &&
           !CorePreferences::GetPrefsBoolValue(QStringLiteral("WebNoticesCheckDisabled"));
  } catch (...) {
    return false;
  }
}

void CheckForWebNotices() {
  try {
    ReportActivity(false);
    if (!WebsiteNoticesEnabled() || !gChecker || gChecker->LikelyBusy || !NetworkConnected()) return;
    gChecker->Get(WebNoticesURL());
  } catch (const RuntimeException& error) {
    ReportWebServiceFailure(kService, error.Message(), error.ErrorNumber());
  }
}

// Returns whether the choice was stored, not whether notices are on: switching them off
// successfully also gives true. The block and the removal of the checker come first, so no earlier
// request can show a notice while the preferences change.
bool SetWebsiteNoticesEnabled(bool value) {
  gBlocked = true;
  SetWebNoticeChecker(nullptr);
  if (!CorePreferences::HasInitialized()) return false;
  const QString consentKey = QStringLiteral("Brevant.Notices.Consent.v1");
  const QString disabledKey = QStringLiteral("WebNoticesCheckDisabled");
  bool verified = false;
  try {
    SavePrivacyChoice(consentKey, disabledKey, value);
    // Both keys must read back as written: for value true, consent true and disabled false.
    if (CorePreferences::GetPrefsBoolValue(consentKey, QString(), true) == value)
      verified = CorePreferences::GetPrefsBoolValue(disabledKey, QString(), true) == !value;
  } catch (const RuntimeException& error) {
    ReportWebServiceFailure(QStringLiteral("News preference"), error.Message(), error.ErrorNumber());
  }
  if (verified) {
    gBlocked = !value;
    if (value) {
      SetWebNoticeChecker(new WebNotices());
      CheckForWebNotices();
    }
    return true;
  }
  // The choice could not be confirmed, so "off" is written instead. gBlocked is still true from
  // the start, which keeps notices off even if this write fails too.
  try {
    SavePrivacyChoice(consentKey, disabledKey, false);
  } catch (const RuntimeException& error) {
    ReportWebServiceFailure(QStringLiteral("News preference"), error.Message(), error.ErrorNumber());
  }
  return false;
}

}  // namespace CoreWhiteLabel
