/*
 * Runs a window that edits one file, either as raw bytes in a hex grid or as a property list in a
 * tree pane, chosen at construction and fixed from then on. Toolbar presses are held in a latch
 * and run a moment later from a timer, while menu commands call the same save and edit methods
 * directly. Opening and saving both go through StartDataWork, which puts the request in mDataIO
 * and hands the job out; DataWorkFinished takes the result and sets the file, baseline and title.
 * While mDataIO is set the editor and its commands are disabled, and a close or quit waiting for a
 * save is carried out when that save succeeds.
 */
#include "dataeditor/ui/wndDataEditor.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <utility>

#include "windows/AppShell.h"
#include "windows/CoreFileTypes.h"
#include "controls/toolbar/AppToolbar.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "controls/toolbar/NSToolbarItemBRV.h"
#include "core/CancelToken.h"
#include "core/DocumentRegistry.h"
#include "core/GlobalHelpers.h"
#include "core/RuntimeException.h"
#include "core/UnsupportedOperationException.h"
#include "dataeditor/DataEditorWork.h"
#include "dataeditor/ui/ctnHexEditorBRV.h"
#include "files/FolderItemExtension.h"
#include "files/SmartFolderItemBRV.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/WindowGeometryPrefs.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowKeyboard.h"
#include "windows/wndPrompt.h"

namespace {

using GlobalMethods::Is;

QString NameOf(const QString& file) { return QFileInfo(file).fileName(); }

// An item that the menu bar lacks is passed over, so callers need not check that it exists.
void EnableItem(const char* name) {
  if (QAction* item = MenuBarAccess::FindItem(QLatin1String(name))) MenuBarAccess::Enable(item);
}

}  // namespace

// Worth asking before constructing with isPlist true, because the constructor throws when no
// property-list pane can be made. The hex form has no such condition.
bool wndDataEditor::CanCreate(bool isPlist) { return !isPlist || DataEditorPropertyList::Available(); }

// Sets exactly one of mPlist and mHex, and the other stays null. Later code picks its branch by
// testing these pointers, while mEditor names whichever widget was made, for layout, focus and
// enabling.
wndDataEditor::wndDataEditor(bool isPlist, QWidget* parent) : WindowBRV(parent), mPropertyListMode(isPlist) {
  setWindowTitle(QStringLiteral("Untitled"));
  resize(800, 506);
  setMinimumSize(770, 345);
  setMaximumSize(32000, 32000);
  auto* central = new QWidget(this);
  setCentralWidget(central);

  if (mPropertyListMode) {
    mPlist = DataEditorPropertyList::NewPane(central);
    if (!mPlist) throw UnsupportedOperationException(QStringLiteral("The property-list editor is not available."));
    mEditor = mPlist->Widget();
    mPlist->EditedStateChanged = [this] { PlistEditedStateChanged(); };
    mPlist->DocumentFolder = [this] { return mFile.isEmpty() ? QString() : FolderItemExtension::Parent(mFile); };
    mPlist->ShowTreeActions();
    if (auto codec = DataEditorPropertyList::Codec()) mPlist->LoadValue(codec->NewDictionary());
  } else {
    mHex = new ctnHexEditorBRV(central);
    mEditor = mHex;
    mHex->BytesChanged = [this](ctnHexEditorBRV* sender) {
      if (sender == mHex) HexBytesChanged();
    };
    mHex->ShowMessage = [this](const QString& message) { ShowMessage(message); };
    mHex->LoadData(QByteArray());
    // Read after LoadData, so that whatever revision the empty load leaves counts as the saved
    // state and a new window starts without changes.
    mSavedHexRevision = mHex->DataRevision();
    BuildHexMenu();
  }
  // The outer widget takes no focus itself; BuildToolbar later gathers the controls inside it that
  // accept Tab.
  mEditor->setFocusPolicy(Qt::NoFocus);
  LayOutEditor();
  SetTitle(mPropertyListMode ? QStringLiteral("Untitled.plist") : QStringLiteral("Untitled.bin"));

  tmrToolbarAction.setSingleShot(true);
  tmrToolbarAction.setInterval(1);
  connect(&tmrToolbarAction, &QTimer::timeout, this, [this] { tmrToolbarAction_Action(); });
}

