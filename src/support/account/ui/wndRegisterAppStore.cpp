/*
 * Builds the account window, whose buttons hand pages to the browser while a status line tells how
 * that went. Opening and the four page buttons go through OpenAccountPage, which checks the
 * address, remembers it and tries the browser. Open in Browser repeats the remembered address, so
 * it does nothing until a page has been accepted. Once closing has begun, both routes ignore
 * further requests.
 */
#include "support/account/ui/wndRegisterAppStore.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "support/account/ui/SupportControls.h"
#include "support/account/ui/WebPages.h"
#include "support/web/WebServices.h"

namespace {

const char* const kAccountPaths[] = {
    "/account/",          "/account/index.php",      "/account/create.php",
    "/account/delete.php", "/account/lostpassword.php", "/account/verify.php",
    "/account/changeemail.php", "/account/resetbounce.php", "/account/unsubscribe.php",
    "/account/managesubscriptions.php", "/privacy.php", "/legal.php",
};

// The ellipsis is not Latin-1, so this text is read with fromUtf8, unlike the captions.
const char kLoading[] = "Loading secure account page\u2026";

QString Page(const char* pathAndQuery) { return CoreWhiteLabel::SiteAddress() + QString::fromLatin1(pathAndQuery); }

}  // namespace

wndRegisterAppStore::wndRegisterAppStore(QWidget* parent)
    : WindowBRV(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Brevant Account"));
  // Without the embedded page the window keeps only its heading, buttons and status.
  setMinimumSize(840, 200);
  resize(840, 200);
  setMaximumSize(32000, 32000);
  auto* page = new QWidget(this);
  setCentralWidget(page);
  lblHeading = new QLabel(QStringLiteral("Brevant Account"), page);
  QFont heading = lblHeading->font();
  heading.setBold(true);
  heading.setPointSize(20);
  lblHeading->setFont(heading);
  lblHeading->setGeometry(20, 18, 800, 28);
  FitLabelHeightBRV(lblHeading);
  lblExplanation = new QLabel(page);
  lblExplanation->setWordWrap(true);
  lblExplanation->setGeometry(20, 54, 800, 22);
  // Each entry holds the address of a member pointer, so the loop can fill the member in. The
  // lefts leave gaps of 12: 20 + 120 + 12 = 152, and so on up to 544, where btnBrowser follows.
  const struct {
    QPushButton** button;
    const char* caption;
    int left;
    int width;
    const char* page;
  } buttons[] = {
      {&btnCreate, "Create Account", 20, 120, "/account/create.php?desktop=1"},
      {&btnManage, "Manage Account", 152, 124, "/account/?desktop=1"},
      {&btnDelete, "Delete Account", 288, 120, "/account/delete.php?desktop=1"},
      {&btnPrivacy, "Privacy Policy", 420, 112, "/privacy.php?desktop=1"},
  };
  for (const auto& entry : buttons) {
    *entry.button = new QPushButton(QString::fromLatin1(entry.caption), page);
    (*entry.button)->setGeometry(entry.left, 90, entry.width, 24);
    // The lambda outlives this local table, so it copies the pointer to the string literal, which
    // lasts as long as the program, and not a reference to the entry.
    const char* target = entry.page;
    connect(*entry.button, &QPushButton::clicked, this, [this, target] { WindowBRV::RunGuarded([&] { OpenAccountPage(Page(target)); }); });
  }
  btnBrowser = new QPushButton(QStringLiteral("Open in Browser"), page);
  btnBrowser->setGeometry(544, 90, 184, 24);
  connect(btnBrowser, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([&] { btnBrowser_Pressed(); }); });
  lblStatus = new QLabel(QString::fromUtf8(kLoading), page);
  lblStatus->setWordWrap(true);
  lblStatus->setGeometry(20, 130, 800, 40);
  for (QWidget* control : std::initializer_list<QWidget*>{btnCreate, btnManage, btnDelete, btnPrivacy, btnBrowser})
    control->setFocusPolicy(Qt::StrongFocus);
  // Each call starts at the button where the previous one ended, so the calls must stay in this
  // order to form one chain.
  setTabOrder(btnCreate, btnManage);
  setTabOrder(btnManage, btnDelete);
  setTabOrder(btnDelete, btnPrivacy);
  setTabOrder(btnPrivacy, btnBrowser);
}

bool wndRegisterAppStore::IsAccountPage(const QString& address) {
  return IsAccountPage(address, CoreWhiteLabel::SiteAddress());
}

bool wndRegisterAppStore::IsAccountPage(const QString& address, const QString& site) {
  QString page = address.toLower();
  // The query is cut first, then the fragment: site + "/account/?desktop=1#top" becomes site +
  // "/account/". What is left must equal a listed page in full, so a longer path below "/account/"
  // fails.
  page = page.left(page.indexOf(u'?') < 0 ? page.size() : page.indexOf(u'?'));
  page = page.left(page.indexOf(u'#') < 0 ? page.size() : page.indexOf(u'#'));
  for (const char* path : kAccountPaths)
    if (page.compare(site + QString::fromLatin1(path), Qt::CaseInsensitive) == 0) return true;
  return false;
}

void wndRegisterAppStore::OpenAccountPage(const QString& address) {
  if (IsClosing() || !IsAccountPage(address)) return;
  // Stored before the browser is tried, query included, so Open in Browser can repeat an attempt
  // that failed.
  mPageURL = address;
  ShowHandOff(CoreWhiteLabel::OpenInBrowser(QUrl(address)));
}

void wndRegisterAppStore::btnBrowser_Pressed() {
  if (IsClosing() || mPageURL.isEmpty()) return;
  ShowHandOff(CoreWhiteLabel::OpenInBrowser(QUrl(mPageURL)));
}

void wndRegisterAppStore::ShowHandOff(bool opened) {
  if (!opened) {
    lblStatus->setText(QString::fromLatin1(CoreWhiteLabel::kBrowserMessage));
    return;
  }
  const QString host = QUrl(CoreWhiteLabel::SiteAddress()).host();
  lblStatus->setText(QStringLiteral("Your account details are handled securely by %1 in your web browser.").arg(host));
}

void wndRegisterAppStore::Opening() {
  setWindowTitle(QStringLiteral("Brevant Account"));
  lblExplanation->setText(QStringLiteral("Optional support and newsletter account. No account is required to use Norvalk."));
  // The result of this first hand-over replaces the loading text in lblStatus.
  OpenAccountPage(Page("/account/create.php?desktop=1"));
}

void wndRegisterAppStore::Closing() { mClosing = true; }
