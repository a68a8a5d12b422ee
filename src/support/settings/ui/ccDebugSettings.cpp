/*
 * Builds a page with two check boxes tied to stored rating preferences. Values flow in through
 * LoadSettings, at construction and at each Opening, and flow out through Store whenever a box
 * changes. The assigning_values flag separates the two directions, so filling the boxes does not
 * write them back. Debug mode is tested on each of these entries, and while it is off the page
 * hides and leaves the boxes as they were.
 */
#include "support/settings/ui/ccDebugSettings.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <QTabWidget>

#include "controls/CheckboxBRV.h"
#include "core/GlobalLocalization.h"
#include "core/VersionInfo.h"
#include "prefs/CorePreferences.h"
#include "support/account/ui/SupportControls.h"
#include "support/info/RateSchedule.h"
#include "windows/TabStop.h"

namespace {

// Takes the top in the pane's coordinates and converts it to the tab page's by taking off the tab
// widget's offset (20, 6) and 24 more for the tab bar. A top of 71 gives 41, four below the first
// check box, which ends at 17 + 20 = 37.
QLabel* Help(QWidget* parent, const QString& text, int top) {
  QLabel* label = SupportControls::Label(parent, text, SupportControls::kSmall, true);
  label->setGeometry(54 - 20, top - 6 - 24, 395, 28);
  return label;
}

}  // namespace

ccDebugSettings::ccDebugSettings(QWidget* parent) : ContainerBRV(parent) {
  resize(481, 266);
  tabAdvanced = new QTabWidget(this);
  tabAdvanced->setGeometry(20, 6, 441, 242);
  auto* tab = new QWidget();
  tabAdvanced->addTab(tab, QStringLiteral("App Store"));
  TabStop::Follow(tabAdvanced);
  // Positions are the pane's, less the tab page's origin.
  chkAppStoreRateDontAskAgain = new CheckboxBRV(kGUI_DoNotAskRateAgain(), tab);
  chkAppStoreRateDontAskAgain->setGeometry(12, 17, 417, 20);
  lblSmallInfo5 = Help(tab, kGUI_DoNotAskRateAgainHelp(), 71);
  chkAppStoreRateHasRated = new CheckboxBRV(kGUI_UserHasRatedAppStore(), tab);
  chkAppStoreRateHasRated->setGeometry(12, 73, 417, 20);
  lblSmallInfo6 = Help(tab, kGUI_UserHasRatedAppStoreHelp(), 127);
  // The key goes to Store with the box, so another flag needs only its own box, key and
  // connection, plus a line in LoadSettings.
  connect(chkAppStoreRateDontAskAgain, &CheckboxBRV::ValueChanged, this,
          [this] { Store(RateSchedule::kDontAskAgainKey, chkAppStoreRateDontAskAgain); });
  connect(chkAppStoreRateHasRated, &CheckboxBRV::ValueChanged, this,
          [this] { Store(RateSchedule::kHasRatedKey, chkAppStoreRateHasRated); });
  setVisible(GlobalMethods::DebuggingEnabledBRV());
  if (GlobalMethods::DebuggingEnabledBRV()) LoadSettings();
}

QString ccDebugSettings::kGUI_DoNotAskRateAgain(const QString& language) {
  return GlobalLocalization::LocalizedConstant("ccDebugSettings.kGUI_DoNotAskRateAgain",
                                               QStringLiteral("Do not ask to rate product again"), language);
}
QString ccDebugSettings::kGUI_DoNotAskRateAgainHelp(const QString& language) {
  return GlobalLocalization::LocalizedConstant(
      "ccDebugSettings.kGUI_DoNotAskRateAgainHelp",
      QStringLiteral("Will no longer ask the user to rate the product on the App Store after a period of time passes."),
      language);
}
QString ccDebugSettings::kGUI_UserHasRatedAppStore(const QString& language) {
  return GlobalLocalization::LocalizedConstant("ccDebugSettings.kGUI_UserHasRatedAppStore",
                                               QStringLiteral("User has rated this product on App Store"), language);
}
QString ccDebugSettings::kGUI_UserHasRatedAppStoreHelp(const QString& language) {
  return GlobalLocalization::LocalizedConstant(
      "ccDebugSettings.kGUI_UserHasRatedAppStoreHelp",
      QStringLiteral("If the user has clicked the button to rate this app on the App Store. Enabling this feature will "
                     "prevent the prompt from being shown again."),
      language);
}

void ccDebugSettings::Opening() {
  setVisible(GlobalMethods::DebuggingEnabledBRV());
  // isVisibleTo ignores whether the parent itself is on screen yet, so the values are also loaded
  // while the window is still hidden.
  if (isVisibleTo(parentWidget())) LoadSettings();
}

void ccDebugSettings::LoadSettings() {
  if (!GlobalMethods::DebuggingEnabledBRV()) {
    setVisible(false);
    return;
  }
  // SetValue can raise ValueChanged, which leads to Store. The rollback puts the flag back on
  // every way out, an exception included; a flag left set would make Store ignore the user's later
  // clicks.
  const QScopedValueRollback<bool> assigning(assigning_values, true);
  // A preference that was never stored reads as false, so the box starts unchecked.
  chkAppStoreRateDontAskAgain->SetValue(
      CorePreferences::GetPrefsBoolValue(QString::fromLatin1(RateSchedule::kDontAskAgainKey), QString(), false));
  chkAppStoreRateHasRated->SetValue(
      CorePreferences::GetPrefsBoolValue(QString::fromLatin1(RateSchedule::kHasRatedKey), QString(), false));
}

void ccDebugSettings::Store(const char* key, CheckboxBRV* box) {
  if (assigning_values) return;
  CorePreferences::SetPrefsValue(QString::fromLatin1(key), box->Value(), false);
}
