/*
 * Runs the behaviour that tree document windows share, between a kind's own controls and the work
 * object that holds the document. The kind's constructor lays out through BuildContentArea and
 * ends with FinishConstruction, which connects the signals and calls Opening; Opening may run
 * again and repeats only the steps that are still due. Typing, toolbar clicks and menu commands go
 * inward to the kind's virtual methods or to mViewerWork. Results come back through Apply as one
 * outcome at a time, and control states through ApplySharedState. AttachWork has to come before
 * FinishConstruction, because nearly every step dereferences mViewerWork.
 */
#include "tree/ui/SourceViewerWindow.h"

#include "windows/AppShell.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/split/BRVAutoSplitManager.h"
#include "controls/split/SplitterBarBRV.h"
#include "controls/table/DesktopTableBRV.h"
#include "controls/toolbar/AppToolbar.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "core/DocumentRegistry.h"
#include "core/GlobalHelpers.h"
#include "core/Overloaded.h"
#include "prefs/ApplicationIdentity.h"
#include "prefs/CoreBasicUI.h"
#include "tree/ui/ViewerClipboardCount.h"
#include "tree/ui/ViewerClosing.h"
#include "tree/ui/ViewerDialogs.h"
#include "tree/ui/ViewerOpener.h"
#include "windows/AccessibleNotify.h"
#include "windows/AccessibleQuiet.h"
#include "windows/AccessibleSwitch.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowKeyboard.h"
#include "windows/wndPrompt.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <variant>

// The kind's part of the object does not exist yet, so no virtual method is called here and
// mViewerWork is still null. The context menu handler can name both because it runs only on a
// later request.
SourceViewerWindow::SourceViewerWindow(const QString& kind, DesktopTableBRV* tree, QWidget* parent)
    : WindowBRV(parent), mTree(tree), mWindowName(kind + QStringLiteral(" window")) {
  mTree->setSelectionMode(QAbstractItemView::SingleSelection);
  mTree->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Qt emits customContextMenuRequested only under this policy.
  mTree->setContextMenuPolicy(Qt::CustomContextMenu);
  // The window opens with the tree off while it loads; its keys start in the tree all the same.
  mTreeFocus.TakeFirstFocus();
  connect(mTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    Guard("context menu", [&] {
      QMenu menu(this);
      if (!BuildTreeMenu(&menu, point)) return;
      // The point of a scroll area's request is in viewport coordinates, so the viewport does the
      // mapping. A menu dismissed without a choice makes exec return null, and TreeMenuChosen
      // receives that null.
      TreeMenuChosen(menu.exec(mTree->viewport()->mapToGlobal(point)));
    });
  });
}

// Closing unregisters as well; this covers a window destroyed without going through it.
SourceViewerWindow::~SourceViewerWindow() { DocumentRegistry::Unregister(this); }

