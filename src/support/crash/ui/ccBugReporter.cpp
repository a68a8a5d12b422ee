/*
 * Builds and drives a three-page report pane: the form, the uploading notice and the receipt.
 * Submitting starts a system-report thread that a timer polls; when it ends, the form values go to
 * a second thread that builds the request body, which the socket posts. The reply shows the
 * receipt or returns to the form with a message. Controls keep a designed rectangle and edge locks
 * in mPlaced, from which LayOut computes their positions. ReporterStyle chooses between support
 * ticket (0) and crash report (1). After closing, mClosed stops late results, and the threads,
 * socket and picker are let go.
 */
#include "support/crash/ui/ccBugReporter.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include "controls/AccessibleNames.h"
#include "controls/CheckboxBRV.h"
#include "controls/TextAreaUndo.h"
#include "controls/TextFieldUndo.h"
#include "core/GlobalLocalization.h"
#include "core/RuntimeException.h"
#include "core/VersionInfo.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "graphics/ApplicationIconCanvas.h"
#include "graphics/CanvasBRV.h"
#include "graphics/PictureBRV.h"
#include "platform/ContactSource.h"
#include "prefs/ApplicationIdentity.h"
#include "debuglog/ui/DebugLogShow.h"
#include "support/account/ui/SupportControls.h"
#include "support/account/ui/WebPages.h"
#include "support/crash/BugReporter.h"
#include "support/crash/ThreadSystemReport.h"
#include "support/crash/ui/CNContactModule.h"
#include "support/crash/ui/CNContactPickerBRV.h"
#include "support/web/HTTPSocketBRV.h"
#include "support/web/WebServices.h"
#include "windows/AccessibleNotify.h"
#include "windows/AccessibleQuiet.h"
#include "windows/TabStop.h"

