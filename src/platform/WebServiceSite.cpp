/*
 * Decides which web site address the application uses. Resolve takes the stored preference text,
 * accepts it only as a bare https origin and rebuilds it from the parsed parts; empty or refused
 * text falls back to BuildDefault.
 */
#include "platform/WebServiceSite.h"

#include <QMutex>
#include <QUrl>

#include "core/CoreLog.h"

#ifndef NORVALK_WEB_SERVICE_SITE
// The build default is returned exactly as written, without the checks in Resolve, so a
// replacement must be a quoted literal that has no trailing slash.
#define NORVALK_WEB_SERVICE_SITE "https://www.brevantco.com"
#endif

namespace WebServiceSite {

QString BuildDefault() { return QStringLiteral(NORVALK_WEB_SERVICE_SITE); }

QString Resolve(const QString& preferenceValue, bool* rejected) {
  if (rejected) *rejected = false;
  QString text = preferenceValue.trimmed();
  if (text.isEmpty()) return BuildDefault();
  // Only one slash is dropped; a second one stays as the path "/" and the value is refused below.
  if (text.endsWith(u'/')) text.chop(1);
  const QUrl url(text, QUrl::StrictMode);
  const bool ok = url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
                  !url.host().isEmpty() && url.userInfo().isEmpty() && url.path().isEmpty() && !url.hasQuery() &&
                  !url.hasFragment();
  if (!ok) {
    if (rejected) *rejected = true;
    // Logged once per refused value, so every request does not repeat it.
    static QMutex lock;
    static QString lastRefused;
    QMutexLocker locker(&lock);
    if (lastRefused != preferenceValue) {
      lastRefused = preferenceValue;
      CoreLog::Write(QStringLiteral("The preference WebServiceSite is not an https://host[:port] address; the default "
                                    "site is used."));
    }
    return BuildDefault();
  }
  QString site = QStringLiteral("https://") + url.host(QUrl::FullyEncoded).toLower();
  // QUrl::host() returns an IPv6 address without its brackets; they must be put back, or a port
  // added after it could not be told apart.
  if (url.host().contains(u':')) site = QStringLiteral("https://[") + url.host(QUrl::FullyEncoded).toLower() + u']';
  if (url.port() != -1) site += u':' + QString::number(url.port());
  return site;
}

}  // namespace WebServiceSite
