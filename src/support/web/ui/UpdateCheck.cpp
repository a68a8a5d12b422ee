/*
 * Runs the software update check from request to result. ShowCheckForUpdates installs a fresh
 * engine as the shared checker and starts it; the reply goes through Reply to ParsePage, which
 * opens or reuses an update window, while a failed request ends in Event_Error. Two things decide
 * whether an event still counts: the engine must be the shared one, and its request address must
 * not be empty. An engine that has been replaced therefore cannot change windows or progress.
 * Progress is sent to every registered pane that is still alive.
 */
#include "support/web/ui/UpdateCheck.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>

#include "controls/HTMLViewerBRV.h"
#include "core/RuntimeException.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"
#include "support/web/UpdateFeed.h"
#include "support/web/UsageReport.h"
#include "support/web/WebServices.h"
#include "support/web/ui/wndUpdateAvailable.h"
#include "windows/AppWindows.h"

namespace {

// Owned here: SetUpdateChecker closes the engine it replaces and schedules its deletion, so the
// pointer should not be overwritten directly while it holds one.
LegacyUpdateEngine* gChecker = nullptr;

const QString kChecking = QStringLiteral("Checking for updates\u2026");
const QString kLastMessage = QStringLiteral("SoftwareUpdateLastMsg");

void Progress(int value, int maximum, bool busy, const QString& message) {
  CoreWhiteLabel::SoftwareUpdateProgress(value, maximum, busy, message);
}

void Report(const QString& service, const RuntimeException& error) {
  CoreWhiteLabel::ReportWebServiceFailure(service, error.Message(), error.ErrorNumber());
}

// The installed version as three plain numbers.
QString InstalledVersion() {
  const QStringList parts = ApplicationIdentity::Version().split(u'.');
  QStringList numbers;
  for (int index = 0; index < 3; ++index) numbers << QString::number(parts.value(index).toLongLong());
  return numbers.join(u'.');
}

}  // namespace

LegacyUpdateEngine::LegacyUpdateEngine(QObject* parent) : HTTPSocketBRV(parent) {
  SetMaximumReplyBytes(UpdateFeed::kMaximumBytes);
}

bool LegacyUpdateEngine::IsShared() const { return gChecker == this; }

wndUpdateAvailable* LegacyUpdateEngine::ManualWindow() const { return mManualWindow.data(); }

void LegacyUpdateEngine::Get(const QString& url) {
  if (!IsShared() || LikelyBusy) return;
  // Set before the request starts, because the event handlers ignore an engine without an address.
  mUpdateRequestURL = url;
  // Certificates are always validated and redirects never followed by the request base.
  if (showAllNotices) PresentManualStatus(kChecking, true, true);
  HTTPSocketBRV::Get(url);
}

void LegacyUpdateEngine::PresentManualStatus(const QString& message, bool busy, bool create) {
  if (!IsShared()) return;
  wndUpdateAvailable* window = mManualWindow.data();
  // A window that is closing counts as none. With create false the message is then dropped, so a
  // result does not bring back a window the user has closed; with create true a new window is
  // made.
  if (window && window->IsClosing()) window = nullptr;
  if (!window && create) {
    window = new wndUpdateAvailable();
    mManualWindow = window;
  }
  if (!window) return;
  window->ConfigureCheckResult(message, busy);
  window->ShowCentred();
}

void LegacyUpdateEngine::AdoptManualWindow(LegacyUpdateEngine* previous) {
  if (!previous || previous == this) return;
  mManualWindow = previous->mManualWindow;
  // The window belongs to one engine at a time. Once the old engine has let go, CancelManualCheck
  // on it no longer matches this window and returns at once.
  previous->mManualWindow = nullptr;
}

void LegacyUpdateEngine::CancelManualCheck(wndUpdateAvailable* window) {
  if (window != mManualWindow.data()) return;
  mManualWindow = nullptr;
  if (!IsShared()) return;
  mUpdateRequestURL.clear();
  // Installing an idle engine closes this one and its request. Deletion is deferred, so this
  // object is still valid for the rest of the method.
  CoreBasicUI::SetUpdateChecker(new LegacyUpdateEngine());
  Progress(0, 0, false, QString());
}

void LegacyUpdateEngine::Event_ReceivingProgressed(qint64 received, qint64 total, const QByteArray& data) {
  if (!IsShared() || mUpdateRequestURL.isEmpty()) return;
  // Without a known total no percentage can be formed, so the panes get a maximum of 0 with the
  // busy flag. Otherwise 3000 received, a block of 1000 and a total of 8000 give 50.
  if (total <= 0) {
    Progress(0, 0, true, QStringLiteral("Checking..."));
    return;
  }
  const int percent = static_cast<int>(static_cast<double>(received + data.size()) / static_cast<double>(total) * 100.0);
  Progress(percent, 100, true, QStringLiteral("Checking..."));
}

