#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "support/crash/ThreadSystemReport.h"
#include "support/crash/ui/BugReportForm.h"
#include "support/crash/ui/CNContactPickerInterfaceBRV.h"
#include "windows/ContainerBRV.h"

class ApplicationIconCanvas;
class CanvasBRV;
class CheckboxBRV;
class CNContactPickerBRV;
class HTTPSocketBRV;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class TextAreaUndo;
class TextFieldUndo;
class RuntimeException;

// The whole of one bug report: a form page, an uploading page and a received page. Support-ticket
// mode (0) sends a ticket; pending-crash mode (1) sends, saves, copies or ignores the crash text
// of earlier runs. The mode is set before ConfigureControls and never changes afterwards.
class ccBugReporter : public ContainerBRV, public CNContactPickerInterfaceBRV {
  Q_OBJECT
 public:
  static constexpr int kDesignedWidth = 600;
  static constexpr int kDesignedHeight = 550;
  static constexpr qsizetype kPreviewLimit = 2000000;
  static constexpr char kPreviewNotice[] = "Preview truncated; the complete report will be submitted.";
  static constexpr char kUploadPath[] = "/postback/bugreporter.php";
  // How much of the server's reply a failure message shows: a few lines of plain text.
  static constexpr int kReplyLines = 5;
  static constexpr qsizetype kReplyLineLength = 160;

  explicit ccBugReporter(QWidget* parent = nullptr);
  ~ccBugReporter() override;

  QString TheCrashLog;
  QPointer<ThreadSystemReport> xSystemProfilerThread;
  QString SupportTicketLink;
  qint64 ReporterStyle = 0;
  std::shared_ptr<CNContactPickerBRV> xPicker;
  QStringList SourceCrashReports;

  // Controls, as designed.
  QStackedWidget* panMain = nullptr;
  QTabWidget* tabReport = nullptr;
  QWidget* tabReportPage = nullptr;
  QWidget* tabCrashLogPage = nullptr;
  QPushButton* btnSaveReport = nullptr;
  QLabel* lblBigInfo[2] = {nullptr, nullptr};
  TextFieldUndo* txtEMail = nullptr;
  TextFieldUndo* txtName = nullptr;
  QLabel* lblSubjectTitle = nullptr;
  QFrame* Separator1 = nullptr;
  TextFieldUndo* txtNameOfFeature = nullptr;
  QLabel* lblStepsTitle = nullptr;
  TextAreaUndo* txtReproducing = nullptr;
  CheckboxBRV* chkIncludeProfile = nullptr;
  QPushButton* btnAutoFill = nullptr;
  TextAreaUndo* txtCrashLog = nullptr;
  QPushButton* btnCopyToClip = nullptr;
  QPushButton* btnShowDebugLog = nullptr;
  QLabel* lblBigBoldInfo = nullptr;
  QLabel* lblShortHelp = nullptr;
  CanvasBRV* cvsAppIcon = nullptr;
  QPushButton* btnSubmitReport = nullptr;
  QProgressBar* arwBusy = nullptr;
  QLabel* lblUploadingReport = nullptr;
  QLabel* lblReportReceived = nullptr;
  CanvasBRV* cvsSmile = nullptr;
  QPushButton* btnCloseQuitFirstPage = nullptr;
  QPushButton* btnCloseQuitLastPage = nullptr;
  QPushButton* btnViewReport = nullptr;
  ApplicationIconCanvas* cvsApplicationIcon = nullptr;
  HTTPSocketBRV* sktReport = nullptr;
  QTimer* tmrThreadCheckFinished = nullptr;

  // The preference file that goes with the system information (without private keys); tests
  // replace it.
  std::function<QByteArray()> PreferenceFile;

  void ConfigureControls(bool value);

  void btnSaveReport_Pressed();
  void btnAutoFill_Pressed();
  void btnCopyToClip_Pressed();
  void btnShowDebugLog_Pressed();
  void btnSubmitReport_Pressed();
  void btnCloseQuitFirstPage_Pressed();
  void btnViewReport_Pressed();
  void sktReport_ContentReceived(const QString& url, int status, const QString& content);
  void sktReport_Error(const RuntimeException& error);
  void tmrThreadCheckFinished_Action();

  void ContactSelected(const ContactRecord& contact) override;
  void ContactPickerClosed() override;

  // The pane closes with its window: the timer, the workers, the request and the picker stop.
  // Returns at once; a worker that is still busy is asked to stop and left to end by itself.
  void Event_Closing();
  bool IsClosed() const { return mClosed; }

  // The text a save writes: system report, comments, then the complete crash text.
  QString SavedReportText(const QString& systemReport) const;
  // "Crash log for Norvalk (<version>).txt"
  static QString SaveFileName();

 protected:
  void Resized() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Placed {
    QWidget* control;
    QRect designed;
    Qt::Edges locks;
  };
  QWidget* Place(QWidget* control, int left, int top, int width, int height, Qt::Edges locks);
  void LayOut(QWidget* parent);
  void RepositionControls();
  // Puts the crash-log preview into its text area, once.
  void FillPreview();
  void SendForm();
  void FormFinished();
  void ShowFailure(const QString& description);
  // Shows a page of panMain with the keys on a control of it: the focus would otherwise stay
  // on a hidden control of the page left, where no key reaches the window.
  void ShowPage(int index);
  // Asks the form task to stop and leaves it to delete itself.
  void ReleaseFormTask();

  QList<Placed> mPlaced;
  QPointer<ReportFormTask> mFormTask;
  QString mPreview;
  bool mPreviewPending = false;
  bool mClosed = false;
};
