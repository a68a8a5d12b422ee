#pragma once

#include <QHash>
#include <QRect>
#include <QString>

#include <functional>

#include "windows/WindowBRV.h"

class ApplicationIconCanvas;
class HTMLViewerBRV;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// The software-update window: the offer of a newer version (release notes, requirements, Get
// Update, Ignore This Version, then the browser hand-off) or the status and result of a check
// the user started (Check Again, Release Notes, a busy wheel). Main thread.
class wndUpdateAvailable : public WindowBRV {
  Q_OBJECT
 public:
  explicit wndUpdateAvailable(QWidget* parent = nullptr);

  QString DownloadURL;
  QString foundVersion;
  QString RequiredSystemVersionMac;

  // Shows the window; the first showing centres it on the screen of the frontmost window.
  void ShowCentred();

  virtual void ConfigureCheckResult(const QString& message, bool checking);
  virtual void LayoutUpdatePresentation();
  virtual void ApplyUpdateAppearance();

  // The browser hand-off.
  void BeginDownload(const QString& address);
  static bool ValidBrowserDownloadURL(const QString& address);
  // Why an address cannot be handed to the browser, in the user's words; empty when it can.
  static QString DownloadURLProblem(const QString& address);
  static QString BrowserInstallationInstructions(const QString& address);
  void ShowBrowserHandoff(const QString& message, bool opened);
  void ShowCurrentApplication();
  void QuitAfterBrowserDownload();

  // The button handlers.
  void btnDownload_Pressed();
  void btnIgnoreVersion_Pressed();
  void btnCheckAgain_Pressed();
  void btnCheckReleaseNotes_Pressed();

  bool IsClosing() const { return mClosing; }
  bool IsCheckOnly() const { return mCheckOnly; }
  bool IsChecking() const { return mChecking; }
  bool BrowserDownloadOpened() const { return mBrowserDownloadOpened; }

  // What the window asks of the system (tests replace them).
  static std::function<bool(const QString& address)> OpenInBrowser;
  static std::function<void(const QString& file)> Reveal;
  static std::function<int(const QString& message, const QString& explanation)> AskDownloadAnyway;
  static std::function<bool()> SavePreferences;  // false when saving failed
  static std::function<void(const QString& message)> ShowMessage;
  static std::function<void()> RequestQuit;
  static std::function<void()> ShowReleaseNotes;
  static std::function<bool(const QString& version)> SystemMeets;  // the running system is at least `version`

  // The controls, as designed.
  QStackedWidget* panUpdate = nullptr;
  ApplicationIconCanvas* cvsAppIcon = nullptr;
  QLabel* lblMessage = nullptr;
  QLabel* lblDetails = nullptr;
  QLabel* lblWhatsNew = nullptr;
  QPushButton* btnDownload = nullptr;
  HTMLViewerBRV* htmlReleaseNotes = nullptr;
  QProgressBar* progWheel = nullptr;
  QLabel* lblRequirements = nullptr;
  QPushButton* btnIgnoreVersion = nullptr;
  QLabel* lblBrowserHandoff = nullptr;
  QPushButton* btnRevealCurrentApp = nullptr;
  QPushButton* btnQuitBrowserUpdate = nullptr;
  QPushButton* btnCheckAgain = nullptr;
  QPushButton* btnCheckReleaseNotes = nullptr;

 protected:
  void Opening() override;
  void Closing() override;
  void Resized() override;
  void Resizing() override;
  void OnAppearanceChanged() override;
  void Paint(QPainter&) override {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
  template <typename T>
  T* Place(T* control, int left, int top, int width, int height, int anchors);
  void ApplyAnchors();
  void SetWindowMinimum(int width, int height);

  struct Design {
    QRect rect;
    int anchors;
  };
  QHash<QWidget*, Design> mDesign;
  bool mClosing = false;
  bool mCheckOnly = false;
  bool mChecking = false;
  bool mBrowserDownloadOpened = false;
  // The reason shown in the hand-off text for an address that cannot be handed on; empty when none is.
  QString mUnusableAddressText;
  bool mOpened = false;
  bool mPlaced = false;  // centred once, at the first showing
  int mMinimumWidth = 600;
  int mMinimumHeight = 520;
};
