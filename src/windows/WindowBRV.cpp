#include "windows/WindowBRV.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "core/ClosableDocument.h"
#include "core/RuntimeException.h"
#include "graphics/CanvasBRV.h"
#include "graphics/ExtensionRectControl.h"
#include "prefs/CoreBasicUI.h"
#include "windows/AppWindows.h"
#include "windows/ButtonKeys.h"
#include "windows/WindowAccessible.h"
#include "windows/ApplicationActivation.h"
#include "windows/ContainerBRV.h"
#include "windows/ControlHeightAudit.h"
#include "windows/ControlWalk.h"
#include "windows/CrossToolbarInterface.h"
#include "windows/MenuBarAccess.h"
#include "windows/SheetPlacement.h"
#include "windows/TimerWindowResizeWait.h"
#include "windows/TimerWindowWaitNotFullScreen.h"
#include "windows/WindowGeometry.h"
#include "windows/WindowMenu.h"

namespace {

constexpr quint64 kClosable = 1u << 1;
constexpr quint64 kMiniaturizable = 1u << 2;
constexpr quint64 kResizable = 1u << 3;

std::function<void(const std::exception&)>& UnhandledHandler() {
  static std::function<void(const std::exception&)> handler;
  return handler;
}

void ReportUnhandled(const std::exception& error) {
  if (UnhandledHandler()) {
    UnhandledHandler()(error);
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

struct FileDropRules {
  std::function<bool(const QString&)> accepts;
  std::function<void(const QStringList&)> open;
};

FileDropRules& DropRules() {
  static FileDropRules rules;
  return rules;
}

// Takes drags of local files before any control of a document window sees them: a text view
// would otherwise insert their addresses, and a tree or table would refuse them. Any other drag
// (text, web links) goes on to the control under the pointer.
class DocumentFileDrops : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !dynamic_cast<ClosableDocument*>(widget->window())) return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return false;
    QStringList files;
    for (const QUrl& url : data->urls()) {
      if (!url.isLocalFile()) return false;
      const QString file = url.toLocalFile();
      if (DropRules().accepts && DropRules().accepts(file)) files.append(file);
    }
    if (files.isEmpty() || !DropRules().open) {
      drop->ignore();
      return true;
    }
    drop->acceptProposedAction();
    if (type == QEvent::Drop) {
      // Opening may raise or close windows, which must not happen inside the platform's drop.
      QMetaObject::invokeMethod(
          qApp, [files] { if (DropRules().open) DropRules().open(files); }, Qt::QueuedConnection);
    }
    return true;
  }
};

bool IsCanvas(QWidget* widget) {
  return qobject_cast<CanvasBRV*>(widget) != nullptr || widget->property("norvalkCanvas").toBool();
}

}  // namespace

template <typename F>
void WindowBRV::Guarded(F&& step) {
  try {
    step();
  } catch (const std::exception& error) {
    ReportUnhandled(error);
  }
}

WindowBRV::WindowBRV(QWidget* parent, Qt::WindowFlags flags) : QMainWindow(parent, flags) {
  setAttribute(Qt::WA_DeleteOnClose, true);
  ButtonKeys::Install();
  WindowAccessible::InstallFactory();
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

void WindowBRV::SetUnhandledExceptionHandler(std::function<void(const std::exception&)> handler) {
  UnhandledHandler() = std::move(handler);
}

void WindowBRV::ReportUnhandledException(const std::exception& error) { ReportUnhandled(error); }

void WindowBRV::SetFileDropHandler(std::function<bool(const QString& file)> accepts,
                                   std::function<void(const QStringList& files)> open) {
  DropRules() = {std::move(accepts), std::move(open)};
  static QPointer<DocumentFileDrops> filter;
  if (!filter && qApp) {
    filter = new DocumentFileDrops(qApp);
    qApp->installEventFilter(filter);
  }
}

bool WindowBRV::HasNativeWindowBRV() const { return internalWinId() != 0 && windowHandle() != nullptr; }

quintptr WindowBRV::NativeHandleBRV() const { return quintptr(internalWinId()); }

bool WindowBRV::IsDocumentWindowBRV() const { return windowType() == Qt::Window; }

// ---- Qt events ----

bool WindowBRV::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate: {
      const bool handled = QMainWindow::event(event);
      Guarded([this] { Event_Activated(); });
      return handled;
    }
    case QEvent::WindowDeactivate: {
      const bool handled = QMainWindow::event(event);
      Guarded([this] { Event_Deactivated(); });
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
  if (event->type() == QEvent::Resize && watched == mWatchedContent && watched == centralWidget()) NoteContentArea();
  return QMainWindow::eventFilter(watched, event);
}

void WindowBRV::NoteContentArea() {
  QWidget* content = centralWidget();
  if (!content || !isVisible()) return;
  const QSize now = content->size();
  if (now == mContentSize) return;
  mContentSize = now;
  Guarded([this] { Resizing(); });
  Guarded([this] { Resized(); });
}

void WindowBRV::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  WatchContentArea();
  if (mHasOpened) return;
  mHasOpened = true;
  // Drops on a control that takes none reach the window, where dropped files open.
  if (dynamic_cast<ClosableDocument*>(this)) setAcceptDrops(true);
  Guarded([this] { Event_Opening(); });
  FitToScreenBRV();
}

