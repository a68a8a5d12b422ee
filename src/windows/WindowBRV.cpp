#include "windows/WindowBRV.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "core/ClosableDocument.h"
#include "core/FreedMemory.h"
#include "core/RuntimeException.h"
#include "core/WorkerJob.h"
#include "prefs/CoreBasicUI.h"
#include "windows/AppShell.h"
#include "windows/AppWindows.h"
#include "windows/ButtonKeys.h"
#include "windows/MenuFocusReturn.h"
#include "windows/ComboBoxAccessible.h"
#include "windows/TabBarAccessible.h"
#include "windows/WindowAccessible.h"
#include "windows/ApplicationActivation.h"
#include "windows/ControlWalk.h"
#include "windows/SelectableLabel.h"
#include "windows/SheetPlacement.h"
#include "windows/TimerWindowResizeWait.h"
#include "windows/TimerWindowWaitNotFullScreen.h"
#include "windows/WindowMenu.h"

// The window base: set-up, Qt's events turned into the base's steps, closing, style flags and
// showing. Beside it: WindowBRVDrops (file drops), WindowBRVMenus (menu routes and the bar),
// WindowBRVGeometry (place and size) and WindowBRVToolbar (toolbar and controls).

namespace {

constexpr quint64 kClosable = 1u << 1;
constexpr quint64 kMiniaturizable = 1u << 2;
constexpr quint64 kResizable = 1u << 3;

void ReportUnhandled(const std::exception& error) {
  if (AppShell* shell = AppShell::Current()) {
    shell->UnhandledException(error);
    return;
  }
  CoreBasicUI::DebugLogBRV(QStringLiteral("Unhandled exception in a window event: ") +
                           QString::fromUtf8(error.what()));
}

QString ExceptionMessage(const std::exception& error) { return RuntimeException::MessageOf(error); }

bool IsFloating(QWidget* window) { return window->windowType() == Qt::Tool; }

constexpr char kCancelButtonRole[] = "norvalkCancelButton";

// The window's own shown and enabled button with that role; buttons of windows inside it do not count.
QPushButton* RoleButton(QWidget* window, bool cancel) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    if (button->window() != window || !button->isVisibleTo(window) || !button->isEnabled()) continue;
    if (cancel ? WindowBRV::IsCancelButtonBRV(button) : button->isDefault()) return button;
  }
  return nullptr;
}

}  // namespace

WindowBRV::WindowBRV(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
  setAttribute(Qt::WA_DeleteOnClose, true);
  ButtonKeys::Install();
  MenuFocusReturn::Install();
  WindowAccessible::InstallFactory();
  ComboBoxAccessible::InstallFactory();
  TabBarAccessible::InstallFactory();
  SetupWindowBasics();
  mStyleMask = kClosable | kMiniaturizable | kResizable;
  mFreeMinimum = minimumSize();
  mFreeMaximum = maximumSize();
  // Qt never groups windows into tabs by itself, so there is no automatic tabbing to switch off.
  AppWindows::NoteFront(this);
}

WindowBRV::~WindowBRV() {
  TeardownWindow();
  AppWindows::Forget(this);
}

void WindowBRV::SetupWindowBasics() {
  if (HasInitialized) return;
  HasInitialized = true;
  tmrWindowResizeWait = new TimerWindowResizeWait(this);
  tmrWindowResizeWait->SetInterface(this);
  tmrWindowWaitNotFullScreen = new TimerWindowWaitNotFullScreen(this);
  tmrWindowWaitNotFullScreen->SetInterface(this);
  tmrWindowWaitNotFullScreen->setInterval(1);
  tmrWindowWaitNotFullScreen->stop();
}

void WindowBRV::TeardownWindow() {
  if (tmrWindowResizeWait) {
    tmrWindowResizeWait->stop();
    tmrWindowResizeWait->SetInterface(nullptr);
    tmrWindowResizeWait = nullptr;  // deleted with the window as its child
  }
  if (tmrWindowWaitNotFullScreen) {
    tmrWindowWaitNotFullScreen->stop();
    tmrWindowWaitNotFullScreen->SetInterface(nullptr);
    tmrWindowWaitNotFullScreen = nullptr;
  }
}

void WindowBRV::ReportUnhandledException(const std::exception& error) { ReportUnhandled(error); }