QWidget* SourceViewerWindow::BuildContentArea(const QString& untitledTitle, const QRect& tree, const QRect& bar) {
  // "[*]" is where the platform shows the changed mark.
  setWindowTitle(untitledTitle + QStringLiteral("[*]"));
  resize(800, 540);
  setMinimumSize(612, 340);
  setMaximumSize(32000, 32000);
  // Controls sit where they were designed; the split manager moves them across when a bar is
  // dragged or the window resized, and the kind keeps their bottom edges.
  mContentArea = new QWidget(this);
  mContentArea->setObjectName(QStringLiteral("contentArea"));
  // The same size as the window, so the rectangles the kind passes in are coordinates within 800
  // by 540.
  mContentArea->resize(800, 540);
  mTree->setParent(mContentArea);
  mTree->setGeometry(tree);
  BRVAutoSplitManager::SetLocks(mTree, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  // The two minimums take 250 + 280 = 530 pixels, which fits the window's minimum width of 612
  // with 82 left for the bar and margins. Raising either one means checking that sum again.
  splitLeft = MakeSplitter(mContentArea, "splitLeft", bar, 250, 280, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  return mContentArea;
}

// The parent owns the bar, so the returned pointer is not to be deleted by the caller. The
// minimums come from the caller, while both maximums are fixed at the same 32000 that bounds the
// window size.
SplitterBarBRV* SourceViewerWindow::MakeSplitter(QWidget* parent, const char* name, const QRect& geometry, int minBefore,
                                                 int minAfter, Qt::Edges locks) {
  auto* bar = new SplitterBarBRV(parent);
  bar->setObjectName(QLatin1String(name));
  bar->setGeometry(geometry);
  bar->AutoManaged = true;
  bar->ScopeFullWindow = true;
  bar->MinBefore = minBefore;
  bar->MinAfter = minAfter;
  bar->MaxBefore = 32000;
  bar->MaxAfter = 32000;
  // Keeps the bar off the Tab chain and stops a drag from taking the keyboard away from the tree
  // or the search field.
  bar->setFocusPolicy(Qt::NoFocus);
  BRVAutoSplitManager::SetLocks(bar, locks);
  return bar;
}

// Needs mContentArea, mSearch and the attached work. It is called from the kind's constructor, so
// the virtual methods reached through Opening already resolve to the kind's versions, and whatever
// they use must be built by then.
void SourceViewerWindow::FinishConstruction() {
  setCentralWidget(mContentArea);
  // The content area also changes size when the toolbar comes or goes, not only with the window.
  mContentArea->installEventFilter(this);
  // Each edit restarts the wait, so a burst of typing gives one search: edits at 0, 100 and 200 ms
  // lead to a single StartSearch at about 450 ms.
  tmrSearch.setSingleShot(true);
  tmrSearch.setInterval(250);
  connect(&tmrSearch, &QTimer::timeout, this, [this] { Guard("search", [this] { StartSearch(); }); });
  connect(mSearch, &QLineEdit::textChanged, this, [this] {
    tmrSearch.stop();
    tmrSearch.setInterval(250);
    tmrSearch.start();
  });
  // Plain Return is consumed by eventFilter before the field sees it. This serves a Return that
  // the filter lets through, such as one with Ctrl held.
  connect(mSearch, &QLineEdit::returnPressed, this, [this] { Guard("search", [this] { StartSearch(); }); });
  mTree->installEventFilter(this);
  mSearch->installEventFilter(this);
  Opening();
}

void SourceViewerWindow::showEvent(QShowEvent* event) {
  WindowBRV::showEvent(event);
  // The shared menus join the bar as the window shows; the window's own menu goes among them.
  if (mKindMenu) WindowKeyboard::PlaceOwnMenu(this, mKindMenu);
  // A show event can also arrive after the window has closed for good; registering it then would
  // put a closed window back among the open documents.
  if (!ClosedForSureBRV) DocumentRegistry::Register(this);
}

void SourceViewerWindow::Activated() { DocumentRegistry::BringToFront(this); }

// The state object lives for this call only. What it sets is written to the work, so a pending
// close or an after-save step outlasts it.
bool SourceViewerWindow::RequestClose() {
  ViewerClosing state = ClosingFlowState();
  return DocumentClosing::RequestClose(state, ClosingRulesOf::kTreeWindow, ClosedForSureBRV, [this] { return CloseBRV(true); });
}

// Reached from FinishConstruction and again as the window opens. Each step guards itself: the
// toolbar waits for the platform window, the split manager is created when absent, and the work's
// opening steps run under mSetUp.
void SourceViewerWindow::Opening() {
  SetupViewerToolbar();  // needs the platform window, which showing brings
  ContentAreaResized();
  // Comes after the layout above, so the manager starts with the controls in their places.
  if (!mSplitMgr) {
    mSplitMgr = BRVAutoSplitManager::ForWindow(this);
    mSplitMgr->Kickstart();
  }
  if (mSetUp) return;  // set up once, whether the constructor or showing came first
  mViewerWork->OpenWindowActions();
  SetupOnce();
  // Set last, so an exception from either step leaves it false and the next Opening runs both
  // again.
  mSetUp = true;
}

// Does nothing until the platform window exists, and nothing once mToolbarReady is set, so
// repeated calls from Opening build one toolbar.
void SourceViewerWindow::SetupViewerToolbar() {
  if (mViewerWork->mToolbarReady || !HasNativeWindowBRV()) return;
  // One instance serves every window of this class, since the local is static.
  static AppToolbar toolbarServices;
  std::vector<CrossToolbarItemPtr> items{
      toolbarServices.ToolbarCommand(QStringLiteral("save-document"), QStringLiteral("Save"),
                                     QStringLiteral("square.and.arrow.down"), ToolbarButtonStyles::PushButton, false),
      toolbarServices.ToolbarCommand(QStringLiteral("export-source"), QStringLiteral("Export"),
                                     QStringLiteral("square.and.arrow.up"), ExportStyle(), false),
      std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr, ToolbarButtonStyles::FlexibleSpace,
                                            true, false),
      std::make_shared<CrossToolbarItemBRV>(QStringLiteral("search-document"), QStringLiteral("Search"), QVariant(), nullptr,
                                            ToolbarButtonStyles::PushButton, true, false)};
  xViewerToolbar = new CrossToolbarBRV(this);
  // The item's identifier, such as "save-document", is what the work receives; an action without
  // an item is ignored.
  connect(xViewerToolbar, &CrossToolbarBRV::Action, this, [this](CrossToolbarItemPtr item) {
    if (item) Guard("toolbar", [&] { mViewerWork->QueueToolbarAction(item->Identifier); });
  });
  // The kind connects its own handlers before the toolbar is created, so a drop-down's menu is in
  // place when the items are made.
  ConnectToolbar(xViewerToolbar);
  xViewerToolbar->CreateToolbar(nullptr, ApplicationIdentity::BundleIdentifier() + ToolbarSuffix(), false, false, 1, 1, true,
                                items);
  // The expanded style; the window's native toolbar exists once the platform window does.
  if (NSToolbarBRV* native = xViewerToolbar->xMacToolbar()) native->SetWindowToolbarStyle(1);
  // Remembers whether the field really went into the toolbar; FocusSearchField reveals a hidden
  // toolbar only in that case.
  mSearchInToolbar = toolbarServices.PlaceToolbarSearchField(xViewerToolbar, mSearch);
  toolbarServices.ConfigureToolbarAppearance(xViewerToolbar);
  ChainTabOrder();
  // The title-bar button that shows and hides the toolbar would be switched off here; these
  // desktops draw no such button, so there is nothing to switch off.
  mViewerWork->mToolbarReady = true;
  // ApplySharedState skips the buttons while there is no toolbar, so the states are asked for
  // again now that there is one.
  mViewerWork->UpdateContentActions();
}

// Watches the content area, the tree and the search field. Geometry events are noted and passed
// on; a key press is swallowed only when a handler reports it handled, otherwise the control
// treats it as usual.
bool SourceViewerWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == centralWidget()) ContentAreaResized();
  // The split manager moves and sizes the tree on its own passes.
  if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) && watched == mTree) TreeGeometryChanged();
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == mSearch && key->key() == Qt::Key_Escape) {
      // Clearing text emits textChanged, so the empty query is searched after the usual 250 ms. In
      // an already empty field nothing is emitted, yet Escape is still consumed.
      mSearch->clear();
      return true;
    }
    // Shift and the keypad modifier are not excluded, so Shift+Return and the keypad's Enter count
    // as plain keys.
    if (watched == mSearch && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Down)) {
      if (GuardAnswer("search key", [&] { return SearchFieldKey(key->key()); })) return true;
    }
    if (watched == mTree && GuardAnswer("tree key", [&] { return TreeKey(key->key(), key->modifiers()); })) return true;
  }
  return WindowBRV::eventFilter(watched, event);
}