// Closing unregisters as well; doing it here covers a window destroyed without passing through
// Closing.
wndDataEditor::~wndDataEditor() { DocumentRegistry::Unregister(this); }

// A job is either an open or a save, so this is false when idle and also false while a file is
// being opened.
bool wndDataEditor::IsSaving() { return mDataIO && !mDataIO->Opening; }

// Qt shows its modified mark where the [*] stands, and setWindowModified needs that placeholder in
// the title. mTitle keeps the plain name for the save dialog and the question asked on closing.
void wndDataEditor::SetTitle(const QString& title) {
  mTitle = title;
  setWindowTitle(title + QStringLiteral("[*]"));
}

void wndDataEditor::LayOutEditor() {
  if (!mEditor || !centralWidget()) return;
  const QSize area = centralWidget()->size();
  // Leaves a margin of 20 on each side: a content area of 800 by 400 gives an editor of 760 by
  // 360. The lower bound matters for tiny areas, where a width of 30 would otherwise come out as
  // -10.
  mEditor->setGeometry(20, 20, std::max(0, area.width() - 40), std::max(0, area.height() - 40));
}

// Also raised when the toolbar or the menu bar takes room from the content area.
void wndDataEditor::Resized() { LayOutEditor(); }

void wndDataEditor::showEvent(QShowEvent* event) {
  WindowBRV::showEvent(event);
  WindowKeyboard::PlaceOwnMenu(this, OwnMenu());
  // Runs on every show, so a window that is already closed for good must be kept from re-entering
  // the registry that Closing took it out of.
  if (!ClosedForSureBRV) DocumentRegistry::Register(this);
  LayOutEditor();
}

void wndDataEditor::Activated() { DocumentRegistry::BringToFront(this); }

void wndDataEditor::Opening() { BuildToolbar(); }

void wndDataEditor::BuildToolbar() {
  // Builds at most once, and not before a native window exists.
  if (mToolbar || !HasNativeWindowBRV()) return;
  // Static, so all windows of this class share it, and the lambda below can use it without
  // capturing it.
  static AppToolbar fallback;
  auto command = [](const char* identifier, const char* caption, const char* symbol) {
    const QString id = QLatin1String(identifier);
    return fallback.ToolbarCommand(id, QLatin1String(caption), QLatin1String(symbol), ToolbarButtonStyles::PushButton,
                                   true);
  };
  // The order here is the order of the buttons. The flexible space comes last of the common items,
  // so Add Byte, added after it for the hex grid, sits at the far end.
  std::vector<CrossToolbarItemPtr> items{
      command("open", "Open", "folder"), command("save", "Save", "square.and.arrow.down"),
      command("save-as", "Save As", "square.and.arrow.down.on.square"),
      std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr, ToolbarButtonStyles::FlexibleSpace,
                                            true, false)};
  if (!mPropertyListMode) items.push_back(command("add", "Add Byte", "plus"));
  const WindowPrefs prefs =
      CoreBasicUI::GetPrefsWindowValue(mPropertyListMode ? QStringLiteral("PropertyListEditor") : QStringLiteral("HexEditor"));
  mToolbar = new CrossToolbarBRV(this);
  connect(mToolbar, &CrossToolbarBRV::Action, this, [this](CrossToolbarItemPtr item) {
    if (item) xToolbar_Action(item->Identifier);
  });
  // A failure here is logged and the window goes on without a finished toolbar; its commands can
  // still be reached from the menus. mToolbar is already set, so a later call does not try again.
  try {
    mToolbar->CreateToolbar(nullptr, mPropertyListMode ? QStringLiteral("Norvalk:PropertyList") : QStringLiteral("Norvalk:Hex"),
                            false, false, static_cast<int>(prefs.ToolbarViewMode), static_cast<int>(prefs.ToolbarViewSize),
                            true, items);
    fallback.ConfigureToolbarAppearance(mToolbar);
    // Tab goes round in reading order: the toolbar, then the grid or tree with its buttons.
    QList<QWidget*> controls;
    // The focus chain is a ring, so the walk ends either on coming back to mEditor or on the first
    // widget outside it.
    for (QWidget* w = mEditor->nextInFocusChain(); w && w != mEditor && mEditor->isAncestorOf(w); w = w->nextInFocusChain())
      if (w->focusPolicy() & Qt::TabFocus) controls << w;
    WindowKeyboard::ChainTabOrder(this, controls);
  } catch (const RuntimeException& error) {
    CoreBasicUI::DebugLogBRV(QStringLiteral("The toolbar could not be built: ") + error.Message());
  }
  // The toolbar may be built while a file is still loading into a window that has just been shown;
  // this gives the new buttons the state that fits.
  SetDataBusy(IsBusy());
}

