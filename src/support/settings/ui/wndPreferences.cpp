/*
 * Shows one settings window with a toolbar that switches between stacked pages.
 * ShowPreferencesWindow reuses an open window or builds a new one in a fixed order: toolbar, then
 * page, then show. Every page change goes through ChangeTitle, which sets the title, the pushed
 * button, the window's height and the visible page together. Closing stores the page index under
 * kWindowKey, the key the next opening reads.
 */
#include "support/settings/ui/wndPreferences.h"

#include <QApplication>
#include <QLayout>
#include <QStackedWidget>

#include "controls/toolbar/CrossToolbarBRV.h"
#include "core/NilObjectException.h"
#include "core/VersionInfo.h"
#include "prefs/WindowGeometryPrefs.h"
#include "support/settings/ui/ccDebugSettings.h"
#include "support/settings/ui/ccSoftwareUpdate.h"
#include "windows/WindowKeyboard.h"

wndPreferences::wndPreferences(QWidget* parent)
    : WindowBRV(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  // The window deletes itself when closed, so it has to be created with new, as
  // ShowPreferencesWindow does.
  setAttribute(Qt::WA_DeleteOnClose);
  // Nothing in it waits for an answer: Escape closes it, as Close does.
  EscapeClosesBRV = true;
  setWindowTitle(QStringLiteral("Settings"));
  resize(481, 431);
  panMain = new QStackedWidget(this);
  setCentralWidget(panMain);
  auto* updates = new QWidget();
  auto* debug = new QWidget();
  panMain->addWidget(updates);
  panMain->addWidget(debug);
  // Page 2 has no toolbar button, and ChangeTitle never selects it.
  panMain->addWidget(new QWidget());
  ccDebugSettings1 = new ccDebugSettings(debug);
  ccDebugSettings1->setGeometry(0, 0, 481, 431);
  ccSoftwareUpdate1 = new ccSoftwareUpdate(updates);
  ccSoftwareUpdate1->move(0, 0);
  // Only the width is imposed; the height is the one the page worked out for itself while it was
  // constructed.
  ccSoftwareUpdate1->resize(481, ccSoftwareUpdate1->height());
  panMain->setCurrentIndex(0);
  xToolbar = new CrossToolbarBRV(this);
  connect(xToolbar, &CrossToolbarBRV::Action, this, [this](CrossToolbarItemPtr item) { xToolbar_Action(item); });
}

void wndPreferences::ShowPreferencesWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<wndPreferences*>(widget);
    // With WA_DeleteOnClose, Qt deletes a closed window later from the event loop, so it can still
    // be in this list. Such a window must not be shown again.
    if (window && !window->ClosedForSureBRV) {
      window->Show(QString(), false);
      return;
    }
  }
  auto* window = new wndPreferences();
  const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(QString::fromLatin1(kWindowKey));
  window->SetAnimationStyle(1);
  // The toolbar has to exist before ChangeTitle, which pushes one of its buttons and measures the
  // window with the toolbar in it.
  window->ToolbarInitialize();
  window->ConfigureControls();
  // Keeps the stored page between 0 and 1, since count() - 2 leaves out the empty last page: 7
  // becomes 1 and -1 becomes 0.
  const int page = int(std::max<qint64>(0, std::min<qint64>(record.LastPanel, window->panMain->count() - 2)));
  window->ChangeTitle(page, false, true);
  window->IncludeInWindowMenu = false;
  window->Show(QString(), false);
  window->panMain->update();
}

void wndPreferences::ToolbarInitialize() {
  const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(QString::fromLatin1(kWindowKey));
  std::vector<CrossToolbarItemPtr> items;
  // One flexible space before the buttons and one after them keep the group in the middle.
  const auto space = [] {
    return std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr,
                                                 ToolbarButtonStyles::FlexibleSpace, true, false);
  };
  items.push_back(space());
  items.push_back(std::make_shared<CrossToolbarItemBRV>(QStringLiteral("btnSoftwareUpdate"), QStringLiteral("Updates"),
                                                        QVariant(), PictureBRV::SharedGlyphPair(QStringLiteral("updates"), 32),
                                                        ToolbarButtonStyles::ToggleButton, true, false));
  // Decided once, when the toolbar is built; a window already open does not gain or lose the
  // button if debug mode changes.
  if (GlobalMethods::DebuggingEnabledBRV())
    items.push_back(std::make_shared<CrossToolbarItemBRV>(QStringLiteral("btnDebug"), QStringLiteral("Debug"), QVariant(),
                                                          PictureBRV::SharedGlyphPair(QStringLiteral("bug"), 32),
                                                          ToolbarButtonStyles::ToggleButton, true, false));
  items.push_back(space());
  // The toolbar goes on the platform window, so that must exist first.
  winId();
  xToolbar->CreateToolbar(nullptr, QStringLiteral("CF:WindowPreferences"), false, false, int(record.ToolbarViewMode),
                          int(record.ToolbarViewSize), true, items);
  // The pane buttons are the window's only way between its panes; Tab reaches them too.
  WindowKeyboard::ToolbarTabStops(this);
}

void wndPreferences::ConfigureControls() { IncludeInWindowMenu = false; }

void wndPreferences::ChangeTitle(int page, bool animate, bool third) {
  Q_UNUSED(animate);  // no animated frame change here: the height changes at once
  Q_UNUSED(third);
  // Page 1 counts only while debug mode is on. A stored index of 1 from an earlier debug session
  // therefore opens Updates, not a page without a button.
  const int effective = page == 1 && GlobalMethods::DebuggingEnabledBRV() ? 1 : 0;
  const int target = effective == 1 ? ccDebugSettings1->height() : ccSoftwareUpdate1->height();
  setWindowTitle(effective == 1 ? QStringLiteral("Debug") : QStringLiteral("Updates"));
  xToolbar->SetButtonPushed(effective == 1 ? QStringLiteral("btnDebug") : QStringLiteral("btnSoftwareUpdate"), true);
  FitHeight(target);
  panMain->setCurrentIndex(effective);
}

// Fixes the panel first and then derives the window's size from the layout. The invalidate is
// needed because the layout caches its sizes and could still answer with the previous page's
// height.
void wndPreferences::FitHeight(int height) {
  panMain->setFixedSize(481, height);
  // The pane's height plus whatever the window puts above it: its toolbar, and its menu bar once
  // it has one.
  layout()->invalidate();
  setFixedSize(481, layout()->totalMinimumSize().height());
}

void wndPreferences::xToolbar_Action(const CrossToolbarItemPtr& item) {
  if (!item) throw NilObjectException();
  // Every identifier other than btnDebug leads to Updates, so a new page needs its own case here
  // and in ChangeTitle.
  ChangeTitle(item->Identifier.compare(QLatin1String("btnDebug"), Qt::CaseInsensitive) == 0 ? 1 : 0, true, false);
}

void wndPreferences::Closing() {
  CoreBasicUI::SetPrefsValue(this, QString::fromLatin1(kWindowKey), panMain->currentIndex());
}