// Return in an empty field runs the search at once and keeps the focus there; Down in an empty
// field is left to the field. With a query, both keys move the focus to the tree.
bool SourceViewerWindow::SearchFieldKey(int key) {
  const QString query = mSearch->text().trimmed();
  if (query.isEmpty() && key == Qt::Key_Down) return false;
  // Return searches at once unless the results of this query are shown already; either key then
  // goes on into the results.
  const bool shown = !query.isEmpty() && mViewerWork->mSearchQuery == query && !tmrSearch.isActive();
  if (!shown) {
    tmrSearch.stop();
    StartSearch();
  }
  if (query.isEmpty()) return true;
  mTree->setFocus();
  // Results already shown keep an existing selection; row 0 is chosen only when nothing is
  // selected.
  if (shown && mTree->SelectedRowIndex() < 0 && mTree->RowCount() > 0) mTree->SetSelectedRowIndex(0);
  // For a search just started, the choice of a row is left to the work through this flag.
  if (!shown) mViewerWork->SelectFirstHit = true;
  return true;
}

void SourceViewerWindow::MenuBarSelected() {
  // The refresh has switched every item off; switch on what this window answers.
  if (QAction* find = MenuBarAccess::FindItem(QStringLiteral("EditFind")); find && mSearch->isEnabled()) {
    MenuBarAccess::Enable(find);
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditFindSubMenu")));
  }
  if (mViewerWork->CanSaveDocument()) {
    // An untitled document can be saved even when unchanged, a document with a file only when
    // modified. Save As needs no change at all.
    if (mViewerWork->SourceFile.isEmpty() || isWindowModified())
      MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSave")));
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSaveAs")));
  }
}