void WindowBRV::FitToScreenBRV() {
  if (!isWindow() || isMaximized() || isFullScreen()) return;
  QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!shown) return;
  const QRect area = shown->availableGeometry();
  // The frame is the desktop's, known only once it has framed the window: the content is what
  // is fitted, and the desktop keeps its frame on the screen as it does for any window.
  const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
  const QSize fitted = size().boundedTo(area.size()).expandedTo(minimumSize());
  if (fitted != size()) resize(fitted);
  // A window placed by the program keeps its whole frame on the screen where it can.
  if (!testAttribute(Qt::WA_Moved)) return;
  const int left = area.left() + frame.left();
  const int top = area.top() + frame.top();
  const int right = area.right() + 1 - frame.right() - fitted.width();
  const int bottom = area.bottom() + 1 - frame.bottom() - fitted.height();
  const QPoint place(std::max(left, std::min(geometry().x(), right)), std::max(top, std::min(geometry().y(), bottom)));
  if (place != geometry().topLeft()) move(place - QPoint(geometry().x() - x(), geometry().y() - y()));
}

void WindowBRV::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  Guarded([this] { Moved(); });
}

void WindowBRV::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  WatchContentArea();
  if (QWidget* content = centralWidget()) mContentSize = content->size();
  // Qt reports live resizing and its end alike.
  Guarded([this] {
    Resizing();
    SetupWindowBasics();
  });
  Guarded([this] {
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
    Guarded([this] { Event_Maximized(); });
  } else if (!now.testFlag(Qt::WindowMaximized) && !now.testFlag(Qt::WindowMinimized) &&
             (before.testFlag(Qt::WindowMaximized) || before.testFlag(Qt::WindowMinimized))) {
    Guarded([this] { Event_Restored(); });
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
  Guarded([this, &graphics] { Paint(graphics); });
}

void WindowBRV::keyPressEvent(QKeyEvent* event) {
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

void WindowBRV::Event_Closing() {
  ClosedForSureBRV = true;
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

// ---- menu commands ----

bool WindowBRV::_WindowMinimize_Action() {
  MinimizeBRV();
  return true;
}

bool WindowBRV::_WindowZoom_Action() {
  if (!IsMaximizedBRV) {
    MaximizeBRV();
  } else {
    showNormal();
  }
  return true;
}

bool WindowBRV::_FileClose_Action() {
  if (HasNativeWindowBRV()) close();
  return true;
}

bool WindowBRV::_ViewHideShowToolbar_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetToolbarVisible(!toolbar->ToolbarVisible());
  return true;
}

bool WindowBRV::_ViewCustomizeToolbar_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->ShowCustomizationSheet();
  return true;
}

bool WindowBRV::_ToolbarViewIcons_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetViewMode(2);
  return true;
}

bool WindowBRV::_ToolbarViewText_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetViewMode(3);
  return true;
}

bool WindowBRV::_ToolbarViewIconsText_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetViewMode(1);
  return true;
}

bool WindowBRV::_ToolbarViewSmall_Action() {
  if (CrossToolbarInterface* toolbar = GetToolbarBRV()) toolbar->SetViewSize(toolbar->ViewSize() == 2 ? 1 : 2);
  return true;
}