bool wndDataEditor::ToolbarItemEnabled(const QString& identifier) const {
  if (!mToolbar) return false;
  NSToolbarItemBRV* item = mToolbar->GetToolbarItemMac(identifier);
  return item && item->isEnabled();
}

// ---- Toolbar commands ------------------------------------------------------------------------

void wndDataEditor::xToolbar_Action(const QString& identifier) {
  // Run later from the timer, one command at a time, never inside the toolbar's own handling.
  if (IsBusy() || !mToolbarLatch.Hold(identifier, mFile, mDataGeneration)) return;
  // The latch has kept the identifier with the file and generation of this moment, and the timer's
  // handler compares them with the values it finds then.
  tmrToolbarAction.start();
}

void wndDataEditor::tmrToolbarAction_Action() {
  const ToolbarActionLatch::Press press = mToolbarLatch.Take();
  // The conditions are tested again because the window may have closed or become busy between the
  // press and the timer.
  if (press.Identifier.isEmpty() || ClosedForSureBRV || IsBusy()) return;
  // Drops a press meant for an earlier state of the document. StartDataWork raises the generation,
  // so a press held at 4 meets 5 if a job has started since.
  if (!ToolbarActionLatch::StillCurrent(press, mFile, mDataGeneration)) return;
  const QString& identifier = press.Identifier;
  mToolbarLatch.Dispatch(
      [&] {
        if (Is(identifier, "open")) {
          if (AppShell* shell = AppShell::Current()) shell->ChooseDataFile(mPropertyListMode);
        } else if (Is(identifier, "save")) {
          SaveDocument(false, false, false);
        } else if (Is(identifier, "save-as")) {
          SaveDocument(true, false, false);
        } else if (Is(identifier, "add")) {
          if (mHex) mHex->AppendByte();
        }
      },
      [] {});
}

// ---- Menus -----------------------------------------------------------------------------------

bool wndDataEditor::HandleMenuCommand(const QString& itemName) {
  if (Is(itemName, "EditUndo") || Is(itemName, "EditRedo")) {
    // Only the hex grid answers undo and redo here. Returning false tells the caller that the
    // command was not handled.
    if (!mHex || IsBusy()) return false;
    if (Is(itemName, "EditUndo")) mHex->UndoEdit();
    else mHex->RedoEdit();
    return true;
  }
  // Returns true even when SaveDocument declines, for instance because the window is busy: the
  // command was still this window's to handle.
  if (Is(itemName, "FileSave")) {
    SaveDocument(false, false, false);
    return true;
  }
  if (Is(itemName, "FileSaveAs")) {
    SaveDocument(true, false, false);
    return true;
  }
  return WindowBRV::HandleMenuCommand(itemName);
}

void wndDataEditor::MenuBarSelected() {
  if (IsBusy() || !mEditor) return;
  // An untitled window offers Save even without changes, since its Save asks for a destination and
  // so can write the empty document.
  if (mFile.isEmpty() || HasChanges()) EnableItem("FileSave");
  EnableItem("FileSaveAs");
  if (mHex) {
    if (mHex->CanUndo()) EnableItem("EditUndo");
    if (mHex->CanRedo()) EnableItem("EditRedo");
  }
}

// The window's own menu: the hex grid's toolbar and page commands with their keys, or the
// property-list pane's node commands.
QMenu* wndDataEditor::OwnMenu() const {
  if (mHexMenu) return mHexMenu;
  return mPlist ? mPlist->CommandMenu() : nullptr;
}