namespace {

constexpr Qt::Edges kAll = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
constexpr Qt::Edges kLeftTop = Qt::LeftEdge | Qt::TopEdge;
constexpr Qt::Edges kLeftTopRight = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
constexpr Qt::Edges kRightBottom = Qt::RightEdge | Qt::BottomEdge;
constexpr Qt::Edges kLeftBottom = Qt::LeftEdge | Qt::BottomEdge;
constexpr Qt::Edges kLeftRightBottom = Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge;
constexpr Qt::Edges kTopRight = Qt::TopEdge | Qt::RightEdge;

const QString kLineEnd = QStringLiteral("\n");
const QString kFailedHeader = QStringLiteral("Report failed to be submitted!");

// One edge-locked coordinate: kept from the near edge, from the far edge, or stretched.
void Follow(int designedStart, int designedSize, bool nearLock, bool farLock, int growth, int& start, int& size) {
  start = designedStart;
  size = designedSize;
  // With a growth of 100, a button at 466 with only the far lock moves to 566, a field 444 wide
  // with both locks becomes 544 wide, and a near-locked control stays put. With neither lock it
  // also stays at its designed start. A pane smaller than designed gives a negative growth, and
  // the same sums move or shrink the control.
  if (nearLock && farLock)
    size = designedSize + growth;
  else if (farLock)
    start = designedStart + growth;
}

QPushButton* Button(QWidget* parent, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

TextFieldUndo* Field(QWidget* parent, const QString& placeholder) {
  auto* field = new TextFieldUndo(parent);
  field->setPlaceholderText(placeholder);
  return field;
}

TextAreaUndo* Area(QWidget* parent) {
  auto* area = new TextAreaUndo(parent);
  area->setAcceptRichText(false);
  area->setTabChangesFocus(true);
  area->setLineWrapMode(QTextEdit::WidgetWidth);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return area;
}

void Message(const QString& header, const QString& description) {
  CoreWhiteLabel::ShowWebMessage(header + kLineEnd + kLineEnd + description);
}

}  // namespace

// Creates the controls and wires them, but leaves the choice of mode to ConfigureControls.
// Controls are registered through Place as they are created, parents before their children,
// because LayOut goes through mPlaced in that order and a child's position depends on where its
// parent already is.
ccBugReporter::ccBugReporter(QWidget* parent) : ContainerBRV(parent) {
  setObjectName(QStringLiteral("myBugReporter"));
  resize(kDesignedWidth, kDesignedHeight);
  setAutoFillBackground(false);

  panMain = new QStackedWidget(this);
  Place(panMain, 0, 0, 600, 550, kAll);
  QWidget* pages[3];
  // The index of each page is what ShowPage takes: 0 for the form, 1 while uploading, 2 after the
  // report is received.
  for (QWidget*& page : pages) {
    page = new QWidget(panMain);
    panMain->addWidget(page);
  }
  panMain->setCurrentIndex(0);

  tabReport = new QTabWidget(pages[0]);
  // It takes the focus for its tabs; a reader hears what it holds.
  tabReport->setAccessibleName(QStringLiteral("Report details"));
  Place(tabReport, 96, 87, 484, 402, kAll);
  tabReportPage = new QWidget();
  tabCrashLogPage = new QWidget();
  tabReport->addTab(tabReportPage, QStringLiteral("Report"));
  tabReport->addTab(tabCrashLogPage, QStringLiteral("Crash Log"));
  tabReport->setCurrentIndex(0);
  // A support ticket keeps only the first tab.
  TabStop::Follow(tabReport);
  // The tab widget places its pages itself, possibly after this pane was laid out, so the pane
  // watches them to correct their controls.
  tabReportPage->installEventFilter(this);
  tabCrashLogPage->installEventFilter(this);

  btnSaveReport = Button(tabCrashLogPage, QStringLiteral("Save Report..."));
  Place(btnSaveReport, 442, 447, 118, 20, kRightBottom);
  lblBigInfo[0] = SupportControls::Label(tabReportPage, QStringLiteral("Name:"), SupportControls::kSystem, false, Qt::AlignRight);
  Place(lblBigInfo[0], 116, 129, 53, 17, kLeftTop);
  lblBigInfo[1] = SupportControls::Label(tabReportPage, QStringLiteral("E-Mail:"), SupportControls::kSystem, false, Qt::AlignRight);
  Place(lblBigInfo[1], 116, 163, 53, 17, kLeftTop);
  txtEMail = Field(tabReportPage, QStringLiteral("someone@example.com"));
  Place(txtEMail, 181, 160, 379, 22, kLeftTopRight);
  txtName = Field(tabReportPage, QStringLiteral("your full name"));
  Place(txtName, 181, 126, 221, 22, kLeftTopRight);
  lblSubjectTitle = SupportControls::Label(tabReportPage, QStringLiteral("Subject:"), SupportControls::kSystem, false);
  Place(lblSubjectTitle, 116, 208, 444, 17, kLeftTopRight);
  Separator1 = new QFrame(tabReportPage);
  Separator1->setFrameShape(QFrame::HLine);
  Separator1->setFrameShadow(QFrame::Sunken);
  Place(Separator1, 116, 194, 444, 2, kLeftTopRight);
  txtNameOfFeature = Field(tabReportPage, QStringLiteral("a brief description of the problem"));
  Place(txtNameOfFeature, 116, 233, 444, 22, kLeftTopRight);
  lblStepsTitle = SupportControls::Label(tabReportPage, QStringLiteral("Message:"), SupportControls::kSystem, false);
  Place(lblStepsTitle, 116, 267, 444, 17, kLeftTopRight);
  txtReproducing = Area(tabReportPage);
  Place(txtReproducing, 116, 292, 444, 151, kAll);
  chkIncludeProfile = new CheckboxBRV(QStringLiteral("Attach anonymous system information"), tabReportPage);
  chkIncludeProfile->SetValue(false);
  Place(chkIncludeProfile, 116, 455, 444, 18, kLeftRightBottom);
  btnAutoFill = Button(tabReportPage, QStringLiteral("Choose Contact…"));
  btnAutoFill->setToolTip(QStringLiteral("Fill in your name and email address from Contacts."));
  btnAutoFill->hide();
  Place(btnAutoFill, 414, 127, 146, 20, kTopRight);
  txtCrashLog = Area(tabCrashLogPage);
  txtCrashLog->setFrameShape(QFrame::NoFrame);
  txtCrashLog->setAcceptRichText(true);
  Place(txtCrashLog, 116, 123, 444, 312, kAll);
  btnCopyToClip = Button(tabCrashLogPage, QStringLiteral("Copy to Clipboard"));
  Place(btnCopyToClip, 293, 447, 137, 20, kRightBottom);
  btnShowDebugLog = Button(tabCrashLogPage, QStringLiteral("Show Debug Log"));
  btnShowDebugLog->hide();
  Place(btnShowDebugLog, 116, 447, 120, 20, kLeftBottom);

  lblBigBoldInfo = SupportControls::Label(pages[0], QStringLiteral("Create a technical support ticket."), SupportControls::kBold, true);
  Place(lblBigBoldInfo, 96, 14, 484, 17, kLeftTopRight);
  lblShortHelp = SupportControls::Label(
      pages[0],
      QStringLiteral("Providing as much information as possible can help dramatically reduce the time required to isolate and fix bugs."),
      SupportControls::kSmall, true);
  Place(lblShortHelp, 96, 39, 484, 28, kLeftTopRight);
  cvsAppIcon = new CanvasBRV(pages[0]);
  cvsAppIcon->setFocusPolicy(Qt::NoFocus);
  cvsAppIcon->OnOpening = [this] { cvsAppIcon->SetBackdropBRV(PictureBRV::SharedGlyphPair(QStringLiteral("bug"), 64)); };
  Place(cvsAppIcon, 20, 14, 64, 64, kLeftTop);
  btnSubmitReport = Button(pages[0], QStringLiteral("Send Report"));
  Place(btnSubmitReport, 466, 505, 114, 20, kRightBottom);

  arwBusy = new QProgressBar(pages[1]);
  arwBusy->setRange(0, 0);
  arwBusy->setTextVisible(false);
  // The uploading page's one place for the keys (Ctrl+W closes the window from there).
  arwBusy->setFocusPolicy(Qt::ClickFocus);
  arwBusy->setAccessibleName(QStringLiteral("Uploading report..."));
  Place(arwBusy, 284, 210, 32, 32, kLeftTop);
  lblUploadingReport = SupportControls::Label(pages[1], QStringLiteral("Uploading report..."), SupportControls::kBold, true, Qt::AlignHCenter);
  Place(lblUploadingReport, 20, 254, 560, 34, kLeftTopRight);

  lblReportReceived = SupportControls::Label(pages[2], QStringLiteral("Report received. Thank you!"), SupportControls::kBold, true, Qt::AlignHCenter);
  Place(lblReportReceived, 20, 254, 560, 34, kLeftTopRight);
  cvsSmile = new CanvasBRV(pages[2]);
  cvsSmile->setFocusPolicy(Qt::NoFocus);
  cvsSmile->OnOpening = [this] {
    cvsSmile->SetBackdropBRV(PictureBRV::SharedGlyphPair(QStringLiteral("report-received"), 128));
  };
  Place(cvsSmile, 236, 114, 128, 128, kLeftTop);

  btnCloseQuitFirstPage = Button(pages[0], QStringLiteral("Close"));
  Place(btnCloseQuitFirstPage, 96, 505, 80, 20, kLeftBottom);
  btnCloseQuitLastPage = Button(pages[2], QStringLiteral("Done"));
  Place(btnCloseQuitLastPage, 260, 332, 80, 20, kLeftTop);
  btnViewReport = Button(pages[2], QStringLiteral("View Report Online"));
  Place(btnViewReport, 228, 300, 144, 20, kLeftTop);
  cvsApplicationIcon = new ApplicationIconCanvas(pages[0]);
  cvsApplicationIcon->setFocusPolicy(Qt::NoFocus);
  cvsApplicationIcon->hide();
  Place(cvsApplicationIcon, 20, 14, 64, 64, kLeftTop);

  // The fields show placeholders only; a reader hears the label beside each.
  AccessibleNames::NameAfterLabel(txtName, lblBigInfo[0]);
  AccessibleNames::NameAfterLabel(txtEMail, lblBigInfo[1]);
  AccessibleNames::NameAfterLabel(txtNameOfFeature, lblSubjectTitle);
  AccessibleNames::NameAfterLabel(txtReproducing, lblStepsTitle);
  txtCrashLog->setAccessibleName(QStringLiteral("Crash Log"));
  txtCrashLog->verticalScrollBar()->setAccessibleName(txtCrashLog->accessibleName());

  // Focus order of the form tab, as designed.
  QWidget::setTabOrder(txtName, txtEMail);
  QWidget::setTabOrder(txtEMail, txtNameOfFeature);
  QWidget::setTabOrder(txtNameOfFeature, txtReproducing);
  QWidget::setTabOrder(txtReproducing, chkIncludeProfile);
  QWidget::setTabOrder(chkIncludeProfile, btnAutoFill);
  QWidget::setTabOrder(btnShowDebugLog, btnCopyToClip);
  QWidget::setTabOrder(btnCopyToClip, btnSaveReport);
  QWidget::setTabOrder(btnCloseQuitFirstPage, btnSubmitReport);

  // Certificates are checked and redirects never followed by every request of this kind.
  sktReport = new HTTPSocketBRV(this);
  sktReport->SetMaximumReplyBytes(1048576);
  sktReport->ContentReceivedHandler = [this](HTTPSocketBRV*, const QString& url, int status, const QString& content) {
    WindowBRV::RunGuarded([&] { sktReport_ContentReceived(url, status, content); });
  };
  sktReport->ErrorHandler = [this](HTTPSocketBRV*, const RuntimeException& error) {
    WindowBRV::RunGuarded([&] { sktReport_Error(error); });
  };
  // Reported through the same path as a network error, so the pane leaves the uploading page and
  // the user can send again.
  sktReport->ContentTooLargeHandler = [this](HTTPSocketBRV*, const QString&, int) {
    WindowBRV::RunGuarded([&] { sktReport_Error(RuntimeException(QStringLiteral("The server's reply was too large."), -1)); });
  };

  tmrThreadCheckFinished = new QTimer(this);
  tmrThreadCheckFinished->setInterval(25);
  connect(tmrThreadCheckFinished, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([this] { tmrThreadCheckFinished_Action(); }); });