bool WindowBRV::HandleMenuCommand(const QString& itemName) {
  struct Route {
    const char* name;
    bool (WindowBRV::*handler)();
  };
  static const Route routes[] = {
      {"WindowMinimize", &WindowBRV::_WindowMinimize_Action},
      {"WindowZoom", &WindowBRV::_WindowZoom_Action},
      {"FileClose", &WindowBRV::_FileClose_Action},
      {"ViewHideShowToolbar", &WindowBRV::_ViewHideShowToolbar_Action},
      {"ViewCustomizeToolbar", &WindowBRV::_ViewCustomizeToolbar_Action},
      {"ToolbarViewIcons", &WindowBRV::_ToolbarViewIcons_Action},
      {"ToolbarViewText", &WindowBRV::_ToolbarViewText_Action},
      {"ToolbarViewIconsText", &WindowBRV::_ToolbarViewIconsText_Action},
      {"ToolbarViewSmall", &WindowBRV::_ToolbarViewSmall_Action},
  };
  for (const Route& route : routes) {
    if (itemName.compare(QLatin1String(route.name), Qt::CaseInsensitive) == 0) {
      bool handled = true;
      Guarded([&] { handled = (this->*route.handler)(); });
      return handled;
    }
  }
  return false;
}

void WindowBRV::Event_MenuBarSelected() {
  if (ClosedForSureBRV || !HasNativeWindowBRV()) return;
  if (HasMinimizeBoxBRV()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("WindowMinimize")));
  if (HasMaximizeBoxBRV()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("WindowZoom")));
  if (HasCloseBoxBRV()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileClose")));
  // The toolbar is looked up through every child of the window: only for a pass that asks for
  // its entries.
  bool toolbarAsked = false;
  for (const char* name : {"ViewHideShowToolbar", "ViewCustomizeToolbar", "ViewToolbarView", "ToolbarViewIcons",
                           "ToolbarViewText", "ToolbarViewIconsText", "ToolbarViewSmall"})
    toolbarAsked = toolbarAsked || MenuBarAccess::InPass(QString::fromLatin1(name));
  if (CrossToolbarInterface* toolbar = toolbarAsked ? GetToolbarBRV() : nullptr) {
    if (QAction* hideShow = MenuBarAccess::FindItem(QStringLiteral("ViewHideShowToolbar"))) {
      hideShow->setText(toolbar->ToolbarVisible() ? QStringLiteral("Hide Toolbar") : QStringLiteral("Show Toolbar"));
      MenuBarAccess::Enable(hideShow);
    }
    if (toolbar->IsCustomizable()) {
      MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("ViewCustomizeToolbar")));
    }
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("ViewToolbarView")));
    QAction* icons = MenuBarAccess::FindItem(QStringLiteral("ToolbarViewIcons"));
    QAction* text = MenuBarAccess::FindItem(QStringLiteral("ToolbarViewText"));
    QAction* iconsText = MenuBarAccess::FindItem(QStringLiteral("ToolbarViewIconsText"));
    QAction* small = MenuBarAccess::FindItem(QStringLiteral("ToolbarViewSmall"));
    for (QAction* item : {icons, text, iconsText, small}) MenuBarAccess::Enable(item);
    const int mode = toolbar->ViewMode();
    QAction* ticked = mode == 2 ? icons : (mode == 3 ? text : iconsText);
    for (QAction* item : {icons, text, iconsText}) {
      if (!item) continue;
      item->setCheckable(true);
      item->setChecked(item == ticked);
    }
    if (small) {
      small->setCheckable(true);
      small->setChecked(toolbar->ViewSize() == 2);
    }
  }
  MenuBarSelected();
}

// ---- geometry ----

qint64 WindowBRV::Top() const { return geometry().top(); }
qint64 WindowBRV::Left() const { return geometry().left(); }
qint64 WindowBRV::Width() const { return geometry().width(); }
qint64 WindowBRV::Height() const { return geometry().height(); }

void WindowBRV::SetTop(qint64 top) {
  QRect frame = geometry();
  frame.moveTop(int(top));
  setGeometry(frame);
}

void WindowBRV::SetLeft(qint64 left) {
  QRect frame = geometry();
  frame.moveLeft(int(left));
  setGeometry(frame);
}

void WindowBRV::SetWidth(qint64 width) {
  QRect frame = geometry();
  frame.setWidth(int(width));
  setGeometry(frame);
}

void WindowBRV::SetHeight(qint64 height) {
  QRect frame = geometry();
  frame.setHeight(int(height));
  setGeometry(frame);
}

