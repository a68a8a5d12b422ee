#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "support/web/HTTPSocketBRV.h"

class wndUpdateAvailable;

// What receives the progress of update checks (the Settings window's software-update pane).
class SoftwareUpdateStatusView {
 public:
  virtual ~SoftwareUpdateStatusView() = default;
  virtual void UpdateFromStatus(int value, int maximum, bool busy, const QString& message) = 0;
};

// The update checker: one shared instance at a time, replaced at every started or cancelled
// check. Main thread.
class LegacyUpdateEngine : public HTTPSocketBRV {
  Q_OBJECT
 public:
  explicit LegacyUpdateEngine(QObject* parent = nullptr);

  bool showAllNotices = false;

  // Sends the version-check request (shared checker only, when idle).
  void Get(const QString& url);
  using HTTPSocketBRV::Get;

  virtual QString ParsePage(const QString& text);
  virtual void PresentManualStatus(const QString& message, bool busy, bool create);
  virtual void AdoptManualWindow(LegacyUpdateEngine* previous);
  virtual void CancelManualCheck(wndUpdateAvailable* window);

  const QString& UpdateRequestURL() const { return mUpdateRequestURL; }
  wndUpdateAvailable* ManualWindow() const;

 protected:
  void Event_Error(const RuntimeException& error) override;
  void Event_ReceivingProgressed(qint64 received, qint64 total, const QByteArray& data) override;
  void Event_ContentReceived(const QString& url, int status, const QString& content) override;
  void Event_ContentTooLarge(const QString& url, int status) override;

 private:
  bool IsShared() const;
  void Reply(const QString& url, int status, const QString* content);

  QString mUpdateRequestURL;
  QPointer<wndUpdateAvailable> mManualWindow;
};

namespace CoreBasicUI {

// The shared checker; null until start-up creates it.
LegacyUpdateEngine* xUpdateChecker();
// Replaces the shared checker (the old one is closed and goes later); null clears it.
void SetUpdateChecker(LegacyUpdateEngine* checker);
void ShowCheckForUpdates(const QString& text, bool automatic);

}  // namespace CoreBasicUI

namespace CoreWhiteLabel {

// The panes that want progress (weak references).
QList<QPointer<QObject>>& xUpdateGUIs();
void AddUpdateGUI(QObject* pane);
void SoftwareUpdateProgress(int value, int maximum, bool busy, const QString& message);

}  // namespace CoreWhiteLabel
