/*
 * Checks the bug reporter pane inside its window, in its two modes: a support ticket the user
 * opens, and a crash report pending from the last run. The tests open a window through
 * OpenSupportTicket, the fixture's Pending helper or the Help command, take the pane from it and
 * read the widgets directly. They cover texts and layout, the limit on the crash preview,
 * resizing, keyboard focus and what assistive technology is told. Where a result depends on
 * exposure, activation or queued events, the test waits for it or runs the event loop before it
 * looks.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QScrollBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "ReporterTestSupport.h"
#include "app/AppServices.h"
#include "common/AccessibleWalk.h"
#include "controls/TextAreaUndo.h"
#include "controls/TextFieldUndo.h"
#include "graphics/ApplicationIconCanvas.h"
#include "graphics/CanvasBRV.h"
#include "app/BugReporterShell.h"

namespace {

class ReporterPane : public ReporterTest {};

// Name, picker and icon settings that hold in both modes.
void ExpectCommonLayout(ccBugReporter* pane) {
  // isVisibleTo asks whether a widget would show if the given ancestor did, so this also works
  // before the window is on screen.
  EXPECT_TRUE(pane->cvsApplicationIcon->isVisibleTo(pane));
  EXPECT_FALSE(pane->cvsAppIcon->isVisibleTo(pane));
  // Asked against its own parent, because this button lies on a page that is not the current one.
  // Against the pane the answer would be false whatever the button's own setting.
  EXPECT_FALSE(pane->btnCloseQuitLastPage->isVisibleTo(pane->btnCloseQuitLastPage->parentWidget()));
  EXPECT_EQ(pane->txtName->width(), 221);
  EXPECT_EQ(pane->panMain->currentIndex(), 0);
  EXPECT_FALSE(pane->btnSubmitReport->isDefault());
}

TEST_F(ReporterPane, SupportTicketModeShowsOneTabAndNoButtonBesideSend) {
  wndBugReporterInteractive* window = wndBugReporterInteractive::OpenSupportTicket(false);
  ccBugReporter* pane = window->myBugReporter();
  EXPECT_EQ(window->windowTitle(), "Contact Support");
  ASSERT_EQ(pane->tabReport->count(), 1);
  EXPECT_EQ(pane->tabReport->tabText(0), "Report");
  EXPECT_FALSE(pane->btnCloseQuitFirstPage->isVisibleTo(pane));
  EXPECT_FALSE(pane->btnShowDebugLog->isVisibleTo(pane));
  // With the crash tab taken out of the tab widget, its text area cannot be seen from the pane.
  EXPECT_FALSE(pane->txtCrashLog->isVisibleTo(pane));
  EXPECT_EQ(pane->lblBigBoldInfo->text(), "Create a technical support ticket.");
  EXPECT_EQ(pane->lblSubjectTitle->text(), "Subject:");
  EXPECT_EQ(pane->lblStepsTitle->text(), "Message:");
  ExpectCommonLayout(pane);
  // Configuring a second time must change nothing: the crash tab is already gone, and the
  // remaining tab has to stay.
  pane->ConfigureControls(false);
  EXPECT_EQ(pane->tabReport->count(), 1);
}

// The form's fields show placeholders only: a reader hears the label beside each, and the
// message's scroll bar is the message's.
TEST_F(ReporterPane, EveryFieldIsNamedAfterItsLabel) {
  wndBugReporterInteractive* window = wndBugReporterInteractive::OpenSupportTicket(false);
  ccBugReporter* pane = window->myBugReporter();
  // Pairs each widget with the name a screen reader should speak. The names have no colon,
  // although the label on screen reads "Subject:" or "Message:".
  const struct {
    QWidget* field;
    const char* name;
  } fields[] = {{pane->txtName, "Name"},
                {pane->txtEMail, "E-Mail"},
                {pane->txtNameOfFeature, "Subject"},
                {pane->txtReproducing, "Message"},
                {pane->txtReproducing->verticalScrollBar(), "Message"},
                {pane->tabReport, "Report details"}};  // it takes the focus for its tabs
  for (const auto& f : fields) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(f.field);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), QString::fromUtf8(f.name));
  }
  QCoreApplication::processEvents();
  // Joins the offending widgets into one string and compares it with an empty one, so that a
  // failure prints which of them lack a name.
  EXPECT_EQ(AccessibleWalk::UnnamedInteractive(window).join('\n').toStdString(), "");
}

TEST_F(ReporterPane, PendingCrashModeTextsAndIgnoreButton) {
  wndBugReporterInteractive* window = Pending(QStringLiteral("crash text"));
  ccBugReporter* pane = window->myBugReporter();
  // The checks on isVisible and on the geometry need a window that is really shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(window->windowTitle(), "Submit Crash Logs");
  ASSERT_EQ(pane->tabReport->count(), 2);
  EXPECT_EQ(pane->tabReport->tabText(1), "Crash Log");
  EXPECT_EQ(pane->lblBigBoldInfo->text(), "Norvalk crashed last time it was used.");
  EXPECT_EQ(pane->lblShortHelp->text(), "Tell us what you were doing when the app quit.");
  EXPECT_EQ(pane->lblSubjectTitle->text(), "Summary of issue:");
  EXPECT_EQ(pane->lblStepsTitle->text(), "Comments (optional)");
  EXPECT_EQ(pane->btnCloseQuitFirstPage->text(), "Ignore");
  EXPECT_TRUE(pane->btnCloseQuitFirstPage->isVisible());
  EXPECT_EQ(pane->btnCloseQuitFirstPage->geometry(), QRect(20, 505, 72, 20));
  // Asked against the crash tab's page, since the first tab is current at this point and hides
  // that page from the pane.
  EXPECT_TRUE(pane->btnShowDebugLog->isVisibleTo(pane->tabCrashLogPage));
  ExpectCommonLayout(pane);
  // The crash-log tab's controls sit where the pane's design puts them.
  pane->tabReport->setCurrentIndex(1);
  EXPECT_EQ(pane->txtCrashLog->Text(), "crash text");
  // The button's own coordinates count from its parent inside the tab, so they are mapped to the
  // pane before they are compared.
  EXPECT_EQ(QRect(pane->btnSaveReport->mapTo(pane, QPoint(0, 0)), pane->btnSaveReport->size()), QRect(442, 447, 118, 20));
}

// A text of length characters made from fill, and whether the preview is expected to shorten it.
struct PreviewCase {
  qsizetype length;
  QChar fill;
  bool cut;
};

TEST_F(ReporterPane, PreviewIsCutOnlyAboveTwoMillionCharacters) {
  // The first two cases sit on either side of the limit: exactly 2,000,000 characters are shown
  // whole, one more is cut.
  const PreviewCase cases[] = {
      {2000000, u'a', false},
      {2000001, u'a', true},
      // Needs 3,000,000 bytes in UTF-8 but counts 1,500,000 characters.
      {1500000, QChar(0x00E9), false},
  };
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.length);
    // Lines as a crash text has them.
    QString text;
    text.reserve(c.length);
    while (text.size() < c.length) text += QString(std::min<qsizetype>(99, c.length - text.size()), c.fill) + u'\n';
    // The loop adds lines of up to 99 characters and a newline, and may overshoot by one. For
    // 2,000,001 characters, 20,000 full lines leave one to go, the last round adds two, and this
    // takes the extra one off.
    text.truncate(c.length);
    wndBugReporterInteractive* window = Pending(text);
    ccBugReporter* pane = window->myBugReporter();
    pane->tabReport->setCurrentIndex(1);
    const QString shown = pane->txtCrashLog->Text();
    if (c.cut) {
      EXPECT_EQ(shown, text.left(2000000) + "\nPreview truncated; the complete report will be submitted.");
    } else {
      EXPECT_EQ(shown.size(), c.length);
      // Compared inside EXPECT_TRUE, so a failure does not print two texts of up to two million
      // characters.
      EXPECT_TRUE(shown == text);
    }
    // Only the preview is cut; the text held for sending keeps its full length.
    EXPECT_EQ(pane->TheCrashLog.size(), c.length);
    window->close();
  }
}

TEST_F(ReporterPane, ResizingRecentresAndKeepsEdgeDistances) {
  // A window width and the left edges expected at that width for the four centred controls.
  struct Case {
    int width;
    int busy, smile, view, done;
  };
  // Centred controls move by half of the added width: from 600 to 800 the busy arrow goes from 284
  // to 284 + 100 = 384. At 801 the odd pixel is dropped, so the positions equal those at 800.
  const Case cases[] = {{600, 284, 236, 228, 260}, {800, 384, 336, 328, 360}, {801, 384, 336, 328, 360}};
  wndBugReporterInteractive* window = wndBugReporterInteractive::OpenSupportTicket(false);
  ccBugReporter* pane = window->myBugReporter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    window->resize(c.width, 550);
    QCoreApplication::processEvents();
    ASSERT_EQ(pane->width(), c.width);
    EXPECT_EQ(pane->arwBusy->x(), c.busy);
    EXPECT_EQ(pane->cvsSmile->x(), c.smile);
    EXPECT_EQ(pane->btnViewReport->x(), c.view);
    EXPECT_EQ(pane->btnCloseQuitLastPage->x(), c.done);
    // Locked right and bottom, the send button keeps its distance to those edges.
    EXPECT_EQ(pane->btnSubmitReport->x(), 466 + c.width - 600);
    // Locked to both sides, the name field takes up the whole growth: 221 + 200 = 421 at a width
    // of 800.
    EXPECT_EQ(pane->txtName->width(), 221 + c.width - 600);
  }
  // Dragged inward, the window stops at its designed size and the design shows again.
  window->resize(300, 200);
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->size(), QSize(600, 550));
  // Back at the design size, the button ends at 466 + 114 = 580, 20 pixels from the right edge,
  // and at 505 + 20 = 525, 25 from the bottom.
  EXPECT_EQ(pane->btnSubmitReport->geometry(), QRect(466, 505, 114, 20));
  EXPECT_EQ(pane->txtName->width(), 221);
  EXPECT_EQ(pane->arwBusy->x(), 284);
}

// An address book that exists but denies access and returns no contacts. It lets the test show
// that the contact button depends on whether a source is available, not on permission already
// granted.
class HiddenSource : public ContactSource {
 public:
  bool Available() const override { return true; }
  int AuthorizationStatus(int) const override { return kDenied; }
  // Never calls back, so a request made through this source stays unanswered.
  void RequestAccess(int, std::function<void(bool, const QString&)>) override {}
  QList<ContactRecord> Fetch(const QStringList&, const QStringList&, QString&) override { return {}; }
  void ShowPicker(const QRectF&, QObject*, int, ContactPickerEvents*) override {}
  void ClosePicker(ContactPickerEvents*) override {}
};

TEST_F(ReporterPane, ChooseContactOnlyWithAnAddressBook) {
  for (bool withSource : {false, true}) {
    SCOPED_TRACE(withSource);
    // Set before any window of this round opens, so that the pane is built with the source in
    // question; nullptr stands for a system without an address book.
    ContactSource::SetSystemForTesting(withSource ? std::make_shared<HiddenSource>() : nullptr);
    for (int mode : {0, 1}) {
      wndBugReporterInteractive* window =
          mode == 0 ? wndBugReporterInteractive::OpenSupportTicket(false) : Pending(QStringLiteral("x"));
      ccBugReporter* pane = window->myBugReporter();
      EXPECT_EQ(pane->btnAutoFill->isVisibleTo(pane->tabReportPage), withSource);
      // The field keeps its design width whether or not the contact button is shown.
      EXPECT_EQ(pane->txtName->width(), 221);
      window->close();
    }
  }
}

TEST_F(ReporterPane, CanvasesTakeTheirGlyphsWhenTheyOpen) {
  wndBugReporterInteractive* window = wndBugReporterInteractive::OpenSupportTicket(false);
  ccBugReporter* pane = window->myBugReporter();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // Brings the page with this canvas to the front, so that it opens and takes its backdrop while
  // the events below run.
  pane->panMain->setCurrentIndex(2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(pane->cvsSmile->BackdropBRV() != nullptr);
  EXPECT_EQ(pane->cvsApplicationIcon->size(), QSize(64, 64));
}

// What is typed as the window opens lands in the name field, in both modes, and Tab goes on along
// the form.
TEST_F(ReporterPane, TheNameFieldTakesTheFirstKeysTyped) {
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    wndBugReporterInteractive* window =
        mode == 0 ? wndBugReporterInteractive::OpenSupportTicket(false) : Pending(QStringLiteral("crash text"));
    ccBugReporter* pane = window->myBugReporter();
    // Only an active window has a focus widget; without this wait the keys could go to a null
    // pointer.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Typed into whatever has the focus, not into txtName by name, so that the test fails if the
    // window opens with the focus elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ada"));
    // Sent to the window, so the normal focus handling picks the next field. The focus widget is
    // asked for again afterwards and should now be the e-mail field.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(pane->txtName->text(), QStringLiteral("Ada"));
    EXPECT_EQ(pane->txtEMail->text(), QStringLiteral("ada@example.com"));
    window->close();
  }
}

TEST_F(ReporterPane, HelpCommandOpensANewWindowEachTimeAndPendingWindowIsReused) {
  BugReporterShell::Install();
  const AppServices::Command command = AppServices::CommandFor(QStringLiteral("HelpReportaBug"));
  ASSERT_TRUE(command);
  // Run twice on purpose: each call must open a window of its own.
  command();
  command();
  QList<wndBugReporterInteractive*> windows = Windows<wndBugReporterInteractive>();
  ASSERT_EQ(windows.size(), 2);
  EXPECT_NE(windows[0], windows[1]);
  // Support-ticket windows never count as the pending-crash window.
  EXPECT_EQ(wndBugReporterInteractive::OpenPendingReporter(), nullptr);
  // The report file has to exist before LoadPendingReports, which is what makes it available to
  // the pending window.
  const QString report = PutReport(QStringLiteral("CrashReport_0123456789abcdef0123456789abcdef.txt"), "report text");
  BugReporter::LoadPendingReports();
  ASSERT_TRUE(BugReporter::ShowPendingReporter());
  ASSERT_TRUE(BugReporter::ShowPendingReporter());
  windows = Windows<wndBugReporterInteractive>();
  // The two ticket windows plus one: the second ShowPendingReporter reports success but reuses the
  // window of the first.
  ASSERT_EQ(windows.size(), 3);
  wndBugReporterInteractive* pending = wndBugReporterInteractive::OpenPendingReporter();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->myBugReporter()->SourceCrashReports, QStringList{report});
  EXPECT_TRUE(pending->myBugReporter()->TheCrashLog.contains("report text"));
  EXPECT_EQ(pending->myBugReporter()->ReporterStyle, 1);
  // The window has no toolbar: its toolbar commands are taken and change nothing.
  for (const char* name : {"ViewHideShowToolbar", "ToolbarViewIcons", "ToolbarViewText", "ToolbarViewSmall"}) {
    EXPECT_TRUE(pending->HandleMenuCommand(QString::fromLatin1(name))) << name;
  }
  // Still the design size, so none of the toolbar commands changed the layout.
  EXPECT_EQ(pending->size(), QSize(600, 550));
  AppServices::Reset();
}

}  // namespace

namespace {

// The names of the visible nodes under node that say they have the focus.
void FocusedNodes(QAccessibleInterface* node, QStringList& found) {
  // An invisible node ends the walk for its whole subtree, so fields on a hidden tab are not
  // counted. The null test covers children that a parent counts but cannot supply.
  if (!node || !node->isValid() || node->state().invisible) return;
  if (node->state().focused) found << node->text(QAccessible::Name);
  for (int i = 0; i < node->childCount(); ++i) FocusedNodes(node->child(i), found);
}

}  // namespace

// A reader meets one focused node: the field the keys are in, not also the shown tab above it;
// with the keys on the tabs, the shown tab, which is the selected one either way.
TEST_F(ReporterPane, OneNodeHasTheFocusAndTheShownTabIsSelected) {
  wndBugReporterInteractive* window = Pending(QStringLiteral("crash text"));
  ccBugReporter* pane = window->myBugReporter();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ASSERT_EQ(QApplication::focusWidget(), pane->txtName);
  QStringList focused;
  FocusedNodes(QAccessible::queryAccessibleInterface(window), focused);
  // Comparing the whole list checks two things at once: the field is reported, and no second node
  // claims the focus.
  EXPECT_EQ(focused, QStringList{QStringLiteral("Name")});
  QTabBar* tabs = pane->tabReport->tabBar();
  tabs->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(tabs->hasFocus());
  // FocusedNodes appends to the list, so the first result has to go before the second walk.
  focused.clear();
  FocusedNodes(QAccessible::queryAccessibleInterface(window), focused);
  EXPECT_EQ(focused, QStringList{QStringLiteral("Report")});
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
  ASSERT_TRUE(bar && bar->childCount() == 2);
  EXPECT_EQ(bar->role(), QAccessible::PageTabList);
  EXPECT_EQ(bar->child(0)->role(), QAccessible::PageTab);
  EXPECT_TRUE(bar->child(0)->state().selected);
  EXPECT_FALSE(bar->child(1)->state().selected);
  // Presses the tab the way assistive technology does, without mouse or keys. The page must
  // change, and the selected state must follow it.
  bar->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(pane->tabReport->currentIndex(), 1);
  EXPECT_TRUE(bar->child(1)->state().selected);
  window->close();
}

// A tab bar with one tab offers nothing to choose: Tab passes over it and a reader is not told it
// can take the focus. With two tabs it is a stop; left with one, it is none.
TEST_F(ReporterPane, ABarOfOneTabIsNoTabStop) {
  // Answers whether Tab stops at the bar, and checks along the way that the accessible nodes tell
  // the same story.
  const auto isStop = [](QTabBar* bar) {
    const QList<QWidget*> chain = AccessibleWalk::TabChain(bar->window()->focusWidget());
    // Neither the bar nor the pages around it, whose keys go to the bar.
    for (QWidget* widget : {static_cast<QWidget*>(bar), bar->parentWidget()}) {
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
      // What a reader is told must match what the Tab key does: the node is focusable exactly when
      // the bar is in the chain. A missing node counts as not focusable.
      EXPECT_EQ(chain.contains(bar), node && node->state().focusable) << widget->metaObject()->className();
    }
    return chain.contains(bar);
  };
  wndBugReporterInteractive* ticket = wndBugReporterInteractive::OpenSupportTicket(false);
  ASSERT_TRUE(QTest::qWaitForWindowActive(ticket));
  QTabBar* tabs = ticket->myBugReporter()->tabReport->tabBar();
  ASSERT_EQ(tabs->count(), 1);
  EXPECT_FALSE(isStop(tabs));
  ticket->close();
  wndBugReporterInteractive* crash = Pending(QStringLiteral("crash text"));
  ASSERT_TRUE(QTest::qWaitForWindowActive(crash));
  // Points to the second window's bar from here on; the first belonged to the ticket window that
  // was just closed.
  tabs = crash->myBugReporter()->tabReport->tabBar();
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_TRUE(isStop(tabs));
  // Drops from two tabs to one in an open window, so being a stop has to follow the current number
  // of tabs and not the number at creation.
  crash->myBugReporter()->tabReport->removeTab(1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(isStop(tabs));
  crash->close();
}
