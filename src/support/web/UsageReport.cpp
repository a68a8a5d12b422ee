/*
 * Sends a usage report about the installation, version and platform when one is due, and plans the
 * next attempt from the answer. ReportActivity checks consent, schedule and identity, then posts
 * the report; the connection's handlers take the reply, the error or the oversized answer. They
 * act only for the connection held in the shared ActivityState, so a late event of an older one
 * changes nothing. Success is noted in memory and in the preferences, while a failure sets a
 * growing delay. The token, the installation identifier and the time of the last success live in
 * the preferences and so outlast the run.
 */
#include "support/web/UsageReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "core/GlobalHelpers.h"
#include "core/IOException.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"
#include "platform/PreferenceDomains.h"
#include "prefs/MasterDict.h"
#include "support/web/HTTPSocketBRV.h"
#include "support/web/WebServices.h"

namespace CoreWhiteLabel {

namespace {

const QString kConsent = QStringLiteral("Brevant.Activity.Consent.v1");
const QString kDisabled = QStringLiteral("Brevant.Activity.Disabled.v1");
const QString kInstallation = QStringLiteral("Brevant.Activity.Installation.v1");
const QString kToken = QStringLiteral("Brevant.Activity.Token.v1");
const QString kLastContext = QStringLiteral("Brevant.Activity.LastContext.v1");
const QString kLastSuccess = QStringLiteral("Brevant.Activity.LastSuccess.v1");
const QString kInterval = QStringLiteral("Brevant.Activity.Interval.v1");

// While this is empty or returns false, ReportActivity does nothing.
std::function<bool()> gStartupHandled;

using GlobalMethods::Same;

// A stored token that cannot be decrypted counts as none, so a new one is made.
QString ReadToken() {
  try {
    const QString token = CorePreferences::GetProtectedPreference(kToken);
    RememberToken(token);
    return token;
  } catch (const IOException&) {
    return QString();
  }
}

void StoreToken(const QString& token) {
  CorePreferences::SetProtectedPreference(kToken, token);
  RememberToken(token);
}

// Every failed attempt leaves one line with its reason, as the other web services' do.
void Fail(const QString& reason, qint64 code = 0) {
  ReportWebServiceFailure(QStringLiteral("Usage reporting"), reason, code);
  // This also releases the connection and plans the next attempt, so a caller of Fail only has to
  // return.
  ActivityRequestFailed();
}

QString HTTPStatusText(int status) { return QStringLiteral("The server returned HTTP ") + QString::number(status); }

QString NewInstallationID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// A value out of range becomes a whole day rather than the nearest limit: 600 gives 86400, and
// 7200 stays.
double ValidInterval(double interval) { return (interval < 3600 || interval > 86400) ? 86400 : interval; }

}  // namespace

ActivityState& Activity() {
  static ActivityState state;
  return state;
}

void ResetActivityForTesting() {
  // Released before the state is replaced, since the state holds the only pointer to the open
  // connection.
  ActivityReleaseConnection();
  Activity() = ActivityState();
}

void SetStartupHandledProbe(std::function<bool()> probe) { gStartupHandled = std::move(probe); }

// Takes the count after the failure was added: the first waits 300 seconds, the third 3600, the
// fifth and later ones 21600.
double ActivityBackoffSeconds(int failures) {
  switch (failures) {
    case 1: return 300;
    case 2: return 900;
    case 3: return 3600;
    case 4: return 7200;
    default: return 21600;
  }
}

bool ActivityReportingEnabled() {
  // The block in memory outranks the stored keys, so reporting stays off while a choice is being
  // changed or could not be confirmed.
  if (!CorePreferences::HasInitialized() || Activity().mActivityConsentBlocked) return false;
  try {
    const QVariant consent = MasterDict::RawPreference(kConsent);
    const QVariant disabled = MasterDict::RawPreference(kDisabled);
    // With neither key stored reporting is on; a disabled key alone, whatever its value, means
    // off. Consent alone decides by its own value, and with both stored, consent must be true and
    // disabled false.
    if (!consent.isValid()) return !disabled.isValid();
    if (!disabled.isValid()) return consent.toBool();
    if (!consent.toBool()) return false;
    return !disabled.toBool();
  } catch (...) {
    // A choice that cannot be read counts as off.
    return false;
  }
}

void SavePrivacyChoice(const QString& consentKey, const QString& disabledKey, bool value) {
  auto store = CorePreferences::Store();
  const QString domain = ApplicationIdentity::BundleIdentifier();
  // The two keys are stored as opposites. If the second write fails the first one stays, so the
  // caller must not take a throw to mean that nothing changed.
  if (!CorePreferences::AppSetKeyBRV(*store, domain, consentKey, value))
    throw IOException(QStringLiteral("The privacy choice could not be saved."));
  if (!CorePreferences::AppSetKeyBRV(*store, domain, disabledKey, !value))
    throw IOException(QStringLiteral("The privacy choice could not be saved."));
}

bool SetActivityReportingEnabled(bool value) {
  ActivityState& state = Activity();
  // Blocked before anything else, so no report can start between here and the confirmed choice.
  // Only a confirmed "on" lifts the block.
  state.mActivityConsentBlocked = true;
  ActivityReleaseConnection();
  state.mActivityRetryNeeded = false;
  state.mActivityNextAttemptAt = 0;
  state.mActivityFailureCount = 0;
  // The acknowledgement goes too; otherwise ReportActivity could take it as a recent success after
  // reporting is turned on again.
  state.mActivityAcknowledgedContext.clear();
  state.mActivityAcknowledgedAt = 0;
  if (!CorePreferences::HasInitialized()) return false;
  bool verified = false;
  try {
    SavePrivacyChoice(kConsent, kDisabled, value);
    const QVariant consent = MasterDict::RawPreference(kConsent);
    const QVariant disabled = MasterDict::RawPreference(kDisabled);
    // Both keys must exist: a missing one reads as false and would pass for a stored false.
    verified = consent.isValid() && disabled.isValid() && consent.toBool() == value && disabled.toBool() == !value;
  } catch (const RuntimeException& error) {
    ReportWebServiceFailure(QStringLiteral("Privacy preference"), error.Message(), error.ErrorNumber());
  }
  if (verified) {
    state.mActivityConsentBlocked = !value;
    // Force skips only the interval check; the startup probe, consent and the other conditions
    // still hold.
    if (value) ReportActivity(true);
    return true;
  }
  try {
    // The choice could not be confirmed, so "off" is stored as far as possible, even when "on" was
    // asked for. The block stays set in either case.
    SavePrivacyChoice(kConsent, kDisabled, false);
  } catch (const RuntimeException& error) {
    ReportWebServiceFailure(QStringLiteral("Privacy preference"), error.Message(), error.ErrorNumber());
  }
  return false;
}

bool ActivityHexValue(const QString& text, qsizetype length) {
  if (text.size() != length) return false;
  for (const QChar c : text) {
    // Upper case is accepted as well, so callers that compare values must allow for case
    // themselves.
    const char16_t u = c.toLower().unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f'))) return false;
  }
  return true;
}

void ActivitySynchronizePreferences() {
  auto store = CorePreferences::Store();
  // The application's own domain is tried first, then the whole store. Only when both fail does
  // this throw, with the store's reason added if it has one.
  if (CorePreferences::SynchronizeBRV(*store, ApplicationIdentity::BundleIdentifier(), false, true)) return;
  if (store->SynchronizeAll()) return;
  const QString why = store->LastWriteFailure();
  throw IOException(QStringLiteral("The usage-report state could not be saved in the preferences.") +
                    (why.isEmpty() ? QString() : QLatin1Char(' ') + why));
}

QString ActivityInstallationID() {
  const QString stored = CorePreferences::GetPrefsStrValue(kInstallation).trimmed().toLower();
  QString stripped = stored;
  stripped.remove(u'-');
  // 36 characters of which 32 remain without hyphens leave exactly four hyphens, and the index
  // tests pin their places. Index 14 must be the version digit 4 and index 19 a variant digit, as
  // in a random UUID.
  const bool valid = stored.size() == 36 && stripped.size() == 32 && stored[8] == u'-' && stored[13] == u'-' &&
                     stored[18] == u'-' && stored[23] == u'-' && stored[14] == u'4' &&
                     QStringLiteral("89ab").contains(stored[19]) && ActivityHexValue(stripped, 32);
  if (valid) return stored;
  const QString fresh = NewInstallationID();
  CorePreferences::SetPrefsValue(kInstallation, fresh);
  // The old token belonged to the old identifier, so it is cleared and ReportActivity makes a new
  // one.
  StoreToken(QString());
  ActivitySynchronizePreferences();
  // Read back, so that an identifier the preferences did not keep is reported as "" and never
  // sent.
  return CorePreferences::GetPrefsStrValue(kInstallation) == fresh ? fresh : QString();
}

QString ActivityChannel() {
#if defined(NORVALK_CHANNEL_FREEWARE)
  return QStringLiteral("freeware");
#elif defined(NORVALK_CHANNEL_SETAPP)
  return QStringLiteral("setapp");
#elif defined(NORVALK_CHANNEL_APPSTORE)
  return QStringLiteral("appstore");
#else
  return QStringLiteral("retail");
#endif
}

QString ActivityContext() {
  // The zero character between the parts keeps their borders: "1.2" and "3" hash differently from
  // "1" and "2.3". A new application or system version changes the hash, which makes a report due
  // before the interval ends.
  const QString text = QStringList{QStringLiteral("Norvalk"), QStringLiteral("norvalk"), ApplicationIdentity::Version(),
                                   SystemName(), SystemVersion()}
                           .join(QChar(0));
  return QString::fromLatin1(CorePreferences::SystemSHA256(text.toUtf8()).toHex());
}

void ActivityReleaseConnection() {
  ActivityState& state = Activity();
  // The state is emptied before the connection is closed, so an event that still arrives no longer
  // matches the current connection.
  HTTPSocketBRV* connection = state.mActivityConnection;
  state.mActivityConnection = nullptr;
  state.mActivityRequestStartedAt = 0;
  state.mActivityPendingContext.clear();
  state.mActivityPendingInstallation.clear();
  state.mActivityPendingToken.clear();
  state.mActivityPendingTokenProvided = false;
  if (!connection) return;
  connection->ContentReceivedHandler = nullptr;
  connection->ErrorHandler = nullptr;
  connection->ContentTooLargeHandler = nullptr;
  connection->CloseBRV();
  // Deleted later because this can run inside a handler called by the connection itself.
  connection->deleteLater();
}

void ActivityRequestFailed() {
  ActivityReleaseConnection();
  // With reporting turned off, no retry is planned.
  if (!ActivityReportingEnabled()) return;
  ActivityState& state = Activity();
  state.mActivityRetryNeeded = true;
  // The count stops at 6, as the delay no longer grows after the fifth failure.
  if (state.mActivityFailureCount < 6) ++state.mActivityFailureCount;
  state.mActivityNextAttemptAt = Now() + ActivityBackoffSeconds(state.mActivityFailureCount);
}

void ReportActivity(bool force) {
  if (!CorePreferences::HasInitialized() || !gStartupHandled || !gStartupHandled()) return;
  if (!ActivityReportingEnabled()) {
    ActivityReleaseConnection();
    return;
  }
  ActivityState& state = Activity();
  const double now = Now();
  // One request at a time. If it began at 1000, a call at 1119 leaves it running and one at 1120
  // fails it. A clock set back before the start fails it too, since its age can no longer be told.
  if (state.mActivityConnection) {
    if (now < state.mActivityRequestStartedAt || now - state.mActivityRequestStartedAt >= 120)
      Fail(QStringLiteral("The request did not end within 120 seconds."));
    return;
  }
  // No delay set here is longer than 21600 seconds, so a later time means the clock was set back;
  // without this, reports could stop for as long as the clock was moved.
  if (state.mActivityNextAttemptAt > now + 21600) state.mActivityNextAttemptAt = 0;
  if (now < state.mActivityNextAttemptAt) return;
  try {
    const QString channel = ActivityChannel();
    const QString context = ActivityContext();
    QString lastContext = CorePreferences::GetPrefsStrValue(kLastContext);
    double lastSuccess = CorePreferences::GetPrefsNumberValue(kLastSuccess);
    // An acknowledgement in memory replaces the stored success when that is older, from another
    // context or in the future. This covers a run in which saving the success failed, which would
    // otherwise report again at each call.
    if (Same(state.mActivityAcknowledgedContext, context) && state.mActivityAcknowledgedAt > 0 &&
        now >= state.mActivityAcknowledgedAt &&
        (!Same(lastContext, context) || lastSuccess < state.mActivityAcknowledgedAt || now < lastSuccess)) {
      lastContext = context;
      lastSuccess = state.mActivityAcknowledgedAt;
    }
    const double interval = ValidInterval(CorePreferences::GetPrefsNumberValue(kInterval));
    // Nothing is due only if the context is unchanged and the last success is recent. With a
    // success at 100000 and an interval of 3600, a call at 103599 returns and one at 103600 goes
    // on. A needed retry passes here, having waited out its delay above.
    if (!force && !state.mActivityRetryNeeded && Same(context, lastContext) && lastSuccess > 0 && now >= lastSuccess &&
        now - lastSuccess < interval) {
      return;
    }
    const QString installation = ActivityInstallationID();
    if (installation.isEmpty()) {
      Fail(QStringLiteral("The installation identifier could not be kept in the preferences."));
      return;
    }
    QString token = ReadToken();
    // A token is 64 hex digits, made from 32 random bytes. An empty, damaged or unreadable one is
    // replaced, and the second check catches too few random bytes.
    if (!ActivityHexValue(token, 64)) {
      token = QString::fromLatin1(CorePreferences::SystemRandomBytes(32).toHex());
      if (!ActivityHexValue(token, 64)) {
        Fail(QStringLiteral("A new report token could not be made."));
        return;
      }
      StoreToken(token);
    }
    ActivitySynchronizePreferences();
    // The identity is saved and read back before sending, so the server does not learn one that
    // the next run could not repeat.
    if (!Same(ReadToken(), token) || !Same(CorePreferences::GetPrefsStrValue(kInstallation).trimmed(), installation)) {
      Fail(QStringLiteral("The report's identity could not be kept in the preferences."));
      return;
    }
    QJsonObject body;
    body.insert(QStringLiteral("schema_version"), 1);
    body.insert(QStringLiteral("installation_id"), installation);
    body.insert(QStringLiteral("product_sku"), QStringLiteral("Norvalk"));
    body.insert(QStringLiteral("product_family"), QStringLiteral("norvalk"));
    body.insert(QStringLiteral("app_version"), ApplicationIdentity::Version());
    body.insert(QStringLiteral("platform"), SystemName());
    body.insert(QStringLiteral("platform_version"), SystemVersion());
    body.insert(QStringLiteral("channel"), channel);
    body.insert(QStringLiteral("token"), token);
    // QJsonObject sorts its keys; the body keeps the documented member order instead.
    QByteArray json = "{";
    const char* order[] = {"schema_version", "installation_id", "product_sku", "product_family", "app_version",
                           "platform", "platform_version", "channel", "token"};
    bool first = true;
    for (const char* key : order) {
      QJsonObject one;
      one.insert(QString::fromLatin1(key), body.value(QString::fromLatin1(key)));
      QByteArray member = QJsonDocument(one).toJson(QJsonDocument::Compact);
      // Each member is written as an object of its own and loses its outer braces:
      // {"schema_version":1} becomes "schema_version":1. Escaping is thus left to QJsonDocument.
      member = member.mid(1, member.size() - 2);
      if (!first) json += ',';
      json += member;
      first = false;
    }
    json += '}';

    auto* connection = new HTTPSocketBRV();
    connection->SetMaximumReplyBytes(kActivityReplyLimit);
    connection->ContentReceivedHandler = [](HTTPSocketBRV* sender, const QString& url, int status,
                                            const QString& content) {
      ActivityContentReceived(sender, url, status, content);
    };
    connection->ErrorHandler = [](HTTPSocketBRV* sender, const RuntimeException& error) {
      ActivityError(sender, error);
    };
    connection->ContentTooLargeHandler = [](HTTPSocketBRV* sender, const QString&, int status) {
      if (sender != Activity().mActivityConnection) return;
      if (!ActivityReportingEnabled()) {
        ActivityReleaseConnection();
        return;
      }
      // An HTTP error is the more useful reason, so it is named before the size.
      if (status < 200 || status > 299) {
        Fail(HTTPStatusText(status), status);
        return;
      }
      Fail(QStringLiteral("The response exceeded the supported size."));
    };
    // Stored before Post, because the handlers ignore a sender that is not the current connection.
    // Should Post throw, Fail below also finds the connection here and releases it.
    state.mActivityConnection = connection;
    state.mActivityPendingContext = context;
    state.mActivityPendingInstallation = installation;
    state.mActivityPendingToken = token;
    state.mActivityPendingTokenProvided = !token.isEmpty();
    state.mActivityRequestStartedAt = now;
    connection->SetRequestContent(json, QStringLiteral("application/json; charset=utf-8"));
    connection->Post(ActivityURL(), HTTPSocketBRV::kDefaultTimeout);
  } catch (const RuntimeException& error) {
    Fail(error.Message(), error.ErrorNumber());
  } catch (const std::exception& error) {
    Fail(QString::fromUtf8(error.what()));
  }
}

void ActivityError(HTTPSocketBRV* connection, const RuntimeException& error) {
  if (connection != Activity().mActivityConnection) return;
  if (!ActivityReportingEnabled()) {
    ActivityReleaseConnection();
    return;
  }
  Fail(error.Message(), error.ErrorNumber());
}

void ActivityContentReceived(HTTPSocketBRV* connection, const QString& url, int status, const QString& content) {
  ActivityState& state = Activity();
  if (connection != state.mActivityConnection) return;
  if (!ActivityReportingEnabled()) {
    ActivityReleaseConnection();
    return;
  }
  // Copied because releasing the connection clears the pending fields.
  const QString context = state.mActivityPendingContext;
  const QString installation = state.mActivityPendingInstallation;
  const QString token = state.mActivityPendingToken;
  const double now = Now();
  // ActivityRequestFailed counts the failure and sets its usual delay; the line after it shortens
  // that to 60 seconds, so the order matters.
  auto retrySoon = [&] {
    ActivityRequestFailed();
    state.mActivityNextAttemptAt = now + 60;
  };
  try {
    // The version, identifier or token may have changed while the request ran. The reply then
    // speaks for an identity no longer in use, so it is dropped and a new report follows.
    const bool changed = !Same(ActivityContext(), context) ||
                         !Same(CorePreferences::GetPrefsStrValue(kInstallation).trimmed(), installation) ||
                         !Same(ReadToken(), token);
    if (changed) {
      retrySoon();
      return;
    }
  } catch (...) {
    retrySoon();
    return;
  }
  // Clearing the token makes the next report create a fresh one. This is tried once until a
  // success resets the flag; a further 401 takes the ordinary delay.
  if (status == 401 && state.mActivityPendingTokenProvided && !state.mActivityTokenResetAttempted) {
    ReportWebServiceFailure(QStringLiteral("Usage reporting"), HTTPStatusText(status) + QStringLiteral("; a new token is sent next."), status);
    state.mActivityTokenResetAttempted = true;
    try {
      StoreToken(QString());
      ActivitySynchronizePreferences();
    } catch (...) {
    }
    retrySoon();
    return;
  }
  // The identifier is replaced along with its token. A success does not clear this flag, so a
  // second 409 is treated as an ordinary failure.
  if (status == 409 && !state.mActivityRecoveredConflict) {
    ReportWebServiceFailure(QStringLiteral("Usage reporting"),
                            HTTPStatusText(status) + QStringLiteral("; a new installation identifier is sent next."), status);
    state.mActivityRecoveredConflict = true;
    try {
      CorePreferences::SetPrefsValue(kInstallation, NewInstallationID());
      StoreToken(QString());
      ActivitySynchronizePreferences();
    } catch (...) {
    }
    retrySoon();
    return;
  }
  if (status < 200 || status > 299) {
    Fail(HTTPStatusText(status), status);
    return;
  }
  if (content.toUtf8().size() > kActivityReplyLimit) {
    Fail(QStringLiteral("The response exceeded the supported size."));
    return;
  }
  const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
  if (!document.isObject()) {
    Fail(QStringLiteral("The response was not a usage-report reply."));
    return;
  }
  const QJsonObject reply = document.object();
  const QString echoed = reply.value(QStringLiteral("token")).toString();
  const QJsonValue schema = reply.value(QStringLiteral("schema_version"));
  QString refusal;
  // A missing "ok", or one that is not a boolean, counts as a refusal.
  if (!reply.value(QStringLiteral("ok")).toBool(false)) {
    refusal = QStringLiteral("The server did not accept the report.");
  } else if (schema.toInteger(0) != 1 || schema.toDouble(0) != 1) {
    refusal = QStringLiteral("The reply is of an unknown version.");
  } else if (!ActivityHexValue(echoed, 64) || !Same(echoed, token)) {
    refusal = QStringLiteral("The reply did not carry the report's token.");
  }
  if (!refusal.isEmpty()) {
    Fail(refusal);
    return;
  }
  const QJsonValue next = reply.value(QStringLiteral("next_check_seconds"));
  // Held between an hour and a day: 600 gives 3600, 200000 gives 86400, and a missing or
  // non-numeric value gives 86400.
  const double interval = std::max(3600.0, std::min(next.isDouble() ? next.toDouble() : 86400.0, 86400.0));
  // Set before the preferences are written, since that may throw and ReportActivity then relies on
  // these two.
  state.mActivityAcknowledgedContext = context;
  state.mActivityAcknowledgedAt = now;
  try {
    // The echo matched the token sent; that one is kept, in its own lower case.
    StoreToken(token);
    CorePreferences::SetPrefsValue(kLastContext, context);
    CorePreferences::SetPrefsValue(kLastSuccess, now, false);
    CorePreferences::SetPrefsValue(kInterval, interval, false);
    ActivitySynchronizePreferences();
  } catch (...) {
    // The acknowledgement in memory keeps the schedule for this run.
  }
  ActivityReleaseConnection();
  state.mActivityFailureCount = 0;
  state.mActivityTokenResetAttempted = false;
  state.mActivityRetryNeeded = false;
  // With no retry pending and no delay, the interval alone decides when the next unforced report
  // is due.
  state.mActivityNextAttemptAt = 0;
}

}  // namespace CoreWhiteLabel