// The order of the entries is fixed: the connections below and UpdateHexMenu address the actions
// by index, 0 for Add Byte, 1 and 2 for the pages. A new entry placed before them would shift
// both.
void wndDataEditor::BuildHexMenu() {
  mHexMenu = new QMenu(QStringLiteral("&Bytes"), this);
  mHexMenu->setObjectName(QStringLiteral("BytesMenu"));
  const struct {
    const char* name;
    const char* caption;
    QKeySequence key;
  } items[] = {{"add", "Add Byte", QKeySequence(Qt::Key_Insert)},
               {"previous-page", "Previous Page", QKeySequence(Qt::ALT | Qt::Key_Left)},
               {"next-page", "Next Page", QKeySequence(Qt::ALT | Qt::Key_Right)}};
  for (const auto& item : items) {
    QAction* action = mHexMenu->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QLatin1String(item.name));
    action->setShortcut(item.key);
    action->setShortcutContext(Qt::WindowShortcut);
    // The action belongs to the window as well as the menu, so its shortcut works wherever the
    // focus is in the window, without depending on where the menu is placed.
    addAction(action);
  }
  const QList<QAction*> actions = mHexMenu->actions();
  // Add Byte goes the toolbar's way, one command at a time; the pages as their buttons do.
  connect(actions.at(0), &QAction::triggered, this, [this] { xToolbar_Action(QStringLiteral("add")); });
  connect(actions.at(1), &QAction::triggered, this, [this] { mHex->btnPrev_Pressed(); });
  connect(actions.at(2), &QAction::triggered, this, [this] { mHex->btnNext_Pressed(); });
  // The page buttons show and switch as the grid pages; their items follow them.
  for (QPushButton* button : {mHex->btnPrev(), mHex->btnNext()}) button->installEventFilter(this);
  // The filter reports later changes of the buttons only, so their present state is read once
  // here.
  UpdateHexMenu();
}

void wndDataEditor::UpdateHexMenu() {
  if (!mHexMenu || !mHex) return;
  const bool idle = !IsBusy();
  const QList<QAction*> actions = mHexMenu->actions();
  actions.at(0)->setEnabled(idle);
  const QPushButton* buttons[] = {mHex->btnPrev(), mHex->btnNext()};
  // Button i belongs to action i + 1. isHidden tells whether the button itself was hidden;
  // isVisible would also be false for every button while the whole window is not shown yet.
  for (int i = 0; i < 2; ++i) actions.at(i + 1)->setEnabled(idle && !buttons[i]->isHidden() && buttons[i]->isEnabled());
}

bool wndDataEditor::eventFilter(QObject* watched, QEvent* event) {
  if (mHex && (watched == mHex->btnPrev() || watched == mHex->btnNext())) {
    const QEvent::Type type = event->type();
    // The ToParent events come when a button is shown or hidden explicitly, even inside a hidden
    // window, which matches the isHidden test in UpdateHexMenu. The event is only watched and goes
    // on to the base class.
    if (type == QEvent::EnabledChange || type == QEvent::ShowToParent || type == QEvent::HideToParent) UpdateHexMenu();
  }
  return WindowBRV::eventFilter(watched, event);
}

// ---- Edited and busy state ---------------------------------------------------------------------

bool wndDataEditor::HasChanges() const {
  if (mPlist) return mPlist->Edited();
  // A byte still pending in the grid has not moved the revision yet, so it is asked for
  // separately; without that, closing could lose it without a question.
  if (mHex) return mHex->DataRevision() != mSavedHexRevision || mHex->HasPendingByte();
  return false;
}

void wndDataEditor::HexBytesChanged() { setWindowModified(HasChanges()); }

void wndDataEditor::PlistEditedStateChanged() {
  if (mPlist) setWindowModified(mPlist->Edited());
}

void wndDataEditor::SetDataBusy(bool busy) {
  // Keys typed after a save or an open go to the grid or tree again.
  mBusyFocus.SetEnabled(mEditor, !busy);
  // Comes before the toolbar test because the menu exists from construction, while the toolbar may
  // not be there yet.
  UpdateHexMenu();
  if (!mToolbar) return;
  if (mHex) mToolbar->SetButtonEnabled(QStringLiteral("add"), !busy);
  for (const char* id : {"open", "save", "save-as"}) mToolbar->SetButtonEnabled(QLatin1String(id), !busy);
}