  PreferenceFile = [] { return BugReporter::PreferenceFileForReport(); };

  const auto wire = [this](QPushButton* button, void (ccBugReporter::*handler)()) {
    connect(button, &QPushButton::clicked, this, [this, handler] { WindowBRV::RunGuarded([this, handler] { (this->*handler)(); }); });
  };
  wire(btnSaveReport, &ccBugReporter::btnSaveReport_Pressed);
  wire(btnAutoFill, &ccBugReporter::btnAutoFill_Pressed);
  wire(btnCopyToClip, &ccBugReporter::btnCopyToClip_Pressed);
  wire(btnShowDebugLog, &ccBugReporter::btnShowDebugLog_Pressed);
  wire(btnSubmitReport, &ccBugReporter::btnSubmitReport_Pressed);
  wire(btnCloseQuitFirstPage, &ccBugReporter::btnCloseQuitFirstPage_Pressed);
  wire(btnViewReport, &ccBugReporter::btnViewReport_Pressed);

  LayOut(nullptr);
}

// Also covers a pane destroyed without a closing event; mClosed makes the second call do nothing
// when there was one.
ccBugReporter::~ccBugReporter() { Event_Closing(); }

// ---- layout -------------------------------------------------------------------------------

QWidget* ccBugReporter::Place(QWidget* control, int left, int top, int width, int height, Qt::Edges locks) {
  mPlaced.append({control, QRect(left, top, width, height), locks});
  return control;
}

