/*
 * Fills, updates and lays out the page for updates, news and privacy. LoadSettings reads the
 * preferences and the update checker into the controls and then calls LayoutSettings, which stacks
 * them from top to bottom and sets the page's height. A running check reports through
 * UpdateFromStatus, which goes back to LoadSettings once the check is over. User changes are
 * stored by the change handlers, which stay quiet while assigning_values is set. A second flag,
 * mLayingOut, keeps the page's own resize from starting another layout.
 */
#include "support/settings/ui/ccSoftwareUpdate.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>

#include "controls/CheckboxBRV.h"
#include "core/ExtensionDate.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CorePreferences.h"
#include "support/account/ui/SupportControls.h"
#include "support/account/ui/WebPages.h"
#include "support/settings/NetworkSettings.h"
#include "support/web/UsageReport.h"
#include "support/web/ui/WebNotices.h"
#include "windows/WindowBRV.h"

namespace {

// LoadSettings and the change handler share this key; both have to use the same one or the choice
// would not come back.
const QString kCheckAtStartup = QStringLiteral("CheckUpdatesAtStartup");

// The first row below the control: one at 118 with height 20 gives 138. This is one more than
// QRect::bottom() would return, so gaps can be added to it directly.
int Bottom(const QWidget* control) { return control->y() + control->height(); }

}  // namespace

using SupportControls::kBold;
using SupportControls::kSmall;
using SupportControls::kSystem;

const char ccSoftwareUpdate::kUsageDisclosure[] =
    "Reports hold a random installation identifier, the app and system versions and the edition. "
    "Documents and passwords are never sent.";