bool SourceViewerWindow::HandleMenuCommand(const QString& itemName) {
  const auto is = [&](const char* name) { return GlobalMethods::Same(itemName, name); };
  if (is("EditFind")) {
    FocusSearchField();
    return true;
  }
  if (is("FileSave") || is("FileSaveAs")) {
    // The result of BeginSave is dropped: the command counts as handled even when no worker
    // starts.
    BeginSave(is("FileSaveAs"));
    return true;
  }
  return WindowBRV::HandleMenuCommand(itemName);
}

void SourceViewerWindow::FocusSearchField() {
  if (mSearchInToolbar && xViewerToolbar && !xViewerToolbar->ToolbarVisible()) xViewerToolbar->SetToolbarVisible(true);
  mSearch->setFocus();
}

// ---- Host ---------------------------------------------------------------------------------

QString SourceViewerWindow::ContentText() const { return mContent->toPlainText(); }

void SourceViewerWindow::SetContentText(const QString& text) {
  mContent->setPlainText(text);
  mContent->verticalScrollBar()->setValue(0);
}

QString SourceViewerWindow::SearchText() const { return mSearch->text(); }

void SourceViewerWindow::SetSearchStatus(const QString& text) {
  // A reader in the search field hears the count as the field's description changes, once: the
  // label beside it shows the same words untold.
  {
    // The scope ends before the description is set below, so the silence covers the label and not
    // the announcement.
    const AccessibleQuiet quiet;
    mSearchResults->setText(text);
  }
  // An unchanged status, such as the same count for a longer query, is not announced again.
  if (mSearch->accessibleDescription() == text) return;
  AccessibleNotify::SetDescription(mSearch, text, true);
}

std::optional<qint64> SourceViewerWindow::PasteboardChangeCount() { return ViewerClipboardCount::PasteboardChangeCount(); }

void SourceViewerWindow::CopyToClipboard(const QString& text) { ViewerClipboardCount::CopyText(text); }

void SourceViewerWindow::ShowMessage(const QString& text) {
  if (MessageShower) {
    MessageShower(text);
    return;
  }
  CoreBasicUI::MsgBoxBRV(text, false, true, false, nullptr);
}

void SourceViewerWindow::CloseWindow() {
  // Waits for the event loop because the request can come from Apply, with the work's own call
  // still on the stack. Passing this as the context drops the call if the window is destroyed
  // first.
  QTimer::singleShot(0, this, [this] { CloseBRV(); });
}

void SourceViewerWindow::RequestQuit() {
  // The ordinary quit: every window is asked to close and may refuse.
  AppShell::RequestQuitSoon();
}

bool SourceViewerWindow::IsQuitPending() const { return OpenHooks().QuitPending(); }

void SourceViewerWindow::SourceOpened(const QString& file) {
  SetWindowFileBRV(file);
  // The "[*]" has to be repeated in every new title, or setWindowModified has no place to show its
  // mark: /docs/a.json becomes "a.json[*]".
  setWindowTitle(QFileInfo(file).fileName() + QStringLiteral("[*]"));
  OpenHooks().RememberFile(file, DocumentGrant);
}

