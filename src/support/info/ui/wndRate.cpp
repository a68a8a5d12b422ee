/*
 * Shows the rate prompt and stores the answers that RateSchedule::IsDue reads on later launches.
 * AskToRate checks the schedule, shows the window and records the time of asking; Opening fills in
 * the program name and day count. Rate and Don't Ask Again each set a flag that stops further
 * prompts while it stays set. Not Now and Subscribe store nothing, so the prompt can return after
 * the interval.
 */
#include "support/info/ui/wndRate.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "core/GlobalLocalization.h"
#include "graphics/ApplicationIconCanvas.h"
#include "prefs/CorePreferences.h"
#include "support/account/ui/SupportControls.h"
#include "support/account/ui/WebPages.h"
#include "support/info/RateSchedule.h"

namespace {

// ^0 and ^1 are placeholders. The constructor puts this raw text into the labels and Opening
// replaces it with the filled-in version.
const char kBigInfo[] =
    "If you enjoy using ^0, would you mind taking a moment to rate it? It won't take more than a minute. "
    "Thanks for your support!";
const char kSmallInfo[] = "You have been using ^0 for ^1 days.";

// A label of the designed frame.
QLabel* Label(QWidget* parent, const QString& text, int left, int top, int width, int height, bool bold, bool wrap) {
  QLabel* label = SupportControls::Label(parent, text, bold ? SupportControls::kBold : SupportControls::kSmall, wrap);
  label->setGeometry(left, top, width, height);
  return label;
}

}  // namespace

wndRate::wndRate(QWidget* parent)
    : WindowBRV(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  // The window deletes itself when closed, which is why AskToRate can create it and keep no
  // pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString());
  setFixedSize(500, 205);
  auto* page = new QWidget(this);
  setCentralWidget(page);
  cvsAppIcon = new ApplicationIconCanvas(page);
  cvsAppIcon->setGeometry(20, 14, 64, 64);
  lblBigInfo = Label(page, QString::fromLatin1(kBigInfo), 96, 14, 384, 51, true, true);
  lblSmallInfo = Label(page, QString::fromLatin1(kSmallInfo), 96, 77, 372, 14, false, false);
  lblRegisterWithUs = Label(page,
                            QStringLiteral("Please also considering registering with us to receive important e-mail "
                                           "notifications.\r"),
                            96, 103, 372, 42, false, true);
  btnDontAskAgain = new QPushButton(QStringLiteral("Don't Ask Again"), page);
  btnDontAskAgain->setGeometry(20, 165, 134, 20);
  btnRegister = new QPushButton(QStringLiteral("Subscribe..."), page);
  btnRegister->setGeometry(190, 165, 100, 20);
  btnNotNow = new QPushButton(QStringLiteral("Not Now"), page);
  btnNotNow->setGeometry(302, 165, 86, 20);
  btnRate = new QPushButton(QStringLiteral("Rate"), page);
  btnRate->setGeometry(400, 165, 80, 20);
  btnRate->setDefault(true);
  WindowBRV::SetCancelButtonBRV(btnNotNow);
  // Strong focus lets Tab as well as a click reach each button; the tab order set next depends on
  // it.
  for (QPushButton* button : {btnDontAskAgain, btnRegister, btnNotNow, btnRate}) button->setFocusPolicy(Qt::StrongFocus);
  // The chain is built pair by pair, each call starting from the button the previous one ended on,
  // so these calls must stay in this order.
  setTabOrder(btnDontAskAgain, btnRegister);
  setTabOrder(btnRegister, btnNotNow);
  setTabOrder(btnNotNow, btnRate);
  // The first focus is on the button drawn as the default, so Return rates until the user moves on.
  btnRate->setFocus();
  connect(btnRate, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([this] { btnRate_Pressed(); }); });
  connect(btnNotNow, &QPushButton::clicked, this, [this] { close(); });
  connect(btnDontAskAgain, &QPushButton::clicked, this, [this] { WindowBRV::RunGuarded([this] { btnDontAskAgain_Pressed(); }); });
  // Unlike the other three, this button doesn't close the prompt itself, so the user can still
  // rate or decline afterwards.
  connect(btnRegister, &QPushButton::clicked, this, [] { WindowBRV::RunGuarded([] { CoreWhiteLabel::AskCreateAccount(); }); });
}

void wndRate::AskToRate() {
  // Leaving here skips the date written below, so a launch on which nothing is shown doesn't push
  // the next prompt back.
  if (!RateSchedule::IsDue(QDateTime::currentDateTime())) return;
  auto* window = new wndRate();
  window->Show(QString(), false);
  // Stored whatever the user does next, so closing the window postpones the prompt.
  CorePreferences::SetPrefsValue(QString::fromLatin1(RateSchedule::kLastAskKey), QDateTime::currentDateTime());
}

void wndRate::Opening() {
  const QDateTime now = QDateTime::currentDateTime();
  // With no readable first-use date FirstUse returns now, giving 0 days. First used 1 June at
  // 18:00 and opened 20 June at 09:00, the count is 18, as the last day isn't complete.
  const qint64 days = RateSchedule::DaysOfUse(RateSchedule::FirstUse(now), now);
  const QString name = QStringLiteral("Norvalk");
  // The window has no title; a reader and the Window menu call it by this name.
  setAccessibleName(QStringLiteral("Rate ") + name);
  lblBigInfo->setText(GlobalLocalization::LocalizeBRV(QString::fromLatin1(kBigInfo), {name}));
  // The list order matters: the name fills ^0 and the day count ^1.
  lblSmallInfo->setText(GlobalLocalization::LocalizeBRV(QString::fromLatin1(kSmallInfo), {name, QString::number(days)}));
}

void wndRate::btnRate_Pressed() {
  // Only a page the browser took counts as rated; otherwise the prompt stays for another try.
  if (!CoreWhiteLabel::OpenInBrowser(QUrl(RateSchedule::ReviewPage()))) {
    CoreWhiteLabel::ShowWebMessage(QString::fromLatin1(CoreWhiteLabel::kBrowserMessage));
    return;
  }
  CorePreferences::SetPrefsValue(QString::fromLatin1(RateSchedule::kHasRatedKey), true, false);
  close();
}

void wndRate::btnDontAskAgain_Pressed() {
  // IsDue tests this flag before it looks at any date, so the last-ask time already stored no
  // longer matters.
  CorePreferences::SetPrefsValue(QString::fromLatin1(RateSchedule::kDontAskAgainKey), true, false);
  close();
}