// The geometry set here is the design for a width of 481. LayoutSettings later recomputes most
// positions and widths, but it keeps the left edges of the left-aligned controls, the button sizes
// and most heights, so those are decided here.
ccSoftwareUpdate::ccSoftwareUpdate(QWidget* parent) : ContainerBRV(parent) {
  resize(481, 444);
  grpUpdates = new QGroupBox(QStringLiteral("Software Updates"), this);
  grpUpdates->setGeometry(16, 12, 449, 140);
  grpNews = new QGroupBox(QStringLiteral("Brevant News"), this);
  grpNews->setGeometry(16, 164, 449, 86);
  grpPrivacy = new QGroupBox(QStringLiteral("Privacy && Account"), this);
  grpPrivacy->setGeometry(16, 262, 449, 134);
  // The group boxes only frame; the controls sit on the pane in its own coordinates.
  chkSUCheckAtStartup = new CheckboxBRV(QStringLiteral("Automatically check for updates"), this);
  chkSUCheckAtStartup->setGeometry(32, 118, 241, 20);
  btnUpdateCheck = new QPushButton(QStringLiteral("Check for Updates"), this);
  btnUpdateCheck->setGeometry(313, 118, 136, 20);
  lblBigInfo1 = SupportControls::Label(this, QStringLiteral("Last checked"), kSmall, false);
  lblBigInfo1->setGeometry(32, 93, 73, 14);
  lblSoftwareUpdateBigStatus = SupportControls::Label(this, QStringLiteral("Check whether a newer version is available."), kSystem, true);
  lblSoftwareUpdateBigStatus->setGeometry(32, 57, 417, 34);
  // Shares its row with the last-checked labels. LoadSettings and UpdateFromStatus show either the
  // bar or the labels, never both.
  progUpdates = new QProgressBar(this);
  progUpdates->setGeometry(32, 93, 417, 14);
  progUpdates->setRange(0, 100);
  progUpdates->setValue(0);
  progUpdates->setTextVisible(false);
  progUpdates->hide();
  lblSoftwareUpdateSmallStatus = SupportControls::Label(this, QStringLiteral("Never"), kSmall, false);
  lblSoftwareUpdateSmallStatus->setGeometry(113, 93, 336, 14);
  lblInstalledVersion = SupportControls::Label(this, QStringLiteral("Installed version"), kBold, false);
  lblInstalledVersion->setGeometry(32, 36, 417, 17);
  chkNews = new CheckboxBRV(QStringLiteral("Show Brevant news"), this);
  chkNews->setGeometry(32, 188, 417, 20);
  lblNewsDetails = SupportControls::Label(this, QStringLiteral("Check for optional Brevant announcements."), kSmall, true);
  lblNewsDetails->setGeometry(54, 212, 395, 28);
  chkUsage = new CheckboxBRV(QStringLiteral("Share app usage statistics"), this);
  chkUsage->setGeometry(32, 286, 417, 20);
  lblUsageDetails = SupportControls::Label(
      this, QStringLiteral("Share optional app usage statistics with Brevant. You can turn this off at any time."), kSmall, true);
  lblUsageDetails->setGeometry(54, 310, 395, 42);
  btnPrivacyPolicy = new QPushButton(QStringLiteral("Privacy Policy"), this);
  btnPrivacyPolicy->setGeometry(32, 362, 102, 20);
  btnManageAccount = new QPushButton(QStringLiteral("Manage Account\u2026"), this);
  btnManageAccount->setGeometry(142, 362, 134, 20);
  btnDeleteAccount = new QPushButton(QStringLiteral("Delete Account\u2026"), this);
  btnDeleteAccount->setGeometry(323, 362, 126, 20);
  btnNetworkSettings = new QPushButton(QStringLiteral("Network Settings\u2026"), this);
  btnNetworkSettings->setToolTip(QStringLiteral("Open your operating system\u2019s network and proxy settings."));
  btnNetworkSettings->setGeometry(325, 408, 140, 20);
  // Top to bottom as on the page. Each neighbouring pair is linked below, so a new control has to
  // be put into this list at its place to be reached in order by Tab.
  QWidget* order[] = {chkSUCheckAtStartup, btnUpdateCheck, chkNews, chkUsage,
                      btnPrivacyPolicy, btnManageAccount, btnDeleteAccount, btnNetworkSettings};
  for (QWidget* control : order) control->setFocusPolicy(Qt::StrongFocus);
  for (size_t n = 1; n < std::size(order); ++n) setTabOrder(order[n - 1], order[n]);

  connect(chkSUCheckAtStartup, &CheckboxBRV::ValueChanged, this, [this] { WindowBRV::RunGuarded([this] { chkSUCheckAtStartup_ValueChanged(); }); });
  connect(btnUpdateCheck, &QPushButton::clicked, this, [] { WindowBRV::RunGuarded([] { CoreBasicUI::ShowCheckForUpdates(QString(), false); }); });
  // Both choices use ChoiceChanged and differ only in the function that stores them, the box and
  // the text shown when storing fails.
  connect(chkNews, &CheckboxBRV::ValueChanged, this, [this] {
    WindowBRV::RunGuarded([this] {
      ChoiceChanged(&CoreWhiteLabel::SetWebsiteNoticesEnabled, chkNews,
                    "The news preference could not be saved. Checks are stopped for this session. Please try again.");
    });
  });
  connect(chkUsage, &CheckboxBRV::ValueChanged, this, [this] {
    WindowBRV::RunGuarded([this] {
      ChoiceChanged(&CoreWhiteLabel::SetActivityReportingEnabled, chkUsage,
                    "The privacy preference could not be saved. Usage reporting is stopped for this session. Please try "
                    "again.");
    });
  });
  connect(btnPrivacyPolicy, &QPushButton::clicked, this, [] { WindowBRV::RunGuarded([] { CoreWhiteLabel::OpenPrivacyPolicy(); }); });
  connect(btnManageAccount, &QPushButton::clicked, this, [] { WindowBRV::RunGuarded([] { CoreWhiteLabel::OpenAccountWebsite(); }); });
  connect(btnDeleteAccount, &QPushButton::clicked, this, [] { WindowBRV::RunGuarded([] { CoreWhiteLabel::OpenAccountDeletion(); }); });
  connect(btnNetworkSettings, &QPushButton::clicked, this, [] { WindowBRV::RunGuarded([] { NetworkSettings::Open(); }); });
  CoreWhiteLabel::AddUpdateGUI(this);
  // Filled and laid out at once, so the window can read the page's height before it shows.
  LoadSettings();
}