void LegacyUpdateEngine::Event_ContentReceived(const QString& url, int status, const QString& content) {
  if (!IsShared() || mUpdateRequestURL.isEmpty() || url.compare(mUpdateRequestURL, Qt::CaseInsensitive) != 0) return;
  Reply(url, status, &content);
}

void LegacyUpdateEngine::Event_ContentTooLarge(const QString& url, int status) {
  if (!IsShared() || mUpdateRequestURL.isEmpty() || url.compare(mUpdateRequestURL, Qt::CaseInsensitive) != 0) return;
  Reply(url, status, nullptr);
}

void LegacyUpdateEngine::Reply(const QString& url, int status, const QString* content) {
  // Saving preferences and opening or closing windows can run other code that deletes this engine,
  // so members are used afterwards only while this pointer is still set.
  const QPointer<LegacyUpdateEngine> self(this);
  try {
    QString message;
    if (status < 200 || status > 299) {
      message = QStringLiteral("The update server could not complete this request. Please try again.");
      CoreWhiteLabel::ReportWebServiceFailure(QStringLiteral("Software updates"),
                                              QStringLiteral("The server returned HTTP ") + QString::number(status),
                                              status);
    } else if (!content || content->toUtf8().size() > UpdateFeed::kMaximumBytes) {
      message = QStringLiteral("The update response could not be read. Please try again later.");
      CoreWhiteLabel::ReportWebServiceFailure(QStringLiteral("Software updates"),
                                              QStringLiteral("The response exceeded the supported size."), 0);
    } else {
      // The time is taken on arrival but stored only once ParsePage has returned. A reply that
      // cannot be parsed, is too large or has a failing status leaves the last check time
      // unchanged.
      const QDateTime received = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(CoreWhiteLabel::Now() * 1000.0));
      message = ParsePage(*content);
      CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateLastCheck"), received);
    }
    CorePreferences::SetPrefsValue(kLastMessage, message);
    // When an update window was shown, ParsePage has already released the check window, so this
    // call finds none and does nothing.
    if (self && showAllNotices) PresentManualStatus(message, false, false);
  } catch (const RuntimeException& error) {
    Report(QStringLiteral("Software updates"), error);
    if (self && showAllNotices)
      PresentManualStatus(QStringLiteral("The update response could not be read. Please try again."), false, false);
  } catch (const std::exception& error) {
    CoreWhiteLabel::ReportWebServiceFailure(QStringLiteral("Software updates"), QString::fromUtf8(error.what()), 0);
    if (self && showAllNotices)
      PresentManualStatus(QStringLiteral("The update response could not be read. Please try again."), false, false);
  }
  // If another engine took over in the meantime, the progress shown is that engine's and must not
  // be reset here.
  if (self && IsShared()) {
    mUpdateRequestURL.clear();
    Progress(0, 0, false, QString());
  }
}

void LegacyUpdateEngine::Event_Error(const RuntimeException& error) {
  if (!IsShared() || mUpdateRequestURL.isEmpty()) return;
  // Cleared first, so a further event from the same request is ignored even if the reporting below
  // raises.
  mUpdateRequestURL.clear();
  try {
    Report(QStringLiteral("Software updates"), error);
    const QString message =
        QStringLiteral("The update check could not be completed. Check your internet connection, then try again.");
    CorePreferences::SetPrefsValue(kLastMessage, message);
    if (showAllNotices) PresentManualStatus(message, false, false);
    Progress(0, 0, false, QString());
  } catch (const RuntimeException& failure) {
    Report(QStringLiteral("Software update cleanup"), failure);
  }
}

QString LegacyUpdateEngine::ParsePage(const QString& text) {
  const UpdateFeed feed = UpdateFeed::Read(text, InstalledVersion());
  const QString message = feed.Message();
  if (feed.outcome != UpdateFeed::Outcome::UpdateAvailable) return message;
  // An ignored version is held back only in automatic checks; a user who asks is shown it again.
  // The message is returned either way and gets stored.
  if (!showAllNotices &&
      feed.version.compare(CorePreferences::GetPrefsStrValue(QStringLiteral("SoftwareUpdateIgnoreVersion")),
                           Qt::CaseInsensitive) == 0) {
    return message;
  }
  wndUpdateAvailable* existing = nullptr;
  // Closing one window may destroy another, so the list holds guarded pointers and each is tested
  // before use. Windows for other versions and windows that only show a check's status are
  // collected here.
  QList<QPointer<wndUpdateAvailable>> toClose;
  for (QWidget* widget : AppWindows::Ordered()) {
    auto* window = qobject_cast<wndUpdateAvailable*>(widget);
    if (!window || window->IsClosing()) continue;
    if (window->foundVersion.compare(feed.version, Qt::CaseInsensitive) == 0 && !window->IsCheckOnly()) {
      existing = window;
    } else {
      toClose.append(window);
    }
  }
  // Released first, so closing the check window does not cancel this check.
  mManualWindow = nullptr;
  for (const QPointer<wndUpdateAvailable>& window : toClose) {
    if (window && window != existing) window->close();
  }
  if (existing) {
    // A window already offering this version is brought up again instead of opening a second one.
    existing->Show(QString(), false);
    return message;
  }
  auto* window = new wndUpdateAvailable();
  window->DownloadURL = feed.downloadURL;
  window->foundVersion = feed.version;
  window->lblRequirements->setText(WebText::ServerTextForDisplay(feed.requirements, 512));
  window->RequiredSystemVersionMac = feed.requiredSystemVersion;
  window->htmlReleaseNotes->LoadTemporaryPageBRV(UpdateFeed::ReleaseNotesPage(feed.releaseNotes));
  // Laid out after its texts are set and before it is shown, so the layout can take their content
  // into account.
  window->LayoutUpdatePresentation();
  window->ShowCentred();
  return message;
}