// Runs on the spot, with no queue. The visitor has no catch-all, so a new kind of outcome does not
// compile until it gets a branch here. The two questions call back into the work before Apply
// returns, so the work must be ready for that when it hands them over.
void SourceViewerWindow::Apply(const SourceViewerOutcome::Outcome& outcome) {
  namespace Out = SourceViewerOutcome;
  std::visit(Overloaded{[this](const Out::Content& o) { SetContentText(o.text); },
                        [this](const Out::SearchStatus& o) { SetSearchStatus(o.text); },
                        [this](const Out::SearchTimer& o) {
                          if (o.running)
                            tmrSearch.start();
                          else
                            tmrSearch.stop();
                        },
                        [this](const Out::Message& o) { ShowMessage(o.text); },
                        [this](const Out::Opened& o) { SourceOpened(o.file); },
                        [this](const Out::Changed& o) { setWindowModified(o.changed); },
                        [this](const Out::Copied& o) { CopyToClipboard(o.text); },
                        [this](const Out::Close&) { CloseWindow(); },
                        [this](const Out::Quit&) { RequestQuit(); },
                        [this](const Out::AskSaveDestination& o) {
                          std::optional<QString> chosen;
                          QString failure;
                          // The work is answered in every case, so a save does not stay waiting: a
                          // path when one was chosen, no path and an empty failure when the user
                          // declined, or a failure text when the dialog threw. The text is fetched
                          // inside the handler, while the exception is still current.
                          try {
                            chosen = AskSaveDestination(o.title, o.suggestedName);
                          } catch (...) {
                            failure = SourceViewerWork::ExceptionMessage();
                          }
                          mViewerWork->SaveDestinationChosen(chosen, failure);
                        },
                        [this](const Out::AskReplace& o) { mViewerWork->ReplaceAnswered(AskReplace(o.fileName)); }},
             outcome);
}

std::optional<QString> SourceViewerWindow::AskSaveDestination(const QString& title, const QString& suggestedName) {
  if (SaveDestinationChooser) return SaveDestinationChooser(title, suggestedName);
  return ViewerDialogs::AskSaveDestination(this, title, suggestedName, mViewerWork->SourceFile, DocumentFileType());
}

bool SourceViewerWindow::AskReplace(const QString& fileName) {
  if (ReplaceQuestion) return ReplaceQuestion(fileName);
  return ViewerDialogs::AskReplace(fileName);
}

// The order matters at the end: UpdateKindMenu reads mExportEnabled, so it follows the toolbar
// step.
void SourceViewerWindow::ApplySharedState(const SourceViewerControlState& state) {
  wndPrompt::TrackWork(this, state.TrackWork, state.WorkCaption, [this] { RequestStop(); });
  // Keys typed after an edit or a save go to the tree again.
  mTreeFocus.SetEnabled(mTree, state.TreeEnabled);
  AccessibleSwitch::SetEnabled(mSearch, state.SearchEnabled);
  // mExportEnabled changes only together with the real buttons, which keeps the menu's exports in
  // step with the toolbar.
  if (state.UpdateToolbar && xViewerToolbar) {
    xViewerToolbar->SetButtonEnabled(QStringLiteral("save-document"), state.SaveEnabled);
    xViewerToolbar->SetButtonEnabled(QStringLiteral("export-source"), state.ExportEnabled);
    mExportEnabled = state.ExportEnabled;
  }
  UpdateKindMenu();
}