ccSoftwareUpdate::~ccSoftwareUpdate() {
  auto& panes = CoreWhiteLabel::xUpdateGUIs();
  // Runs backwards because removeAt shifts the later entries down; going forwards would skip the
  // one after each removal. Entries whose pane is already gone are dropped along with this one.
  for (qsizetype n = panes.size() - 1; n >= 0; --n)
    if (panes.at(n).isNull() || panes.at(n).data() == this) panes.removeAt(n);
}

void ccSoftwareUpdate::Opening() { LoadSettings(); }

// Can be called at any time to bring the page in line with the stored state. The stored texts are
// set first and a running check then replaces them, so the order of these steps matters.
void ccSoftwareUpdate::LoadSettings() {
  // Setting the boxes below can raise ValueChanged. Without the flag, ChoiceChanged would store
  // the value just read and call LoadSettings again from inside itself.
  const QScopedValueRollback<bool> assigning(assigning_values, true);
  lblInstalledVersion->setText(QStringLiteral("Norvalk ") + ApplicationIdentity::Version());
  chkNews->SetValue(CoreWhiteLabel::WebsiteNoticesEnabled());
  chkUsage->SetValue(CoreWhiteLabel::ActivityReportingEnabled());
  chkNews->setEnabled(true);
  chkSUCheckAtStartup->setVisible(true);
  chkSUCheckAtStartup->SetValue(CorePreferences::GetPrefsBoolValue(kCheckAtStartup, QString(), false));
  btnUpdateCheck->setText(QStringLiteral("Check for Updates"));
  btnUpdateCheck->setVisible(true);
  lblSoftwareUpdateSmallStatus->setVisible(true);
  const QString last = CorePreferences::GetPrefsStrValue(QStringLiteral("SoftwareUpdateLastMsg"));
  lblSoftwareUpdateBigStatus->setText(last.isEmpty() ? QStringLiteral("Check whether a newer version is available.") : last);
  const QDateTime checked = CorePreferences::GetPrefsDateValue(QStringLiteral("SoftwareUpdateLastCheck"));
  // A date that was never stored is invalid and reads as "Never". The tooltip repeats the text in
  // case the label is too narrow for it.
  lblSoftwareUpdateSmallStatus->setText(checked.isValid() ? ExtensionDate::NiceDateBRV(checked, true, true)
                                                          : QStringLiteral("Never"));
  lblSoftwareUpdateSmallStatus->setToolTip(lblSoftwareUpdateSmallStatus->text());
  const LegacyUpdateEngine* checker = CoreBasicUI::xUpdateChecker();
  // No checker object counts as not busy.
  const bool busy = checker && checker->LikelyBusy;
  // Goes through mCheckFocus instead of setEnabled, since disabling a focused button makes Qt pass
  // the focus on to another control.
  mCheckFocus.SetEnabled(btnUpdateCheck, !busy);
  lblBigInfo1->setVisible(!busy);
  lblSoftwareUpdateSmallStatus->setVisible(!busy);
  if (busy) {
    lblSoftwareUpdateBigStatus->setText(QStringLiteral("Checking for updates\u2026"));
    // A range of 0 to 0 makes QProgressBar show a moving busy indicator. How far the check has got
    // is not known here; the next UpdateFromStatus sets real numbers.
    progUpdates->setRange(0, 0);
    progUpdates->setVisible(true);
  } else {
    progUpdates->setRange(0, 100);
    progUpdates->setValue(0);
    progUpdates->setVisible(false);
  }
  lblUsageDetails->setText(QString::fromLatin1(kUsageDisclosure));
  lblNewsDetails->setText(QStringLiteral("Uses the app edition, version, and OS to check for news."));
  // Comes after the busy branch, so the tooltip matches the text that was finally chosen.
  lblSoftwareUpdateBigStatus->setToolTip(lblSoftwareUpdateBigStatus->text());
  ApplyAppearance();
  // Last, because it decides the page's height, which the surrounding window reads.
  LayoutSettings();
}