// During an open this is the file being read, although mFile changes only once the load succeeds.
// During a Save As it is still the old file.
QString wndDataEditor::SourcePath() const {
  if (mDataIO && mDataIO->Opening) return mDataIO->File;
  return mFile;
}

// Only marks the token. The window stays busy until the job reports back and DataWorkFinished
// clears mDataIO.
void wndDataEditor::RequestStop() {
  if (mDataIO) CancelToken::Cancel(mDataIO->Token);
}

void wndDataEditor::ShowMessage(const QString& text) {
  if (MessageShower) {
    MessageShower(text);
    return;
  }
  CoreBasicUI::MsgBoxBRV(text, false, true, false, nullptr);
}

// ---- Closing ----------------------------------------------------------------------------------

// The window as the one closing flow sees it.
class wndDataEditor::ClosingView : public ClosingState {
 public:
  // Holds nothing but the reference, so each closing call can make a fresh view on the stack and
  // still read the window's current state.
  explicit ClosingView(wndDataEditor& window) : w(window) {}
  bool IsBusy() const override { return w.mDataIO != nullptr; }
  bool IsSaving() const override { return w.IsSaving(); }
  bool InDialog() const override { return false; }
  // A stopped job leaves the window open: closing again goes through the steps anew.
  bool CloseWhenStopped() const override { return false; }
  void SetCloseWhenStopped(bool) override {}
  void RequestStop() override { w.RequestStop(); }
  bool IsChanged() const override { return w.HasChanges(); }
  QString DocumentTitle() const override { return w.mTitle; }
  void SetAfterSave(bool close, bool quit) override {
    // While a save runs a later close or quit only adds to what follows it.
    if (w.IsSaving()) w.mAfterSave.Add(close, quit);
    else w.mAfterSave.Set(close, quit);
  }
  // The flags that SetAfterSave stored go into the request too. DataWorkFinished joins both, so a
  // close or quit added while the save runs also counts.
  bool BeginSave() override { return w.SaveDocument(false, w.mAfterSave.close, w.mAfterSave.quit); }
  int AskStopAndClose() override { return 0; }
  int AskSaveChanges(const QString& title) override {
    // CloseSaveQuestion, when set, answers in place of the dialog and must return the same codes
    // as MsgDialogBRV.
    if (w.CloseSaveQuestion) return w.CloseSaveQuestion(title);
    return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Save changes to ") + title + QStringLiteral("?"), QString(), true,
                                     QStringLiteral("Save"), true, QStringLiteral("Cancel"), true,
                                     QStringLiteral("Don\u2019t Save"));
  }

 private:
  wndDataEditor& w;
};

bool wndDataEditor::RequestClose() {
  ClosingView state(*this);
  return DocumentClosing::RequestClose(state, ClosingRulesOf::kDataEditorWindow, ClosedForSureBRV,
                                       [this] { return CloseBRV(true); });
}

bool wndDataEditor::CancelClosing(bool appQuitting) {
  ClosingView state(*this);
  return DocumentClosing::CancelClosing(state, ClosingRulesOf::kDataEditorWindow, appQuitting, AppShell::QuitWithoutSaving());
}

void wndDataEditor::Closing() {
  DocumentRegistry::Unregister(this);
  // Stopping the timer and clearing the latch together make sure that no held press runs on a
  // closing window.
  tmrToolbarAction.stop();
  mToolbarLatch.Clear();
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  // These callbacks capture this window, so they are cut before the editor can raise them during
  // teardown.
  if (mHex) mHex->BytesChanged = nullptr;
  if (mPlist) {
    mPlist->EditedStateChanged = nullptr;
    mPlist->DocumentFolder = nullptr;
  }
}

// ---- Load and save ------------------------------------------------------------------------------