// Computes each control from its designed rectangle and the pane's present growth, not from where
// it stands now, so repeated calls give the same result. With a parent, only the controls held
// directly by it get new geometry; null means all of them.
void ccBugReporter::LayOut(QWidget* parent) {
  const int growX = width() - kDesignedWidth;
  const int growY = height() - kDesignedHeight;
  for (const Placed& placed : mPlaced) {
    QWidget* holder = placed.control->parentWidget();
    if (parent && holder != parent) continue;
    int x, w, y, h;
    Follow(placed.designed.x(), placed.designed.width(), placed.locks & Qt::LeftEdge, placed.locks & Qt::RightEdge,
           growX, x, w);
    Follow(placed.designed.y(), placed.designed.height(), placed.locks & Qt::TopEdge, placed.locks & Qt::BottomEdge,
           growY, y, h);
    // Designed places are the pane's; a control inside a tab sits where its page is.
    const QPoint origin = holder && holder != this ? holder->mapTo(this, QPoint(0, 0)) : QPoint(0, 0);
    // Example: a button designed at x 442 on a page whose corner lies at x 100 in the pane gets x
    // 342 there, and so still shows at 442. The page's corner must be current, which is why a
    // page's own Move, Resize and Show events lead back here.
    placed.control->setGeometry(x - origin.x(), y - origin.y(), w, h);
  }
  RepositionControls();
}

void ccBugReporter::FillPreview() {
  // The flag makes this a one-time step: the tab's Show event, the copy command and
  // ConfigureControls can each call it, and the first call after the preview is prepared sets the
  // text and frees the copy.
  if (!mPreviewPending) return;
  mPreviewPending = false;
  txtCrashLog->SetText(mPreview);
  mPreview.clear();
}

