#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class RuntimeException;

class HTTPSocketBRV;

// The anonymous usage report: consent, installation identity, when a report is due, the request,
// the reply, the stored schedule and the back-off. Main thread.
namespace CoreWhiteLabel {

struct ActivityState {
  HTTPSocketBRV* mActivityConnection = nullptr;
  double mActivityRequestStartedAt = 0;
  QString mActivityPendingContext;
  QString mActivityPendingInstallation;
  QString mActivityPendingToken;
  bool mActivityPendingTokenProvided = false;
  bool mActivityTokenResetAttempted = false;
  bool mActivityRecoveredConflict = false;
  double mActivityNextAttemptAt = 0;
  int mActivityFailureCount = 0;
  bool mActivityRetryNeeded = false;
  QString mActivityAcknowledgedContext;
  double mActivityAcknowledgedAt = 0;
  bool mActivityConsentBlocked = false;
};
ActivityState& Activity();
// Forgets the run-time state (tests); a request in flight is closed.
void ResetActivityForTesting();

// Whether start-up has been handled; the shell installs its own probe.
void SetStartupHandledProbe(std::function<bool()> probe);

void ReportActivity(bool force);
bool ActivityReportingEnabled();
bool SetActivityReportingEnabled(bool value);
// Raises IOException when a write cannot be synchronised; the second key is then not written.
void SavePrivacyChoice(const QString& consentKey, const QString& disabledKey, bool value);
QString ActivityInstallationID();
QString ActivityChannel();
QString ActivityContext();
bool ActivityHexValue(const QString& text, qsizetype length);
void ActivitySynchronizePreferences();
void ActivityReleaseConnection();
void ActivityRequestFailed();
void ActivityContentReceived(HTTPSocketBRV* connection, const QString& url, int status, const QString& content);
void ActivityError(HTTPSocketBRV* connection, const RuntimeException& error);

// The largest reply read.
inline constexpr qsizetype kActivityReplyLimit = 8192;
// The delay after `failures` failures in a row (1 to 6).
double ActivityBackoffSeconds(int failures);

}  // namespace CoreWhiteLabel