namespace CoreBasicUI {

LegacyUpdateEngine* xUpdateChecker() { return gChecker; }

void SetUpdateChecker(LegacyUpdateEngine* checker) {
  LegacyUpdateEngine* old = gChecker;
  // Switched before the old engine is closed, so whatever events closing raises find it no longer
  // shared and are ignored. Deletion is deferred because the old engine may be the caller, as in
  // CancelManualCheck.
  gChecker = checker;
  if (old && old != checker) {
    try {
      old->CloseBRV();
    } catch (const RuntimeException& error) {
      Report(QStringLiteral("Software update cleanup"), error);
    }
    old->deleteLater();
  }
}

void ShowCheckForUpdates(const QString& text, bool automatic) {
  Q_UNUSED(text);
  try {
    CoreWhiteLabel::ReportActivity(false);
    if (!gChecker) gChecker = new LegacyUpdateEngine();
    if (gChecker->LikelyBusy) {
      if (!automatic) {
        // A manual request joins the check already running: from here on its result is shown in
        // the window, even if it began as an automatic one.
        gChecker->showAllNotices = true;
        gChecker->PresentManualStatus(kChecking, true, true);
      }
      return;
    }
    if (!CoreWhiteLabel::NetworkConnected()) {
      // An automatic check without a network ends silently and leaves the stored message as it
      // was.
      if (!automatic) {
        const QString message = QStringLiteral("Connect to the internet to check for updates, then try again.");
        CorePreferences::SetPrefsValue(kLastMessage, message);
        gChecker->PresentManualStatus(message, false, true);
        Progress(0, 0, false, QString());
      }
      return;
    }
    auto* checker = new LegacyUpdateEngine();
    LegacyUpdateEngine* previous = gChecker;
    // The order matters. The window moves over before the old engine is closed, the new engine
    // must be shared before Get accepts the call, and showAllNotices must be set by then because
    // Get uses it to show the checking status.
    checker->AdoptManualWindow(previous);
    SetUpdateChecker(checker);
    checker->showAllNotices = !automatic;
    Progress(0, 0, true, kChecking);
    checker->Get(CoreWhiteLabel::UpdateCheckURL());
  } catch (const RuntimeException& error) {
    try {
      Report(QStringLiteral("Software updates"), error);
      const QString message = QStringLiteral("The update check could not be started. Please try again.");
      CorePreferences::SetPrefsValue(kLastMessage, message);
      if (gChecker) {
        // Otherwise an engine that failed while starting could still look busy, and the next check
        // would stop at the busy test above.
        gChecker->LikelyBusy = false;
        if (!automatic) gChecker->PresentManualStatus(message, false, true);
      }
      Progress(0, 0, false, QString());
    } catch (const RuntimeException& failure) {
      Report(QStringLiteral("Software update cleanup"), failure);
    }
  }
}

}  // namespace CoreBasicUI

namespace CoreWhiteLabel {

QList<QPointer<QObject>>& xUpdateGUIs() {
  // Guarded pointers turn null when a pane is destroyed, so panes need not sign off; the next
  // progress call removes them.
  static QList<QPointer<QObject>> panes;
  return panes;
}

void AddUpdateGUI(QObject* pane) { xUpdateGUIs().append(QPointer<QObject>(pane)); }

void SoftwareUpdateProgress(int value, int maximum, bool busy, const QString& message) {
  QList<QPointer<QObject>>& panes = xUpdateGUIs();
  // Runs backwards so that a removal does not shift entries still to be visited: with a dead pane
  // at index 1 of 3, removing it moves only the one at 2, which is already done.
  for (qsizetype index = panes.size() - 1; index >= 0; --index) {
    auto* view = dynamic_cast<SoftwareUpdateStatusView*>(panes[index].data());
    if (!view) {
      panes.removeAt(index);
      continue;
    }
    view->UpdateFromStatus(value, maximum, busy, message);
  }
}

}  // namespace CoreWhiteLabel