bool ccBugReporter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabCrashLogPage && event->type() == QEvent::Show) FillPreview();
  if ((watched == tabReportPage || watched == tabCrashLogPage) &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
    LayOut(static_cast<QWidget*>(watched));
  return ContainerBRV::eventFilter(watched, event);
}

// Every resize raises Resizing then Resized; laying out once, at the end, is enough.
void ccBugReporter::Resized() { LayOut(nullptr); }

// These stand in the middle at any width, which no pair of edge locks expresses. A picture 128
// wide goes to x 236 in a pane 600 wide and to x 286 at 700. It runs at the end of LayOut because
// it replaces the x just set and keeps the y.
void ccBugReporter::RepositionControls() {
  for (QWidget* control : {static_cast<QWidget*>(arwBusy), static_cast<QWidget*>(cvsSmile),
                           static_cast<QWidget*>(btnViewReport), static_cast<QWidget*>(btnCloseQuitLastPage)}) {
    if (!control) continue;
    control->move(static_cast<int>((static_cast<double>(width()) - control->width()) / 2.0), control->y());
  }
}

// ---- modes --------------------------------------------------------------------------------

void ccBugReporter::ConfigureControls(bool value) {
  Q_UNUSED(value);
  // Only a desktop with an address book can fill the fields from a contact.
  const std::shared_ptr<ContactSource> contacts = ContactSource::System();
  btnAutoFill->setVisible(contacts && contacts->Available());
  cvsApplicationIcon->show();
  cvsAppIcon->hide();
  btnShowDebugLog->setVisible(ReporterStyle == 1);
  if (ReporterStyle == 0) {
    window()->setWindowTitle(QStringLiteral("Contact Support"));
    // removeTab does not delete the page, so txtCrashLog and its buttons remain valid; the page is
    // hidden so it does not show without a tab. The count check lets this run again without
    // removing anything further.
    if (tabReport->count() > 1) tabReport->removeTab(1);
    tabCrashLogPage->hide();
    btnCloseQuitFirstPage->hide();
    btnCloseQuitLastPage->hide();
    return;
  }
  if (ReporterStyle != 1) return;
  QString preview = TheCrashLog;
  // Only the preview is shortened: TheCrashLog stays whole for sending and saving. A log of
  // exactly kPreviewLimit characters is shown in full without the notice.
  if (TheCrashLog.size() > kPreviewLimit)
    preview = TheCrashLog.left(kPreviewLimit) + kLineEnd + QString::fromLatin1(kPreviewNotice);
  // Filled when its tab first shows: laying out two million characters takes longer than a
  // window may hold up the event loop while it opens.
  mPreview = preview;
  mPreviewPending = true;
  // If the tab already shows, no Show event will come to fill it.
  if (tabCrashLogPage->isVisible()) FillPreview();
  window()->setWindowTitle(QStringLiteral("Submit Crash Logs"));
  lblBigBoldInfo->setText(QStringLiteral("Norvalk crashed last time it was used."));
  lblShortHelp->setText(QStringLiteral("Tell us what you were doing when the app quit."));
  lblSubjectTitle->setText(QStringLiteral("Summary of issue:"));
  lblStepsTitle->setText(QStringLiteral("Comments (optional)"));
  btnCloseQuitFirstPage->setText(QStringLiteral("Ignore"));
  // The designed rectangle is changed rather than the button's geometry, because the next LayOut
  // would undo a direct move. Only x and width change: 96 and 80 become 20 and 72, lining the
  // button up with the left edge of the icon.
  for (Placed& placed : mPlaced) {
    if (placed.control == btnCloseQuitFirstPage) placed.designed = QRect(20, placed.designed.y(), 72, placed.designed.height());
  }
  LayOut(btnCloseQuitFirstPage->parentWidget());
  btnCloseQuitFirstPage->show();
  btnCloseQuitLastPage->hide();
}

// ---- sending --------------------------------------------------------------------------------