void WindowBRV::InstallMenusBRV(const QList<QAction*>& menus) {
  if (mMenusInstalled) return;
  mMenusInstalled = true;
  QMenuBar* bar = menuBar();
  bar->addActions(menus);
  const int allowance = MenuBarAllowanceBRV();
  if (allowance <= 0) return;
  const QSize minimum = minimumSize();
  const QSize maximum = maximumSize();
  if (minimum == maximum) {
    setFixedSize(minimum.width(), minimum.height() + allowance);
  } else {
    // A document lays out to whatever area it gets; other windows keep their designed size for
    // their content.
    const bool document = dynamic_cast<ClosableDocument*>(this) != nullptr;
    const int wanted = document ? height() : height() + allowance;
    if (minimum.height() > 0) setMinimumHeight(minimum.height() + allowance);
    resize(width(), std::max(wanted, minimumHeight()));
  }
  // A later change of the resizable flag restores these, so they gain the bar too.
  if (mFreeMinimum.height() > 0) mFreeMinimum.setHeight(mFreeMinimum.height() + allowance);
}

int WindowBRV::MenuBarAllowanceBRV() const {
  QMenuBar* bar = qobject_cast<QMenuBar*>(menuWidget());
  if (!bar || bar->isNativeMenuBar() || bar->actions().isEmpty()) return 0;
  // A new bar waits for its first show; only one hidden on purpose takes no room.
  if (bar->isHidden() && bar->testAttribute(Qt::WA_WState_ExplicitShowHide)) return 0;
  // The same measure the window's layout gives the bar: a bar that wraps is taller.
  const int wrapped = bar->heightForWidth(std::max(width(), bar->minimumWidth()));
  return wrapped > 0 ? wrapped : bar->sizeHint().height();
}

qint64 WindowBRV::GetWindowFrameHeight() const {
  const qint64 frame = frameGeometry().height() - geometry().height();
  return frame > 0 ? frame : 0;
}

void WindowBRV::GetWindowRect(qint64& top, qint64& left, qint64& width, qint64& height) const {
  top = Top();
  left = Left();
  width = Width();
  height = Height();
}

void WindowBRV::PositionWindowStrBRV(const QString& top, const QString& left, const QString& width,
                                     const QString& height) {
  UniversalExtension::WindowDimensionsBRV wanted{-1, -1, -1, -1};
  wanted.Top = WindowGeometry::ParseFrameField(top);
  wanted.Left = WindowGeometry::ParseFrameField(left);
  wanted.Width = WindowGeometry::ParseFrameField(width);
  wanted.Height = WindowGeometry::ParseFrameField(height);
  const QList<WindowGeometry::DisplayArea> displays = WindowGeometry::CurrentDisplays();
  WindowGeometry::WindowFacts facts;
  facts.width = Width();
  facts.frameHeight = GetWindowFrameHeight();
  facts.minimumWidth = minimumWidth();
  facts.maximumWidth = maximumWidth();
  facts.minimumHeight = minimumHeight();
  facts.maximumHeight = maximumHeight();
  const qint64 menuBar = WindowGeometry::MenuBarHeight();
  const bool offScreen = WindowGeometry::FixTopLeftBRV(wanted, displays, facts, menuBar);
  WindowGeometry::FixWidthHeightBRV(wanted, displays, facts, menuBar);
  SetupWindowBasics();
  if (offScreen && !displays.isEmpty()) {
    // A saved place where no display is: centre the window at its new size instead.
    const QPoint centre = WindowGeometry::CenteredTopLeft(
        displays.first(), wanted.Width != -1 ? wanted.Width : Width(),
        wanted.Height != -1 ? wanted.Height : Height(), facts.frameHeight, menuBar);
    wanted.Top = centre.y();
    wanted.Left = centre.x();
  }
  tmrWindowResizeWait->BeginWaitForSize(this, wanted);
}

void WindowBRV::SetWindowCenterBRV() {
  const QList<WindowGeometry::DisplayArea> displays = WindowGeometry::CurrentDisplays();
  if (displays.isEmpty()) return;
  const QPoint place = WindowGeometry::CenteredTopLeft(displays.first(), Width(), Height(),
                                                       GetWindowFrameHeight(), WindowGeometry::MenuBarHeight());
  SetTop(place.y());
  SetLeft(place.x());
}

int WindowBRV::ScreenIndexBRV() const {
  return WindowGeometry::ScreenIndex(geometry(), WindowGeometry::CurrentDisplays());
}