bool WindowBRV::HasNativeWindowBRV() const { return internalWinId() != 0 && windowHandle() != nullptr; }

quintptr WindowBRV::NativeHandleBRV() const { return quintptr(internalWinId()); }

bool WindowBRV::IsDocumentWindowBRV() const { return windowType() == Qt::Window; }

// ---- Qt events ----

bool WindowBRV::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate: {
      const bool handled = QMainWindow::event(event);
      RunGuarded([this] { Event_Activated(); });
      return handled;
    }
    case QEvent::WindowDeactivate: {
      const bool handled = QMainWindow::event(event);
      RunGuarded([this] { Event_Deactivated(); });
      return handled;
    }
    default:
      return QMainWindow::event(event);
  }
}

// The content area also changes without the window resizing, when a toolbar or the menu bar
// takes room from it; the subclass lays out again as for a resize.
void WindowBRV::WatchContentArea() {
  QWidget* content = centralWidget();
  if (!content || content == mWatchedContent) return;
  if (mWatchedContent) mWatchedContent->removeEventFilter(this);
  mWatchedContent = content;
  content->installEventFilter(this);
}

bool WindowBRV::eventFilter(QObject* watched, QEvent* event) {
  // Shown by the desktop only now, and framed: its place is known.
  if (event->type() == QEvent::Expose && mPlacing && watched == windowHandle() && isVisible()) KeepOnScreenBRV();
  if (event->type() == QEvent::Resize && watched == mWatchedContent && watched == centralWidget()) NoteContentArea();
  return QMainWindow::eventFilter(watched, event);
}

void WindowBRV::NoteContentArea() {
  QWidget* content = centralWidget();
  if (!content || !isVisible()) return;
  const QSize now = content->size();
  if (now == mContentSize) return;
  mContentSize = now;
  RunGuarded([this] { Resizing(); });
  RunGuarded([this] { Resized(); });
}

void WindowBRV::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  WatchContentArea();
  if (mHasOpened) return;
  mHasOpened = true;
  // Drops on a control that takes none reach the window, where dropped files open.
  if (dynamic_cast<ClosableDocument*>(this)) setAcceptDrops(true);
  RunGuarded([this] { Event_Opening(); });
  FitToScreenBRV();
  // The desktop places the window, frames it and may see it grow after the show: each of those
  // steps is fitted again until the window has settled.
  mPlacing = true;
  if (QWindow* handle = windowHandle()) handle->installEventFilter(this);
  QTimer::singleShot(kPlacingMilliseconds, this, [this] {
    mPlacing = false;
    if (QWindow* handle = windowHandle()) handle->removeEventFilter(this);
  });
}

void WindowBRV::FitToScreenBRV() {
  if (!isWindow() || isMaximized() || isFullScreen()) return;
  QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  const QRect area = shown->availableGeometry();
  // The frame is the desktop's, known only once it has framed the window: the content is what
  // is fitted.
  const QSize fitted = size().boundedTo(area.size()).expandedTo(minimumSize());
  if (fitted != size()) resize(fitted);
  KeepOnScreenBRV();
}

void WindowBRV::KeepOnScreenBRV() {
  if (!isWindow() || isMaximized() || isFullScreen()) return;
  QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  const QRect area = shown->availableGeometry();
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const QSize fitted = size();
  const int left = area.left() + frame.left();
  const int top = area.top() + frame.top();
  const int right = area.right() + 1 - frame.right() - fitted.width();
  const int bottom = area.bottom() + 1 - frame.bottom() - fitted.height();
  QPoint place = geometry().topLeft();
  if (testAttribute(Qt::WA_Moved)) {
    // A window placed by the program keeps its whole frame on the screen where it can.
    place = QPoint(std::max(left, std::min(place.x(), right)), std::max(top, std::min(place.y(), bottom)));
  } else {
    // The desktop places the others. Until it has, the window has no place of its own, and the
    // place it reports first may be none (its corner at the screen's): only a frame that the
    // desktop's placement, its frame or a growth after the show pushed past the right or the
    // bottom is brought back, where the whole frame fits.
    if (!windowHandle() || !windowHandle()->isExposed()) return;
    if (place.x() > right && right >= left) place.setX(right);
    if (place.y() > bottom && bottom >= top) place.setY(bottom);
  }
  if (place != geometry().topLeft()) move(place - QPoint(geometry().x() - x(), geometry().y() - y()));
}

