/*
 * Opens the site's pages in the browser, or brings up the account window. The three page functions
 * go through OpenAccountWebsitePage, which checks the path, builds the address and shows a message
 * if OpenInBrowser returns false. The browser and the message box can each be replaced by a
 * function kept for the life of the program; while none is set, the real one is used.
 */
#include "support/account/ui/WebPages.h"

#include <QApplication>
#include <QDesktopServices>

#include "support/account/ui/wndRegisterAppStore.h"
#include "support/web/WebServices.h"
#include "windows/MessageBoxes.h"

namespace {

std::function<bool(const QUrl&)>& Browser() {
  static std::function<bool(const QUrl&)> browser;
  return browser;
}

std::function<void(const QString&)>& MessageSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}

}  // namespace

namespace CoreWhiteLabel {

bool OpenInBrowser(const QUrl& url) {
  if (Browser()) return Browser()(url);
  return QDesktopServices::openUrl(url);
}

void SetBrowser(std::function<bool(const QUrl&)> browser) { Browser() = std::move(browser); }

void ShowWebMessage(const QString& message) {
  if (MessageSink()) {
    MessageSink()(message);
    return;
  }
  CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr);
}

void SetMessageSink(std::function<void(const QString&)> sink) { MessageSink() = std::move(sink); }

void OpenAccountWebsitePage(const QString& path) {
  // Whole paths are compared, so "/account" without its final slash is refused. An accepted path
  // keeps the caller's letter case in the address.
  static const char* const kAccepted[] = {"/privacy.php", "/account/", "/account/delete.php"};
  bool accepted = false;
  for (const char* candidate : kAccepted)
    accepted = accepted || path.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
  if (!accepted) return;
  const QUrl url(SiteAddress() + path + QStringLiteral("?desktop=1"));
  if (!OpenInBrowser(url)) ShowWebMessage(QString::fromLatin1(kBrowserMessage));
}

void OpenPrivacyPolicy() { OpenAccountWebsitePage(QStringLiteral("/privacy.php")); }
void OpenAccountWebsite() { OpenAccountWebsitePage(QStringLiteral("/account/")); }
void OpenAccountDeletion() { OpenAccountWebsitePage(QStringLiteral("/account/delete.php")); }

void AskCreateAccount() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<wndRegisterAppStore*>(widget);
    // A closed window can stay in Qt's list until it is deleted, so it must not be shown again.
    if (window && !window->ClosedForSureBRV) {
      window->Show(static_cast<QWidget*>(nullptr));
      window->raise();
      return;
    }
  }
  // Nobody keeps this pointer: the window sets WA_DeleteOnClose and so frees itself.
  auto* window = new wndRegisterAppStore();
  window->Show(QString(), false);
}

}  // namespace CoreWhiteLabel