bool wndDataEditor::LoadFile(const QString& file, FileReference grant) {
  if (file.isEmpty() || IsBusy()) return false;
  auto request = std::make_shared<DataEditorRequest>();
  request->Opening = true;
  request->File = QFileInfo(file).absoluteFilePath();
  // The grant travels with the request and becomes the window's own only after a successful load,
  // so a refused file leaves mGrant as it was.
  request->Grant = std::move(grant);
  request->Plist = mPropertyListMode;
  if (mPropertyListMode) request->Codec = DataEditorPropertyList::Codec();
  if (!StartDataWork(std::move(request))) return false;
  // A new window stays hidden while its file loads, so a refused file shows only its message;
  // a load that takes a while shows the window, and its progress, after a moment.
  if (!isVisible()) {
    QTimer::singleShot(kHiddenOpenMilliseconds, this, [this] {
      // Everything is checked again when the timer fires, because by then the load may have ended,
      // shown the window or closed it.
      if (mDataIO && mDataIO->Opening && !isVisible() && !ClosedForSureBRV) Show(QString(), false);
    });
  }
  return true;
}

// True means that a save has started. False covers a busy window, a cancelled dialog, a property
// list without a value and a pending byte that could not be committed; in these cases no file is
// written.
bool wndDataEditor::SaveDocument(bool saveAs, bool closeAfter, bool quitAfter) {
  if (IsBusy()) return false;
  QString destination = mFile;
  // A window without a file asks for a destination on a plain Save too.
  const bool chosen = saveAs || mFile.isEmpty();
  if (chosen) {
    if (SaveDestinationChooser) {
      destination = SaveDestinationChooser(mTitle);
    } else {
      const FileType* type = mPropertyListMode ? CoreFileTypes::PlistFile() : CoreFileTypes::HexData();
      const QList<DialogFileType> types{DialogFileType{type->Name, type->Extensions}};
      destination = FolderItemExtension::GetSaveFileBRV(QStringLiteral("Save File"), QString(), mTitle,
                                                         FolderItemExtension::Parent(mFile), &types);
    }
    // The dialog runs its own event loop: a job may have started meanwhile.
    if (destination.isEmpty() || IsBusy()) return false;
    destination = QFileInfo(destination).absoluteFilePath();
  }
  auto request = std::make_shared<DataEditorRequest>();
  request->Opening = false;
  request->File = destination;
  request->Plist = mPropertyListMode;
  request->CloseAfter = closeAfter;
  request->QuitAfter = quitAfter;
  // Save tests its own file against the baseline of the last open or save. A path picked in
  // the dialog carries no baseline: the dialog's replace question, or the file's absence, is the
  // consent, so a file deleted or changed outside can still be saved over by Save As.
  if (!chosen && !mFile.isEmpty()) {
    request->ExpectedStamp = mFileStamp ? std::optional<Files::FileSnapshot>(*mFileStamp) : std::nullopt;
  }
  if (mPlist) {
    PropertyListRoot root = mPlist->Value();
    if (!root) return false;
    request->Root = std::move(root);
    // Writes the list in the form it was read in, as noted by the last open.
    request->Binary = mBinaryPlist;
    request->Codec = DataEditorPropertyList::Codec();
  } else {
    // Must come before Data is read, or the byte still being typed would be missing from the file.
    if (!mHex->CommitPendingByte()) return false;
    request->Data = mHex->Data();
  }
  return StartDataWork(std::move(request));
}

bool wndDataEditor::StartDataWork(std::shared_ptr<DataEditorRequest> request) {
  const qint64 generation = ++mDataGeneration;
  request->Token = CancelToken::New();
  // Set before SetDataBusy, since the state of the commands depends on whether a job is running;
  // RequestStop and the closing view find the job here as well.
  mDataIO = request;
  SetDataBusy(true);
  const QString caption = (request->Opening ? QStringLiteral("Opening ") : QStringLiteral("Saving ")) +
                          (mPropertyListMode ? QStringLiteral("property list") : QStringLiteral("binary file")) +
                          QStringLiteral("\u2026");
  try {
    DataEditorWork::Start(request, this, [this, generation](DataEditorResult result) {
      // A result of a job the window no longer waits for changes nothing.
      if (generation == mDataGeneration) DataWorkFinished(std::move(result));
    });
  } catch (const std::exception& error) {
    // Takes back the busy state so the window can be used again. The generation stays raised,
    // which does no harm because it is compared only for equality.
    mDataIO.reset();
    SetDataBusy(false);
    ShowMessage(QStringLiteral("The file operation could not start.\n\n") + QString::fromUtf8(error.what()));
    return false;
  }
  wndPrompt::TrackWork(this, true, caption, [this] { RequestStop(); });
  return true;
}