void WindowBRV::MinimizeBRV() { showMinimized(); }
void WindowBRV::MaximizeBRV() { showMaximized(); }
bool WindowBRV::IsMinimizedBRV() const { return isMinimized(); }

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
  QEventLoop loop;
  connect(this, &WindowBRV::WindowClosedBRV, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  show();
  AppWindows::NoteFront(this);
  raise();
  activateWindow();
  if (self && !self->ClosedForSureBRV) loop.exec(QEventLoop::DialogExec);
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

// ---- toolbar, appearance, controls ----

CrossToolbarInterface* WindowBRV::GetToolbarBRV() const {
  for (QObject* child : findChildren<QObject*>()) {
    if (auto* toolbar = dynamic_cast<CrossToolbarInterface*>(child)) return toolbar;
  }
  return nullptr;
}

bool WindowBRV::HasToolbar() const { return GetToolbarBRV() != nullptr; }

qint64 WindowBRV::ToolbarViewSize() const {
  const CrossToolbarInterface* toolbar = GetToolbarBRV();
  return toolbar ? toolbar->ViewSize() : 0;
}

qint64 WindowBRV::ToolbarViewMode() const {
  const CrossToolbarInterface* toolbar = GetToolbarBRV();
  return toolbar ? toolbar->ViewMode() : 0;
}

bool WindowBRV::ToolbarVisible() const {
  const CrossToolbarInterface* toolbar = GetToolbarBRV();
  return toolbar && toolbar->ToolbarVisible();
}

void WindowBRV::AppearanceChanged() { OnAppearanceChanged(); }

void WindowBRV::RefreshControl(QObject* object) {
  if (!object) return;
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return;
  if (qobject_cast<ContainerBRV*>(widget) || widget->isWindow()) {
    for (QWidget* control : ControlWalk::OwnControls(widget)) RefreshControl(control);
    widget->update();
    return;
  }
  if (!widget->parentWidget()) return;
  if (IsCanvas(widget)) {
    widget->update();
  } else if (auto* list = qobject_cast<QAbstractItemView*>(widget)) {
    list->viewport()->update();
  } else if (qobject_cast<QToolButton*>(widget)) {
    widget->update();
  }
}

void WindowBRV::ResetUndo() { ControlWalk::ResetUndo(this); }

void WindowBRV::AdjustControlHeightForWin32BRV(QWidget* control) { Q_UNUSED(control); }

void WindowBRV::FitLabelHeightBRV(QLabel* label) {
  if (!label || !label->pixmap().isNull()) return;
  const QMargins margins = label->contentsMargins();
  const int line = static_cast<int>(std::ceil(QFontMetricsF(label->font()).height())) + margins.top() + margins.bottom();
  // A label that does not wrap shows one line whatever its width.
  const int needed = label->wordWrap() ? std::max(line, ExtensionRectControl::GetBestHeightBRV(label)) : line;
  if (label->height() < needed) label->resize(label->width(), needed);
}

void WindowBRV::DebugCheckControlHeightsMacBRV(QWidget* control) {
  if (!control) return;
  ControlHeightAudit::ControlFacts facts;
  facts.height = control->height();
  facts.path = ControlWalk::PathToControl(control);
  const QVariant namedFont = control->property("norvalkFontName");
  facts.fontName = namedFont.isValid() ? namedFont.toString()
                                       : (control->testAttribute(Qt::WA_SetFont) ? control->font().family()
                                                                                 : QStringLiteral("System"));
  const QVariant namedSize = control->property("norvalkFontSize");
  facts.fontSize = namedSize.isValid() ? namedSize.toDouble()
                                       : (control->testAttribute(Qt::WA_SetFont) ? control->font().pointSizeF() : 0);
  if (IsCanvas(control)) {
    facts.kind = ControlHeightAudit::Kind::Canvas;
  } else if (auto* label = qobject_cast<QLabel*>(control)) {
    if (!label->pixmap().isNull()) {
      facts.kind = ControlHeightAudit::Kind::ImageViewer;
    } else {
      facts.kind = ControlHeightAudit::Kind::Label;
      facts.multiLine = label->wordWrap();
      facts.caption = label->text();
      facts.bestHeight = ExtensionRectControl::GetBestHeightBRV(label);
    }
  } else if (auto* button = qobject_cast<QToolButton*>(control)) {
    facts.kind = ControlHeightAudit::Kind::BevelButton;
    facts.caption = button->text();
  }
  if (const std::optional<QString> line = ControlHeightAudit::Check(facts)) CoreBasicUI::DebugLogBRV(*line);
}
