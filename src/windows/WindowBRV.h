#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

#include "core/WindowDimensionsBRV.h"
#include "prefs/WindowGeometrySource.h"
#include "windows/WindowInterfaces.h"

class CrossToolbarInterface;
class QKeyEvent;
class QLabel;
class QPainter;
class QPushButton;
class TimerWindowResizeWait;
class TimerWindowWaitNotFullScreen;

// Base of every window but the prompt. It turns Qt's window events into the events below (virtual
// methods a subclass overrides; one it leaves alone is simply skipped), keeps the Window menu
// current, serves the standard window and toolbar menu commands, fits wanted frames to the
// displays and lets a subclass refuse a close. Windows delete themselves when they close.
class WindowBRV : public QMainWindow,
                  public TimerWindowResizeWaitInterface,
                  public TimerWindowWaitNotFullScreenInterface,
                  public WindowBRV_NSWindowDelegate_Interface,
                  public WindowGeometrySource {
  Q_OBJECT
 public:
  explicit WindowBRV(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~WindowBRV() override;

  // State other parts read.
  bool IsMaximizedBRV = false;
  bool IncludeInWindowMenu = true;
  bool ClosingForAppQuitBRV = false;
  bool ClosedForSureBRV = false;
  bool HideFloatersWhenShow = true;
  // Escape that no control and no cancel button takes closes the window: for windows and
  // sheets whose close is their harmless answer (Done, Later), never for one that destroys.
  bool EscapeClosesBRV = false;

  // True once the window has a platform window behind it.
  bool HasNativeWindowBRV() const;
  quintptr NativeHandleBRV() const;
  // A document window (not a dialog, sheet or floating window).
  bool IsDocumentWindowBRV() const;

  // Closing. CloseBRV runs the same close as the title bar's button; true when it went through.
  bool CloseBRV(bool appQuitting = false);
  bool FullScreenMacOS() const { return MacFullScreen; }

  // Menu commands; each returns true (handled).
  virtual bool _WindowMinimize_Action();
  virtual bool _WindowZoom_Action();
  virtual bool _FileClose_Action();
  virtual bool _ViewHideShowToolbar_Action();
  virtual bool _ViewCustomizeToolbar_Action();
  virtual bool _ToolbarViewIcons_Action();
  virtual bool _ToolbarViewText_Action();
  virtual bool _ToolbarViewIconsText_Action();
  virtual bool _ToolbarViewSmall_Action();
  // Routes a menu entry's name to its handler above; false when the window has none.
  virtual bool HandleMenuCommand(const QString& itemName);
  // The menu refresh for this window, run before its menus are shown.
  void Event_MenuBarSelected();

  // Geometry: Top and Left are the content area's screen position, Width and Height its size.
  qint64 Top() const override;
  qint64 Left() const override;
  qint64 Width() const override;
  qint64 Height() const override;
  virtual void SetTop(qint64 top);
  virtual void SetLeft(qint64 left);
  virtual void SetWidth(qint64 width);
  virtual void SetHeight(qint64 height);
  virtual void PositionWindowStrBRV(const QString& top, const QString& left, const QString& width,
                                    const QString& height);
  virtual void SetWindowCenterBRV();
  virtual void MinimizeBRV();
  virtual void MaximizeBRV();
  bool IsMinimizedBRV() const override;
  virtual qint64 GetWindowFrameHeight() const;
  virtual void GetWindowRect(qint64& top, qint64& left, qint64& width, qint64& height) const;
  virtual qint64 GetWindowMenuBarHeightBRV() const { return 0; }
  // Puts these menus in the window's own menu bar. The bar takes its height from the content
  // area, so the window grows by it: a fixed size, a minimum height and, but for a document
  // window, the height gain the bar's height, and content laid out to its designed size keeps
  // every control inside.
  void InstallMenusBRV(const QList<QAction*>& menus);
  // The height the window's own menu bar takes from it; 0 without one or with a native bar.
  int MenuBarAllowanceBRV() const;
  virtual void Win32BringSelfForemostBRV() {}
  virtual int ScreenIndexBRV() const;
  // Shrinks the window's content to its screen's available area, never below its minimum
  // size, and keeps it on that area (KeepOnScreenBRV). Done once, at the first show.
  void FitToScreenBRV();
  // Moves the window so that its whole frame is on its screen's available area where it fits:
  // a window the program placed at once, one the desktop places once it is shown. Done at the
  // first show and again while the desktop places and frames a new window, or it grows.
  void KeepOnScreenBRV();
  // How long after its first show a window counts as new, placed and framed by the desktop.
  static constexpr int kPlacingMilliseconds = 2000;

  // Title-bar buttons and resizing.
  virtual bool ResizeableBRV() const;
  virtual void ResizeableBRV(bool value);
  virtual bool HasCloseBoxBRV() const;
  virtual void HasCloseBoxBRV(bool value);
  virtual bool HasMinimizeBoxBRV() const;
  virtual void HasMinimizeBoxBRV(bool value);
  // The desktops here cannot disable a zoom button and keep it shown; the flag is kept only.
  virtual bool HasMaximizeBoxBRV() const;
  virtual void HasMaximizeBoxBRV(bool value);

  // The document file the window stands for (empty: none).
  virtual QString GetWindowFileBRV() const;
  virtual void SetWindowFileBRV(const QString& file);

  // Showing.
  void Show(const QString& text, bool noActivate);
  void ShowModal();
  void Show(QWidget* parent);
  void ShowModal(QWidget* parent);
  // Opening and closing animation; the desktops here have none, so only the value is kept.
  int AnimationStyle() const { return mAnimationBehaviour; }
  void SetAnimationStyle(int code);
  QList<QPointer<QWidget>> HiddenWindowHandles() const { return mHiddenWindowHandles; }

  CrossToolbarInterface* GetToolbarBRV() const;

  // What saving the window's geometry record reads: the frame, and the toolbar's state when it has one.
  bool FullScreen() const override { return MacFullScreen; }
  bool HasToolbar() const override;
  qint64 ToolbarViewSize() const override;
  qint64 ToolbarViewMode() const override;
  bool ToolbarVisible() const override;
  void AppearanceChanged();
  virtual void RefreshControl(QObject* object);
  virtual void ResetUndo();

  // The window's cancel button: Escape presses it, as Return presses the default button
  // (QPushButton::setDefault). Each key presses its button only while it is shown and enabled.
  static void SetCancelButtonBRV(QPushButton* button, bool cancel = true);
  static bool IsCancelButtonBRV(const QPushButton* button);

  static void AdjustControlHeightForWin32BRV(QWidget* control);
  // A designed label height is the smallest the label gets: one too short for this platform's
  // font grows down to what its text needs, so no line, descender or underscore is cut. Call it
  // once the label has its font, text and width.
  static void FitLabelHeightBRV(QLabel* label);
  static void DebugCheckControlHeightsMacBRV(QWidget* control);

  // Files dropped on a document window open as they do on the start page. The application
  // says which files it takes and how they open; the open runs once the drop has returned.
  // Text dragged in, or links that are not local files, still go to the control under the
  // pointer.
  // Called once the application object exists.
  static void TakeFileDrops();

  // Where an exception from a window event ends up: the application's handler (AppShell), else
  // the debug log.
  static void ReportUnhandledException(const std::exception& error);
  // Runs one event step (a click, a tick, a sheet's answer): an exception goes to
  // ReportUnhandledException and never into Qt's event loop.
  template <typename F>
  static void RunGuarded(F&& step) {
    try {
      step();
    } catch (const std::exception& error) {
      ReportUnhandledException(error);
    }
  }

  // Interfaces of the helper timers and the full-screen watcher.
  void Interface_PositioningComplete() override;
  void Interface_GetWindowRect(qint64& top, qint64& left, qint64& width, qint64& height) override;
  void Interface_CloseAsFullScreenExited() override;
  bool Interface_IsFullScreen() override { return MacFullScreen; }
  void Interface_FullScreenExited() override { MacFullScreen = false; }
  void Interface_FullScreenEntered() override { MacFullScreen = true; }

  TimerWindowResizeWait* ResizeWaitTimerBRV() const { return tmrWindowResizeWait; }
  TimerWindowWaitNotFullScreen* FullScreenWaitTimerBRV() const { return tmrWindowWaitNotFullScreen; }

 Q_SIGNALS:
  // Emitted once, at the end of the window's Closing.
  void WindowClosedBRV();

 protected:
  // Events for subclasses.
  virtual void Activated() {}
  virtual void Deactivated() {}
  virtual void Moved() {}
  virtual void Restored() {}
  virtual void MenuBarSelected() {}
  virtual void Maximize() {}
  virtual void Closing() {}
  virtual void Resized() {}
  virtual void Resizing() {}
  virtual void PositioningComplete() {}
  virtual void Paint(QPainter& graphics) {}
  virtual bool CancelClosing(bool appQuitting) { return false; }
  virtual void Opening() {}
  virtual void OnAppearanceChanged() {}

  // The base's handling of Qt's events.
  void Event_Opening();
  void Event_Activated();
  void Event_Deactivated();
  bool Event_CancelClosing(bool appQuitting);
  void Event_Closing();
  void Event_Maximized();
  void Event_Restored();

  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetupWindowBasics();
  void TeardownWindow();
  void ActivateDeactivate();
  void HideFloatingWindows();
  void ShowHiddenFloatingWindows();
  void ApplyStyleMask();
  void RunModalLoop();
  void WatchContentArea();
  void NoteContentArea();

  bool HasInitialized = false;
  bool mHasOpened = false;
  bool mPlacing = false;  // a new window the desktop is still placing and framing
  bool mPendingAppQuit = false;
  bool MacFullScreen = false;
  bool mMaximizeBox = true;
  bool mMenusInstalled = false;
  quint64 mStyleMask = 0;
  int mAnimationBehaviour = 0;
  QSize mFreeMinimum;
  QSize mContentSize;  // the content area's size the subclass last laid out for
  QPointer<QWidget> mWatchedContent;
  QSize mFreeMaximum;
  QList<QPointer<QWidget>> mHiddenWindowHandles;
  TimerWindowResizeWait* tmrWindowResizeWait = nullptr;
  TimerWindowWaitNotFullScreen* tmrWindowWaitNotFullScreen = nullptr;
};