void WindowBRV::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // The desktop's own placement of a new window; a move of the program's is left as it is.
  if (mPlacing && isVisible() && !testAttribute(Qt::WA_Moved)) KeepOnScreenBRV();
  RunGuarded([this] { Moved(); });
}

void WindowBRV::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (mPlacing && isVisible()) KeepOnScreenBRV();
  WatchContentArea();
  if (QWidget* content = centralWidget()) mContentSize = content->size();
  // Qt reports live resizing and its end alike.
  RunGuarded([this] {
    Resizing();
    SetupWindowBasics();
  });
  RunGuarded([this] {
    Resized();
    SetupWindowBasics();
  });
}

void WindowBRV::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
  const Qt::WindowStates now = windowState();
  // The full-screen watcher: it reports entering and leaving full screen to the window.
  if (now.testFlag(Qt::WindowFullScreen) && !before.testFlag(Qt::WindowFullScreen)) {
    Interface_FullScreenEntered();
  } else if (!now.testFlag(Qt::WindowFullScreen) && before.testFlag(Qt::WindowFullScreen)) {
    Interface_FullScreenExited();
  }
  if (now.testFlag(Qt::WindowMaximized) && !before.testFlag(Qt::WindowMaximized)) {
    RunGuarded([this] { Event_Maximized(); });
  } else if (!now.testFlag(Qt::WindowMaximized) && !now.testFlag(Qt::WindowMinimized) &&
             (before.testFlag(Qt::WindowMaximized) || before.testFlag(Qt::WindowMinimized))) {
    RunGuarded([this] { Event_Restored(); });
  }
}

void WindowBRV::closeEvent(QCloseEvent* event) {
  if (ClosedForSureBRV) {
    event->accept();
    return;
  }
  const bool appQuitting = mPendingAppQuit;
  mPendingAppQuit = false;
  bool refused = true;
  try {
    refused = Event_CancelClosing(appQuitting);
    if (!refused) Event_Closing();
  } catch (const std::exception& error) {
    ReportUnhandled(error);
    // A close whose Closing already began goes through; one refused by a failing veto does not.
    refused = !ClosedForSureBRV;
  }
  if (refused) {
    event->ignore();
  } else {
    event->accept();
  }
}

void WindowBRV::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  QPainter graphics(this);
  RunGuarded([this, &graphics] { Paint(graphics); });
}

void WindowBRV::keyPressEvent(QKeyEvent* event) {
  // A selection made by mouse in a label, which takes no focus, is the window's to copy.
  if (event->matches(QKeySequence::Copy) && SelectableLabel::CopySelection(this)) {
    event->accept();
    return;
  }
  // Qt gives default and cancel buttons their keys only inside a QDialog; these windows are not
  // dialogs, so a key no control took is brought to its button here.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool escape = event->key() == Qt::Key_Escape;
  if (plain && (enter || escape)) {
    if (QPushButton* button = RoleButton(this, escape)) {
      event->accept();
      button->click();
      return;
    }
    if (escape && EscapeClosesBRV) {
      event->accept();
      close();
      return;
    }
  }
  QMainWindow::keyPressEvent(event);
}

void WindowBRV::SetCancelButtonBRV(QPushButton* button, bool cancel) {
  if (button) button->setProperty(kCancelButtonRole, cancel);
}

bool WindowBRV::IsCancelButtonBRV(const QPushButton* button) {
  return button && button->property(kCancelButtonRole).toBool();
}

// ---- the base's steps ----

void WindowBRV::Event_Opening() {
  ControlWalk::AuditControls(this);
  CoreBasicUI::WindowMenuCreate();
  Opening();
}

void WindowBRV::ActivateDeactivate() {
  if (ClosedForSureBRV || !HasNativeWindowBRV()) return;
  try {
    RefreshControl(this);
  } catch (const std::exception& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("ActivateDeactivate_Safe exception: ") + ExceptionMessage(error));
  }
}

void WindowBRV::Event_Activated() {
  if (ClosedForSureBRV || !HasNativeWindowBRV()) return;
  AppWindows::NoteFront(this);
  CoreBasicUI::WindowMenuCreate();
  ActivateDeactivate();
  Activated();
}