void ccBugReporter::btnSubmitReport_Pressed() {
  // The checks run before the page changes, so a refused attempt leaves the form as it is. Only
  // the e-mail address is required; name, subject and message may be empty, and the address is
  // tested just for being non-blank.
  if (mClosed) return;
  if (txtEMail->text().trimmed().isEmpty()) {
    Message(QStringLiteral("Sorry, we cannot submit this report as you have not specified an e-mail address, and we "
                           "need it to process this request."),
            QStringLiteral("If we cannot reproduce this issue from the details in the report, we may need to contact "
                           "you for more information. Additionally, without specifying an e-mail address, we would not "
                           "be able to contact you when this bug has been resolved."));
    return;
  }
  if (!CoreWhiteLabel::NetworkConnected()) {
    Message(QStringLiteral("Failed to submit report as no internet connection was found."),
            QStringLiteral("Please connect to the internet and try again."));
    return;
  }
  ShowPage(1);
  // A worker from an earlier attempt is kept until now, since SendForm reads its result after it
  // has finished; it is released before the pointer is replaced.
  if (xSystemProfilerThread) xSystemProfilerThread->StopAndRelease();
  auto* worker = new ThreadSystemReport();
  xSystemProfilerThread = worker;
  worker->ObtainProfile = chkIncludeProfile->Value();
  worker->start();
  tmrThreadCheckFinished->start();
}

// Each tick looks at the worker without blocking the window. A paused worker waits for this
// thread: the pause is answered and the worker resumed. A finished one stops the timer first, so
// that SendForm runs once for a submission.
void ccBugReporter::tmrThreadCheckFinished_Action() {
  ThreadSystemReport* worker = xSystemProfilerThread;
  if (!worker) {
    tmrThreadCheckFinished->stop();
    return;
  }
  if (worker->State() == ThreadBRV::ThreadState::Paused) {
    // The worker was already told to resume but still reads as Paused, so Resume is not called
    // twice.
    if (worker->PauseReasonFinished.load()) return;
    if (worker->PauseReason.load() == -1) update();
    worker->PauseReasonFinished.store(true);
    worker->Resume();
    return;
  }
  // Started but not yet running counts as running too.
  if (!worker->isFinished()) return;
  tmrThreadCheckFinished->stop();
  SendForm();
}

void ccBugReporter::SendForm() {
  // Everything the request needs is copied from the controls here, on the main thread, so the task
  // is given values and no widgets. The crash log goes in whole, not as the shortened preview.
  const bool withSystem = chkIncludeProfile->Value();
  BugReportFormInput input;
  input.message = txtReproducing->Text();
  input.appVersion = ApplicationIdentity::Version();
  input.sysVersion = GlobalMethods::GetSystemVersion(false);
  if (withSystem && xSystemProfilerThread) input.systemProfile = xSystemProfilerThread->SystemProfileResult();
  input.name = txtName->text();
  input.email = txtEMail->text();
  input.subject = txtNameOfFeature->text();
  input.crashLog = TheCrashLog;
  input.reporterStyle = ReporterStyle;
  // The preference file is part of the system information the user chose to attach.
  if (withSystem && PreferenceFile) {
    input.preferenceFile = PreferenceFile();
    input.preferenceFileName = BugReporter::PreferenceFileNameForReport();
  }
  ReleaseFormTask();
  auto* task = new ReportFormTask(std::move(input));
  mFormTask = task;
  connect(task, &QThread::finished, this, [this, task] {
    // A released task can still finish; only the one mFormTask points to may go on to the post.
    if (task != mFormTask) return;
    WindowBRV::RunGuarded([this] { FormFinished(); });
  });
  task->start();
}

void ccBugReporter::FormFinished() {
  ReportFormTask* task = mFormTask;
  // Cleared first, so ReleaseFormTask cannot cancel a task that is about to be deleted. The body
  // is copied before deleteLater, and the deletion is requested before the closed check so that it
  // happens in both cases.
  mFormTask = nullptr;
  if (!task) return;
  const QByteArray body = task->Body();
  task->deleteLater();
  if (mClosed) return;
  sktReport->SetRequestContent(body, QStringLiteral("application/x-www-form-urlencoded"));
  sktReport->Post(CoreWhiteLabel::SiteAddress() + QString::fromLatin1(kUploadPath));
}