// While busy, shows the message and the progress it is given. Otherwise the message is not used:
// LoadSettings takes the result from the stored SoftwareUpdateLastMsg, and it asks the checker
// again, so a check that is still running puts the busy display back.
void ccSoftwareUpdate::UpdateFromStatus(int value, int maximum, bool busy, const QString& message) {
  if (busy) {
    lblBigInfo1->setVisible(false);
    lblSoftwareUpdateSmallStatus->setVisible(false);
    progUpdates->setVisible(true);
    mCheckFocus.SetEnabled(btnUpdateCheck, false);
    lblSoftwareUpdateBigStatus->setText(message);
    // A maximum of zero or less becomes 0, which shows the moving indicator instead of a share
    // done. The value is kept within 0 and top: 150 of 100 is shown as 100, and -5 as 0.
    const int top = std::max(0, maximum);
    progUpdates->setRange(0, top);
    progUpdates->setValue(std::max(0, std::min(value, top)));
  } else {
    progUpdates->setRange(0, 100);
    progUpdates->setValue(0);
    progUpdates->setVisible(false);
    mCheckFocus.SetEnabled(btnUpdateCheck, true);
    LoadSettings();
  }
  lblSoftwareUpdateBigStatus->setToolTip(lblSoftwareUpdateBigStatus->text());
}

void ccSoftwareUpdate::chkSUCheckAtStartup_ValueChanged() {
  if (assigning_values) return;
  CorePreferences::SetPrefsValue(kCheckAtStartup, chkSUCheckAtStartup->Value(), false);
}

// Stores the choice and then reloads the page, so the boxes show what is in effect and not just
// what was clicked. After a failed save the box may therefore change back. The message comes last,
// when the page behind it is already up to date.
void ccSoftwareUpdate::ChoiceChanged(bool (*store)(bool), CheckboxBRV* box, const char* failure) {
  if (assigning_values) return;
  const bool saved = store(box->Value());
  LoadSettings();
  if (!saved) CoreWhiteLabel::ShowWebMessage(QString::fromLatin1(failure));
}

// Gives the version and status labels the pane's normal text colour and the remaining ones its
// paler placeholder colour. The colours are copied into each label's own palette, so they have to
// be set again after the pane's palette changes; each LoadSettings does this.
void ccSoftwareUpdate::ApplyAppearance() {
  const QPalette base = palette();
  for (QLabel* label : {lblInstalledVersion, lblSoftwareUpdateBigStatus}) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, base.color(QPalette::WindowText));
    label->setPalette(colours);
  }
  for (QLabel* label : {lblBigInfo1, lblSoftwareUpdateSmallStatus, lblNewsDetails, lblUsageDetails}) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, base.color(QPalette::PlaceholderText));
    label->setPalette(colours);
  }
}

// The last control depends on whether the network button is shown. isVisibleTo is used because the
// layout also runs before the page is on screen, when isVisible would be false for everything.
int ccSoftwareUpdate::ContentBottom() const {
  return btnNetworkSettings->isVisibleTo(this) ? Bottom(btnNetworkSettings) : Bottom(grpPrivacy);
}