void WindowBRV::Event_Deactivated() {
  if (ClosedForSureBRV || !HasNativeWindowBRV()) return;
  CoreBasicUI::WindowMenuCreate();
  ActivateDeactivate();
  Deactivated();
}

void WindowBRV::Event_Maximized() {
  IsMaximizedBRV = true;
  Maximize();
}

void WindowBRV::Event_Restored() {
  IsMaximizedBRV = false;
  Restored();
}

bool WindowBRV::Event_CancelClosing(bool appQuitting) {
  ClosingForAppQuitBRV = appQuitting;
  if (CancelClosing(appQuitting)) return true;
  if (tmrWindowWaitNotFullScreen && tmrWindowWaitNotFullScreen->isActive()) return true;
  if (!MacFullScreen) return false;
  showNormal();
  if (tmrWindowWaitNotFullScreen) tmrWindowWaitNotFullScreen->start();
  return true;
}

namespace {

// What a document held comes back to the allocator in blocks too small to be returned on their
// own, and a long session would keep every closed document's worth. Once the window and all it
// owns are gone, the free pages are handed back, off the main thread.
void ReturnMemoryOnceGone(QObject* window) {
  QObject::connect(window, &QObject::destroyed, qApp, [] {
    QTimer::singleShot(0, qApp, [] {
      try {
        WorkerThread::Start(ReturnFreedMemory);
      } catch (const RuntimeException&) {
        // kept until the next document's close
      }
    });
  });
}

}  // namespace

void WindowBRV::Event_Closing() {
  ClosedForSureBRV = true;
  if (dynamic_cast<ClosableDocument*>(this)) ReturnMemoryOnceGone(this);
  Closing();
  if (!ClosingForAppQuitBRV) ShowHiddenFloatingWindows();
  // The window is closing for good: take it out of the order before the menu is rebuilt.
  AppWindows::Forget(this);
  const bool hadKeyboard = isActiveWindow();
  hide();
  // A closed sheet gives the keyboard back to its window; without a window manager to do it,
  // what the user types next would go nowhere.
  QWidget* owner = windowType() == Qt::Sheet && parentWidget() ? parentWidget()->window() : nullptr;
  if (hadKeyboard && owner && owner->isVisible()) owner->activateWindow();
  CoreBasicUI::WindowMenuCreate();
  Q_EMIT WindowClosedBRV();
}

bool WindowBRV::CloseBRV(bool appQuitting) {
  if (ClosedForSureBRV) return true;
  mPendingAppQuit = appQuitting;
  const QPointer<WindowBRV> self(this);
  const bool closed = close();
  if (self) self->mPendingAppQuit = false;
  return closed;
}

void WindowBRV::Interface_CloseAsFullScreenExited() { close(); }

void WindowBRV::Interface_PositioningComplete() { PositioningComplete(); }

void WindowBRV::Interface_GetWindowRect(qint64& top, qint64& left, qint64& width, qint64& height) {
  GetWindowRect(top, left, width, height);
}

// ---- style flags and represented file ----

void WindowBRV::ApplyStyleMask() {
  const bool wasVisible = isVisible();
  Qt::WindowFlags flags = windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  flags.setFlag(Qt::WindowCloseButtonHint, (mStyleMask & kClosable) != 0);
  flags.setFlag(Qt::WindowMinimizeButtonHint, (mStyleMask & kMiniaturizable) != 0);
  if (flags != windowFlags()) {
    setWindowFlags(flags);
    if (wasVisible) show();
  }
  if (mStyleMask & kResizable) {
    setMinimumSize(mFreeMinimum);
    setMaximumSize(mFreeMaximum);
  } else {
    setFixedSize(size());
  }
}

bool WindowBRV::ResizeableBRV() const { return (mStyleMask & kResizable) != 0; }
void WindowBRV::ResizeableBRV(bool value) {
  if (value == ResizeableBRV()) return;
  if (!value) {
    mFreeMinimum = minimumSize();
    mFreeMaximum = maximumSize();
  }
  mStyleMask = value ? (mStyleMask | kResizable) : (mStyleMask & ~kResizable);
  ApplyStyleMask();
}

bool WindowBRV::HasCloseBoxBRV() const { return (mStyleMask & kClosable) != 0; }
void WindowBRV::HasCloseBoxBRV(bool value) {
  if (value == HasCloseBoxBRV()) return;
  mStyleMask = value ? (mStyleMask | kClosable) : (mStyleMask & ~kClosable);
  ApplyStyleMask();
}