void ccBugReporter::sktReport_ContentReceived(const QString& url, int status, const QString& content) {
  const QString body = content.trimmed();
  // Both must hold: a 2xx status and a body that starts with the lower-case word. Status 200 with
  // "error" gives the sentence about a missing confirmation, and status 500 with "success" the one
  // about a refusal.
  const bool success = status >= 200 && status <= 299 && body.left(7) == QLatin1String("success");
  if (!success) {
    ShowPage(0);
    // The status comes first: a refusal's body may be empty, or even the word of a success.
    const QString sentence = status >= 200 && status <= 299
                               ? GlobalLocalization::LocalizeBRV(
                                     QStringLiteral("The server answered with HTTP status ^0 without confirming the report."),
                                     {QString::number(status)})
                               : GlobalLocalization::LocalizeBRV(
                                     QStringLiteral("The server refused the report with HTTP status ^0."), {QString::number(status)});
    const QString shown = WebText::ServerReplyForDisplay(body, kReplyLines, kReplyLineLength);
    Message(kFailedHeader, shown.isEmpty() ? sentence : sentence + kLineEnd + shown);
    return;
  }
  // Everything after the word is the link, also when it holds the word again.
  SupportTicketLink = body.mid(7).trimmed();
  // Set before ShowPage, which passes over a disabled button when it chooses where the focus goes.
  btnViewReport->setEnabled(WebText::IsSiteLink(QUrl(SupportTicketLink, QUrl::StrictMode)));
  ShowPage(2);
  // Reached only on success, so after a failed attempt the source reports stay unmarked and can be
  // sent again.
  BugReporter::MarkReportsSubmitted(SourceCrashReports);
}

void ccBugReporter::sktReport_Error(const RuntimeException& error) {
  ShowPage(0);
  Message(kFailedHeader, GlobalLocalization::LocalizeBRV(QStringLiteral("Error: ^0"), {error.Message()}));
}