void wndDataEditor::DataWorkFinished(DataEditorResult result) {
  if (!mDataIO) return;
  // The request goes first: it shares the grid's bytes, and the grid must own them alone
  // before it can be edited again.
  const std::shared_ptr<DataEditorRequest> request = std::move(mDataIO);
  mDataIO.reset();
  const bool opening = request->Opening;
  // A quit that came while the save ran resumes after it as well.
  const AfterSave afterSave = opening ? AfterSave{} : mAfterSave.Take();
  // Either source is enough: the flag given when the save began, or one added while it ran.
  const bool closeAfter = request->CloseAfter || afterSave.close;
  const bool quitAfter = request->QuitAfter || afterSave.quit;
  const bool cancelled = CancelToken::Cancelled(request->Token);
  const QString file = request->File;
  FileReference grant = request->Grant;
  // Emptied explicitly, because the request is shared and another holder could otherwise keep the
  // bytes or the tree alive after this pointer goes.
  request->Data = QByteArray();
  request->Root.reset();
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  SetDataBusy(false);
  const QString error = result.Error.value_or(QString());

  if (opening) {
    // A cancelled open is refused even if the data arrived in full, whereas a save further down is
    // judged by whether the file was written.
    const bool failed = cancelled || !error.isEmpty() || (!result.Root && !result.Data);
    if (failed) {
      if (!cancelled) ShowMessage(QStringLiteral("Could not open ") + NameOf(file) + QStringLiteral(".\n\n") + error);
      if (WorkFinished) WorkFinished();
      // A failed open closes the window, and a cancelled one does so without a message.
      // WorkFinished is raised first.
      close();
      return;
    }
    if (mPlist) {
      mPlist->LoadValue(result.Root);
      mBinaryPlist = result.Binary.value_or(false);
    } else {
      mHex->LoadData(*result.Data);
    }
    // Drops the result's share of the data, leaving it to the editor that has just loaded it.
    result.Data.reset();
    result.Root.reset();
    mGrant = std::move(grant);
    if (!isVisible()) Show(QString(), false);
  } else {
    // A stop that came too late to prevent the write still counts as a save. After a failure the
    // file, baseline and edited state stay as they were, and no close or quit follows.
    if (!result.Saved.value_or(false)) {
      if (!cancelled) ShowMessage(QStringLiteral("Could not save ") + NameOf(file) + QStringLiteral(".\n\n") + error);
      if (WorkFinished) WorkFinished();
      return;
    }
    // The old grant belongs to the old path. Saving a.bin as b.bin drops it so that a new one is
    // made below; saving a.bin again keeps it.
    if (mFile.isEmpty() || mFile != file) mGrant.reset();
  }

  // Open and save meet here. The editor was disabled during the job, so the present revision is
  // the one that was loaded or written.
  if (mHex) mSavedHexRevision = mHex->DataRevision();
  if (mPlist) mPlist->MarkSaved();
  setWindowModified(false);
  mFile = file;
  // This is the baseline for the next plain Save. Without a stamp that save passes no expectation.
  mFileStamp = result.Stamp ? std::make_unique<const Files::FileSnapshot>(*result.Stamp) : nullptr;
  // Failing to make a grant is logged but does not undo the load or save, which has already
  // succeeded.
  if (!mGrant) {
    try {
      mGrant = SmartFolderItemBRV::CreateFromFile(mFile);
    } catch (const RuntimeException& e) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Could not store the document bookmark. ") + e.Message());
      mGrant.reset();
    }
  }
  SetWindowFileBRV(mFile);
  SetTitle(NameOf(mFile));
  AppShell::Remember(mFile, mGrant, mPropertyListMode ? QStringLiteral("plist") : QStringLiteral("hex"));
  if (WorkFinished) WorkFinished();
  if (opening) return;
  // With both flags set only the quit is requested here.
  if (quitAfter) {
    if (QuitRequester) QuitRequester();
    else AppShell::RequestQuitSoon();
  } else if (closeAfter) {
    close();
  }
}