// Sets widths first and then places the rows downwards, each from the bottom of the one above, so
// the order of the lines matters. At width 481 the update group ends at 152, news starts at 164,
// privacy at 262 and the network button at 408. The page is then 428 + 20 = 448 high, or 396 + 20
// = 416 without that button.
void ccSoftwareUpdate::LayoutSettings() {
  // The resize at the end can come back here through Resized; this stops the nested call.
  if (mLayingOut) return;
  const QScopedValueRollback<bool> laying(mLayingOut, true);
  const int width = this->width();
  const bool narrow = width < 448;
  // Right-anchored controls keep their distance to the pane's right edge (designed at 481).
  const auto right = [width](QWidget* control, int designedLeft) { control->move(designedLeft + width - 481, control->y()); };
  // The subtracted numbers are the design's margins: 481 - 32 = 449 for the groups, 481 - 64 = 417
  // for full rows, 481 - 86 = 395 for the indented details and 481 - 145 = 336 for the
  // last-checked text.
  for (QGroupBox* group : {grpUpdates, grpNews, grpPrivacy}) group->resize(width - 32, group->height());
  for (QWidget* control : std::initializer_list<QWidget*>{lblSoftwareUpdateBigStatus, progUpdates, lblInstalledVersion,
                                                          chkNews, chkUsage})
    control->resize(width - 64, control->height());
  for (QWidget* control : std::initializer_list<QWidget*>{lblNewsDetails, lblUsageDetails})
    control->resize(width - 86, control->height());
  lblSoftwareUpdateSmallStatus->resize(width - 145, lblSoftwareUpdateSmallStatus->height());
  right(btnUpdateCheck, 313);
  right(btnDeleteAccount, 323);
  right(btnNetworkSettings, 325);

  // On a narrow page the button goes below the check box instead of beside it. The group's height
  // is taken from the button, so the group grows with it and pushes everything below down.
  btnUpdateCheck->move(btnUpdateCheck->x(), narrow ? Bottom(chkSUCheckAtStartup) + 8 : chkSUCheckAtStartup->y());
  grpUpdates->resize(grpUpdates->width(), Bottom(btnUpdateCheck) + 14 - grpUpdates->y());
  grpNews->move(grpNews->x(), Bottom(grpUpdates) + 12);
  chkNews->move(chkNews->x(), grpNews->y() + 24);
  lblNewsDetails->move(lblNewsDetails->x(), Bottom(chkNews) + 4);
  grpPrivacy->move(grpPrivacy->x(), Bottom(grpNews) + 12);
  chkUsage->move(chkUsage->x(), grpPrivacy->y() + 24);
  lblUsageDetails->move(lblUsageDetails->x(), Bottom(chkUsage) + 4);
  // Narrower text wraps into more lines and needs more room: 42 from a width of 448, 56 from 368
  // and 70 below that. The label does not grow by itself, so a longer disclosure text needs these
  // numbers checked.
  const int details = width < 368 ? 70 : (narrow ? 56 : 42);
  lblUsageDetails->resize(lblUsageDetails->width(), details);
  const int buttons = lblUsageDetails->y() + details + 10;
  btnPrivacyPolicy->move(btnPrivacyPolicy->x(), buttons);
  btnManageAccount->move(btnManageAccount->x(), buttons);
  btnDeleteAccount->move(btnDeleteAccount->x(), buttons);
  // Delete Account stands at width - 158 and the button to its left ends at 276. With the gap of
  // 12, both fit in one row down to a width of 446; at 445 the left edge would be 287, under 288,
  // and the button moves to a row of its own.
  if (btnDeleteAccount->x() < btnManageAccount->x() + btnManageAccount->width() + 12)
    btnDeleteAccount->move(btnDeleteAccount->x(), Bottom(btnManageAccount) + 8);
  grpPrivacy->resize(grpPrivacy->width(), Bottom(btnDeleteAccount) + 14 - grpPrivacy->y());
  // Where the desktop has no network settings program the button is left out.
  btnNetworkSettings->setVisible(!NetworkSettings::Current().path.isEmpty());
  // Visibility has to be settled first, because ContentBottom below measures from this button only
  // when it is shown.
  if (btnNetworkSettings->isVisibleTo(this)) btnNetworkSettings->move(btnNetworkSettings->x(), Bottom(grpPrivacy) + 12);
  // Resizes only when the height really differs, so a layout that changes nothing sends no further
  // resize event.
  if (height() != ContentBottom() + 20) resize(width, ContentBottom() + 20);
}