// Changes the page and moves the focus along with it. The window's focusWidget is the one that
// has, or would get, the focus there, so this also works while another window is active. With the
// focus outside panMain, only the page changes and the user's place is kept.
void ccBugReporter::ShowPage(int index) {
  QWidget* focus = window()->focusWidget();
  const bool ours = !focus || panMain->isAncestorOf(focus);
  if (!ours) {
    panMain->setCurrentIndex(index);
    return;
  }
  {
    // The page that goes hands the keys to whatever comes next on the chain (the new page
    // itself) before they are put on its control below: a reader hears only where they end.
    const AccessibleQuiet quiet;
    panMain->setCurrentIndex(index);
  }
  // Send again after a failure; the busy wheel, which says what runs, while the report goes;
  // Done, or the link, once it is received.
  QList<QWidget*> choices;
  if (index == 0) choices = {btnSubmitReport};
  if (index == 1) choices = {arwBusy};
  if (index == 2) choices = {btnCloseQuitLastPage, btnViewReport};
  QWidget* chosen = nullptr;
  for (QWidget* control : choices) {
    // isVisibleTo does not need the window to be on screen. Done is hidden in styles 0 and 1, so
    // there the link button is chosen when it is enabled.
    if (control->isVisibleTo(window()) && control->isEnabled()) {
      chosen = control;
      break;
    }
  }
  if (chosen && !chosen->hasFocus()) {
    chosen->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The keys are where they went quietly: told once there.
  QWidget* keys = chosen ? chosen : QApplication::focusWidget();
  // Reached when the page change already put the focus on the chosen control, or when no choice
  // was usable. Calling setFocus again would announce nothing in the first case, so the event is
  // sent by hand, provided the focus is really in this window and something listens.
  if (keys && keys->hasFocus() && keys->window() == window() && AccessibleNotify::Listening()) {
    QAccessibleEvent told(keys, QAccessible::Focus);
    AccessibleNotify::Send(told);
  }
}

// ---- the other commands -----------------------------------------------------------------------

QString ccBugReporter::SaveFileName() {
  return GlobalLocalization::LocalizeBRV(QStringLiteral("Crash log for ^0"),
                                         {QStringLiteral("Norvalk (") + ApplicationIdentity::Version() + u')'}) +
         QStringLiteral(".txt");
}

QString ccBugReporter::SavedReportText(const QString& systemReport) const {
  // Example: a system report S, comments C and log L give S, an empty line, a Comments heading, C,
  // an empty line, then L. Comments of only spaces are left out together with their heading.
  QString text = systemReport + kLineEnd + kLineEnd;
  const QString comments = txtReproducing->Text();
  if (!comments.trimmed().isEmpty()) text += QStringLiteral("Comments") + kLineEnd + comments + kLineEnd + kLineEnd;
  return text + TheCrashLog;
}

void ccBugReporter::btnSaveReport_Pressed() {
  const QString destination = FolderItemExtension::GetSaveFileBRV(QString(), QString(), SaveFileName(), QString(), nullptr);
  if (destination.isEmpty()) return;
  const QString text = SavedReportText(BugReporter::GetSystemProfile(false, false));
  const FolderItemExtension::EncodedText encoded{text.toUtf8(), QStringLiteral("UTF-8")};
  if (!FolderItemExtension::SaveInfoToFileBRV(destination, encoded, true, false))
    CoreWhiteLabel::ShowWebMessage(QStringLiteral("Failed to save crash report!"));
}

void ccBugReporter::btnCopyToClip_Pressed() {
  // The text may still be pending. What is copied is what the tab shows, so a log over the limit
  // is copied shortened, with its notice.
  FillPreview();
  QApplication::clipboard()->setText(txtCrashLog->Text());
}

void ccBugReporter::btnShowDebugLog_Pressed() { CoreBasicUI::DebugLogShow(); }

void ccBugReporter::btnCloseQuitFirstPage_Pressed() {
  // The window closes only after IgnoreReports has succeeded; on failure it stays open so that the
  // user can try again.
  if (!BugReporter::IgnoreReports(SourceCrashReports)) {
    Message(QStringLiteral("The crash report could not be ignored."),
            QStringLiteral("Try again, or close this window to keep the report pending."));
    return;
  }
  if (auto* holder = qobject_cast<WindowBRV*>(window()))
    holder->CloseBRV();
  else
    window()->close();
}

void ccBugReporter::btnViewReport_Pressed() {
  // Only a link to the maker's own site is opened; the button is off for any other.
  const QUrl link(SupportTicketLink, QUrl::StrictMode);
  if (!WebText::IsSiteLink(link)) return;
  CoreWhiteLabel::OpenInBrowser(link);
}

// ---- contacts ---------------------------------------------------------------------------------

void ccBugReporter::btnAutoFill_Pressed() {
  // xPicker doubles as the busy mark: the event loop keeps running while permission is awaited, so
  // the button can be pressed again before the first picker has ended.
  if (mClosed || !btnAutoFill->isVisibleTo(this) || !btnAutoFill->isEnabled() || xPicker) return;
  auto picker = std::make_shared<CNContactPickerBRV>(ContactSource::System());
  // Stored before the picker is shown, because showing can fail at once and call
  // ContactPickerClosed from inside. Stored afterwards, a finished picker would stay in xPicker
  // and block each later press. The local pointer keeps it alive through that call.
  xPicker = picker;
  picker->xInterface = this;
  const QRectF anchor(0, 0, btnAutoFill->width(), btnAutoFill->height());
  // The picker may outlive this pane while it waits for the user's permission.
  picker->showRelativeToRect(anchor, btnAutoFill, CNContactPickerBRV::kPreferredEdge);
}

void ccBugReporter::ContactSelected(const ContactRecord& contact) {
  const QString email = CNContactModule::FirstEMailBRV(contact);
  const QString name = CNContactModule::DisplayNameBRV(contact);
  // A contact without an address or name leaves what the user typed. Blankness is tested on a
  // trimmed copy, but the contact's text is entered as it stands.
  if (!email.trimmed().isEmpty()) txtEMail->setText(email);
  if (!name.trimmed().isEmpty()) txtName->setText(name);
}

// Empties xPicker, which lets the button start another pick.
void ccBugReporter::ContactPickerClosed() { xPicker.reset(); }

// ---- closing --------------------------------------------------------------------------------

void ccBugReporter::ReleaseFormTask() {
  if (!mFormTask) return;
  mFormTask->RequestCancel();
  mFormTask->ReleaseWhenEnded();
  mFormTask = nullptr;
}

void ccBugReporter::Event_Closing() {
  if (mClosed) return;
  // Set before anything is stopped, so a handler that still runs during the teardown, or a second
  // call from the destructor, returns early.
  mClosed = true;
  tmrThreadCheckFinished->stop();
  // Asked to stop, never waited for: a worker stuck in a tool must not hold the window.
  if (xSystemProfilerThread) {
    xSystemProfilerThread->StopAndRelease();
  }
  xSystemProfilerThread = nullptr;
  ReleaseFormTask();
  sktReport->CloseBRV();
  if (xPicker) {
    // Moved to a local first, so xPicker is already empty and the picker lives until Close
    // returns. Clearing xInterface means that this pane gets no ContactPickerClosed, and an access
    // prompt still waiting finds its presentation ended.
    const std::shared_ptr<CNContactPickerBRV> picker = std::move(xPicker);
    picker->xInterface = nullptr;
    picker->Close();
  }
}
