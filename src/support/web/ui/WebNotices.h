#pragma once

#include <QString>

#include "support/web/HTTPSocketBRV.h"

// The web-notice checker: one shared instance, whose replies alone are acted on.
class WebNotices : public HTTPSocketBRV {
  Q_OBJECT
 public:
  explicit WebNotices(QObject* parent = nullptr);

 protected:
  void Event_Error(const RuntimeException& error) override;
  void Event_HeadersReceived(const QString& url, int status) override;
  void Event_ContentReceived(const QString& url, int status, const QString& content) override;
  void Event_ContentTooLarge(const QString& url, int status) override;

 private:
  bool Current() const;
};

namespace CoreWhiteLabel {

WebNotices* xWebNoticeChecker();
// Replaces the shared checker; the old one is closed and goes later.
void SetWebNoticeChecker(WebNotices* checker);
bool WebsiteNoticesBlocked();
void ResetWebNoticesForTesting();

void CheckForWebNotices();
bool WebsiteNoticesEnabled();
bool SetWebsiteNoticesEnabled(bool value);

}  // namespace CoreWhiteLabel