bool WindowBRV::HasMinimizeBoxBRV() const { return (mStyleMask & kMiniaturizable) != 0; }
void WindowBRV::HasMinimizeBoxBRV(bool value) {
  if (value == HasMinimizeBoxBRV()) return;
  mStyleMask = value ? (mStyleMask | kMiniaturizable) : (mStyleMask & ~kMiniaturizable);
  ApplyStyleMask();
}

bool WindowBRV::HasMaximizeBoxBRV() const { return mMaximizeBox; }
void WindowBRV::HasMaximizeBoxBRV(bool value) { mMaximizeBox = value; }

QString WindowBRV::GetWindowFileBRV() const { return windowFilePath(); }
void WindowBRV::SetWindowFileBRV(const QString& file) { setWindowFilePath(file); }

// ---- showing ----

void WindowBRV::Show(const QString& text, bool noActivate) {
  Q_UNUSED(text);
  if (ApplicationActivation::ActivationNeeded() && !noActivate) CoreBasicUI::ActivateApplication();
  show();
  AppWindows::NoteFront(this);
  if (!noActivate) {
    raise();
    activateWindow();
  }
}

void WindowBRV::RunModalLoop() {
  QPointer<WindowBRV> self(this);
  // The window that has the keys as the modal window opens takes them back when it goes: the
  // desktop may leave none active, and keys typed next would go nowhere.
  const QPointer<QWidget> before = QApplication::activeWindow();
  QEventLoop loop;
  connect(this, &WindowBRV::WindowClosedBRV, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  show();
  AppWindows::NoteFront(this);
  raise();
  activateWindow();
  if (self && !self->ClosedForSureBRV) loop.exec(QEventLoop::DialogExec);
  if (before && before != self.data() && before->isVisible() && !QApplication::activeWindow() &&
      !QApplication::activeModalWidget())
    before->activateWindow();
}

void WindowBRV::ShowModal() {
  if (ApplicationActivation::ActivationNeeded()) CoreBasicUI::ActivateApplication();
  setWindowModality(Qt::ApplicationModal);
  RunModalLoop();
}

void WindowBRV::HideFloatingWindows() {
  QList<QWidget*> noted;
  for (QWidget* window : AppWindows::Ordered()) {
    if (!IsFloating(window)) continue;
    mHiddenWindowHandles.append(window);
    noted.append(window);
  }
  for (QWidget* window : noted) window->hide();
}

void WindowBRV::ShowHiddenFloatingWindows() {
  if (mHiddenWindowHandles.isEmpty()) return;
  for (QWidget* window : AppWindows::Ordered()) {
    if (window == this || window->isVisible()) continue;
    for (const QPointer<QWidget>& hidden : mHiddenWindowHandles) {
      if (hidden.data() == window) {
        window->show();
        break;
      }
    }
  }
}

void WindowBRV::Show(QWidget* parent) {
  // Floating windows give way only to a window shown over a real parent; they come back when it
  // closes.
  if (parent && HideFloatersWhenShow) HideFloatingWindows();
  if (parent && parentWidget() != parent) setParent(parent, windowFlags());
  // A sheet holds its parent's keyboard and mouse until it closes, without waiting for it here.
  const bool sheet = parent && windowType() == Qt::Sheet;
  if (sheet && !isVisible()) setWindowModality(Qt::WindowModal);
  if (parent) SheetPlacement::FollowParent(this);
  show();
  AppWindows::NoteFront(this);
  if (sheet) {
    raise();
    activateWindow();
  }
}

void WindowBRV::ShowModal(QWidget* parent) {
  if (parent) {
    HideFloatingWindows();
    if (parentWidget() != parent) setParent(parent, windowFlags());
    setWindowModality(Qt::WindowModal);
    SheetPlacement::FollowParent(this);
  } else {
    setWindowModality(Qt::ApplicationModal);
  }
  RunModalLoop();
}

void WindowBRV::SetAnimationStyle(int code) {
  switch (code) {
    case 1: mAnimationBehaviour = 4; break;
    case 2: mAnimationBehaviour = 5; break;
    case 3: mAnimationBehaviour = 3; break;
    default: break;
  }
}