void SourceViewerWindow::BuildKindMenu(const QString& title, SegmentedButtonBRV* treeActions,
                                       const QStringList& treeCaptions, const QList<std::pair<QString, QString>>& exports) {
  mKindMenu = new QMenu(title, this);
  mKindMenu->setObjectName(QStringLiteral("KindMenu"));
  mMenuTreeActions = treeActions;
  // Both arrays and treeCaptions share one index: 0 is add with Insert, 1 is edit with F2, 2 is
  // remove with Delete. With two captions, slot 2 of mMenuTree stays null; captions past the third
  // are ignored.
  const QString tags[] = {SegmentedButtonBRV::kAddTag, SegmentedButtonBRV::kEditTag, SegmentedButtonBRV::kRemoveTag};
  const QKeySequence keys[] = {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::Key_F2), QKeySequence(Qt::Key_Delete)};
  for (int i = 0; i < 3 && i < treeCaptions.size(); ++i) {
    auto* action = new QAction(treeCaptions.at(i), mKindMenu);
    // The keys act only in the tree: Delete in the search field still deletes text.
    action->setShortcut(keys[i]);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setEnabled(false);
    // A widget shortcut fires for the focused widget that holds the action, so without this line
    // the keys would not work in the tree.
    mTree->addAction(action);
    const QString tag = tags[i];
    connect(action, &QAction::triggered, this, [this, tag] {
      // As the tree's own keys, nothing while the tree takes its new rows.
      Guard("tree menu", [&] {
        if (mViewerWork->ApplyingTreeRows()) return;
        // Asked again at the moment of use, because the action's own state dates from the last
        // UpdateKindMenu and the buttons may have changed since.
        if (mMenuTreeActions->isEnabled() && mMenuTreeActions->IsEnabledByTag(tag)) mMenuTreeActions->PressButtonWithTag(tag);
      });
    });
    mKindMenu->addAction(action);
    mMenuTree[i] = action;
  }
  if (!exports.isEmpty()) mKindMenu->addSeparator();
  for (const auto& [command, caption] : exports) {
    auto* action = new QAction(caption, mKindMenu);
    action->setEnabled(false);
    // A structured binding cannot be captured by a lambda before C++20, hence the named copy.
    const QString identifier = command;
    connect(action, &QAction::triggered, this, [this, identifier] {
      Guard("toolbar", [&] {
        if (mExportEnabled) mViewerWork->QueueToolbarAction(identifier);
      });
    });
    mKindMenu->addAction(action);
    mMenuExports.append({command, action});
  }
  UpdateKindMenu();
}

void SourceViewerWindow::UpdateKindMenu() {
  // ApplySharedState calls this for every kind, including before a menu is built.
  if (!mKindMenu) return;
  const QString tags[] = {SegmentedButtonBRV::kAddTag, SegmentedButtonBRV::kEditTag, SegmentedButtonBRV::kRemoveTag};
  for (int i = 0; i < 3; ++i) {
    if (mMenuTree[i])
      mMenuTree[i]->setEnabled(mMenuTreeActions && mMenuTreeActions->isEnabled() && mMenuTreeActions->IsEnabledByTag(tags[i]));
  }
  // Exports also need the toolbar to exist, since they stand for its commands.
  for (const auto& [command, action] : mMenuExports) action->setEnabled(mExportEnabled && xViewerToolbar);
}

void SourceViewerWindow::ChainTabOrder() {
  WindowKeyboard::ChainTabOrder(this, TabOrder());
}

// ---- Closing ------------------------------------------------------------------------------

ViewerClosing SourceViewerWindow::ClosingFlowState() {
  // The question hooks are looked up when the question is asked, so one set after this call still
  // takes effect. The callbacks hold this window's pointer, so the returned state must not outlive
  // the window.
  return ViewerClosing(
      *mViewerWork, [this] { return StopQuestion ? StopQuestion() : ViewerDialogs::AskStopAndClose(); },
      [this](const QString& name) { return CloseSaveQuestion ? CloseSaveQuestion(name) : ViewerDialogs::AskSaveChanges(name); },
      [this] { return BeginSave(false); });
}

bool SourceViewerWindow::CancelClosing(bool appQuitting) {
  ViewerClosing state = ClosingFlowState();
  return DocumentClosing::CancelClosing(state, ClosingRulesOf::kTreeWindow, appQuitting,
                                        AppShell::QuitWithoutSaving());
}

// Takes the window out of the registry first, lets the work close, then stops the three timers so
// that no search or work step fires into a closing window.
void SourceViewerWindow::Closing() {
  DocumentRegistry::Unregister(this);
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  mViewerWork->CloseWindowActions();
  mViewerWork->mCloseWhenContentStopped = true;
  tmrSearch.stop();
  mViewerWork->tmrContent.stop();
  mViewerWork->tmrViewerWork.stop();
  if (mSplitMgr) {
    // The manager is told before the reference goes, because it is shared and may live on
    // elsewhere.
    mSplitMgr->WindowClosing();
    mSplitMgr.reset();
  }
}
