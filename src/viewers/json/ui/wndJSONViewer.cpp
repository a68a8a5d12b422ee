/*
 * Builds the JSON window and joins its controls to mWork, which does the reading, searching,
 * editing and saving. User input goes from the controls to mWork, and mWork calls back through the
 * window for texts, messages, dialogs and control states. Questions asked while a document is open
 * mark mContentDialogOpen, and the closing code refuses to close the window while that mark is
 * set. Most questions go first to a replaceable function and show the real dialog when none is
 * set. The functions at the end find or create the window for a file, and hold back while the
 * application is quitting.
 */
#include "viewers/json/ui/wndJSONViewer.h"

#include "controls/PopupMenuBRV.h"
#include "controls/SegmentedButtonBRV.h"
#include "controls/toolbar/NativeSearchFieldBRV.h"
#include "controls/toolbar/AppToolbar.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "prefs/ApplicationIdentity.h"
#include "controls/table/DesktopTableBRV.h"
#include "docengine/StructuredSourceTask.h"
#include "files/SmartFolderItemBRV.h"
#include "prefs/CoreBasicUI.h"
#include "viewers/json/ui/JSONClipboardCount.h"
#include "windows/MessageBoxes.h"
#include "windows/wndPrompt.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QDir>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Shared by all JSON windows and empty until the setters near the end of the file fill them, so
// each use tests them first.
std::function<bool()> gQuitPending;
std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> gRemember;

// The parent may be null: the constructor needs the table for mRows before the splitter exists,
// and moves it into the splitter afterwards.
DesktopTableBRV* MakeTree(QWidget* parent) {
  auto* table = new DesktopTableBRV(parent);
  table->setObjectName(QStringLiteral("lstJSON"));
  table->SetColumnCount(4);
  const QStringList headers{QStringLiteral("Node"), QStringLiteral("Type "), QStringLiteral("Size"), QStringLiteral("Value")};
  for (int c = 0; c < headers.size(); ++c) table->SetColumnHeaderAt(c, headers.at(c));
  table->SetHasColumnHeader(true);
  table->SetAllowColumnReordering(false);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->SetDefaultRowHeight(22);
  table->DefaultFirstColumnMinimumWidthBRV = 100;
  table->QuickLookOnSpace = false;
  table->SetHasBorder(false);
  table->setFrameShape(QFrame::NoFrame);
  // Makes the table emit customContextMenuRequested, which the constructor answers with the copy
  // menu.
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  return table;
}

}  // namespace

wndJSONViewer::wndJSONViewer(QWidget* parent)
    : WindowBRV(parent), mTree(MakeTree(nullptr)), mRows(mTree), mWork(mRows, *this) {
  // "[*]" is where the platform shows the changed mark.
  setWindowTitle(QStringLiteral("Untitled.json[*]"));
  resize(800, 540);
  setMinimumSize(612, 340);
  setMaximumSize(32000, 32000);

  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  splitLeft = new QSplitter(Qt::Horizontal, central);
  splitLeft->setObjectName(QStringLiteral("splitLeft"));
  splitLeft->setChildrenCollapsible(false);
  mTree->setParent(splitLeft);
  mTree->setMinimumWidth(250);
  splitLeft->addWidget(mTree);

  auto* right = new QWidget(splitLeft);
  right->setMinimumWidth(280);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(12, 8, 0, 0);
  mContentMode = new PopupMenuBRV(right);
  mContentMode->setObjectName(QStringLiteral("popContentMode"));
  mContentMode->setToolTip(QStringLiteral("Choose what to preview."));
  rightLayout->addWidget(mContentMode);
  mContent = new QPlainTextEdit(right);
  mContent->setObjectName(QStringLiteral("txtContent"));
  mContent->setReadOnly(true);
  mContent->setFrameShape(QFrame::NoFrame);
  mContent->setTabChangesFocus(true);
  mContent->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  rightLayout->addWidget(mContent, 1);
  splitLeft->addWidget(right);
  // The two widths add up to the 800 of the initial window size.
  splitLeft->setSizes({406, 394});
  outer->addWidget(splitLeft, 1);

  auto* bottom = new QHBoxLayout();
  bottom->setContentsMargins(12, 4, 12, 4);
  segTreeActions = new SegmentedButtonBRV(central);
  segTreeActions->setObjectName(QStringLiteral("segTreeActions"));
  segTreeActions->AddButton(QStringLiteral("+"), false, 32, nullptr, QStringLiteral("Add node"), SegmentedButtonBRV::kAddTag);
  segTreeActions->AddButton(QStringLiteral("Edit"), false, 32, nullptr, QStringLiteral("Edit node"), SegmentedButtonBRV::kEditTag);
  segTreeActions->AddButton(QString(QChar(0x2212)), false, 32, nullptr, QStringLiteral("Remove node"),
                            SegmentedButtonBRV::kRemoveTag);
  segTreeActions->setFixedHeight(24);
  bottom->addWidget(segTreeActions);
  connect(segTreeActions, &SegmentedButtonBRV::AddPressed, this, [this] { BeginTreeEdit(QStringLiteral("add")); });
  connect(segTreeActions, &SegmentedButtonBRV::EditPressed, this, [this] { BeginTreeEdit(QStringLiteral("edit")); });
  connect(segTreeActions, &SegmentedButtonBRV::RemovePressed, this, [this] { BeginTreeEdit(QStringLiteral("remove")); });
  mSearch = new NativeSearchFieldBRV(central);
  mSearch->setObjectName(QStringLiteral("txtSearch"));
  mSearch->setPlaceholderText(QStringLiteral("Search JSON"));
  mSearch->setToolTip(QStringLiteral("Search names, paths, and values"));
  mSearch->setClearButtonEnabled(true);
  mSearch->setFixedWidth(210);
  bottom->addWidget(mSearch);
  mSearchResults = new QLabel(central);
  mSearchResults->setObjectName(QStringLiteral("lblSearchResults"));
  mSearchResults->setTextFormat(Qt::PlainText);
  bottom->addWidget(mSearchResults, 1);
  outer->addLayout(bottom);
  setCentralWidget(central);

  tmrSearch.setSingleShot(true);
  tmrSearch.setInterval(250);
  // Each change of the text restarts the 250 ms wait, so quick typing leads to one search after
  // the last key. Five letters typed 100 ms apart start a single search, 250 ms after the fifth.
  // Return, connected below, does not wait.
  connect(&tmrSearch, &QTimer::timeout, this, [this] { mWork.BeginSearch(QString()); });
  connect(mSearch, &QLineEdit::textChanged, this, [this] {
    tmrSearch.stop();
    tmrSearch.setInterval(250);
    tmrSearch.start();
  });
  connect(mSearch, &QLineEdit::returnPressed, this, [this] { mWork.BeginSearch(QString()); });
  connect(mContentMode, &QComboBox::currentIndexChanged, this, [this] {
    // Filling the popup changes its index too. The flag keeps SetupContentModes from setting off a
    // refresh for each of its own steps.
    if (!mWork.mSettingContentMode) mWork.RefreshContentMode();
  });
  connect(mTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
    // rowAt gives -1 below the last row, and the menu then works on the selected row. With no
    // selection either there is no tag, and no menu appears.
    int row = mTree->rowAt(point.y());
    if (row < 0) row = mRows.SelectedRow();
    const JSONNodeTag tag = mWork.RowTag(row);
    if (!tag) return;
    // The row under the pointer is selected first, so the menu acts on the row the user sees
    // marked.
    mRows.SelectRow(row);
    QMenu menu(this);
    QAction* name = menu.addAction(QStringLiteral("Copy Name"));
    QAction* path = menu.addAction(QStringLiteral("Copy Path"));
    QAction* value = menu.addAction(QStringLiteral("Copy Value"));
    QAction* json = menu.addAction(QStringLiteral("Copy JSON"));
    QAction* chosen = menu.exec(mTree->viewport()->mapToGlobal(point));
    // A dismissed menu returns null, which matches none of the four actions. Name and path are
    // copied straight from the tag, while value and JSON are queued with mWork for the row.
    if (chosen == name) CopyToClipboard(tag->Label);
    if (chosen == path) CopyToClipboard(tag->Path);
    if (chosen == value) mWork.QueueViewerDetails(row, QStringLiteral("COPY_VALUE"));
    if (chosen == json) mWork.QueueViewerDetails(row, QStringLiteral("COPY_JSON"));
  });
  mTree->Events.ColumnHeaderPressed = [this](int) { return mWork.ListingRows(); };
  mWork.TreeActionsChanged = [this] { UpdateTreeActions(); };
  mWork.GrantDropped = [this] { DocumentGrant.reset(); };
  // Both filters lead to eventFilter, which sees the keys before the table or the search field
  // handles them.
  mTree->installEventFilter(this);
  mSearch->installEventFilter(this);
  Opening();
}

wndJSONViewer::~wndJSONViewer() = default;

void wndJSONViewer::Opening() {
  SetupViewerToolbar();  // needs the platform window, which showing brings
  // The number of popup rows serves as the mark that setup is done: SetupContentModes leaves
  // three. The toolbar call stands above this test so that a later call, made once the native
  // window exists, can still build the toolbar.
  if (mContentMode->count() > 0) return;  // set up once, whether the constructor or showing came first
  mWork.OpenWindowActions();
  mRows.AdjustColumnWidths(true, false);
  mContent->clear();
  SetupContentModes();
  // Called directly because SetupContentModes mutes the index signal that would otherwise bring
  // the refresh.
  mWork.RefreshContentMode();
}

void wndJSONViewer::SetupViewerToolbar() {
  // May be called any number of times. Without a native window it leaves mToolbarReady false, so
  // that the next call tries again; once built, the toolbar is not built twice.
  if (mWork.mToolbarReady || !HasNativeWindowBRV()) return;
  static AppToolbar toolbarServices;
  std::vector<CrossToolbarItemPtr> items{
      toolbarServices.ToolbarCommand(QStringLiteral("save-document"), QStringLiteral("Save"),
                                     QStringLiteral("square.and.arrow.down"), ToolbarButtonStyles::PushButton, false),
      toolbarServices.ToolbarCommand(QStringLiteral("export-source"), QStringLiteral("Export"),
                                     QStringLiteral("square.and.arrow.up"), ToolbarButtonStyles::PushButton, false),
      std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr, ToolbarButtonStyles::FlexibleSpace,
                                            true, false),
      std::make_shared<CrossToolbarItemBRV>(QStringLiteral("search-document"), QStringLiteral("Search"), QVariant(), nullptr,
                                            ToolbarButtonStyles::PushButton, true, false)};
  xViewerToolbar = new CrossToolbarBRV(this);
  // Toolbar presses reach mWork by identifier. The strings given to the items above and those used
  // in ApplyControlState must therefore stay the same.
  connect(xViewerToolbar, &CrossToolbarBRV::Action, this, [this](CrossToolbarItemPtr item) {
    if (item) mWork.QueueToolbarAction(item->Identifier);
  });
  xViewerToolbar->CreateToolbar(nullptr, ApplicationIdentity::BundleIdentifier() + QStringLiteral(".json.source.v1"), false,
                                false, 1, 1, true, items);
  mSearchInToolbar = toolbarServices.PlaceToolbarSearchField(xViewerToolbar, mSearch);
  toolbarServices.ConfigureToolbarAppearance(xViewerToolbar);
  mWork.mToolbarReady = true;
  // The buttons did not exist for earlier state updates, so the states are asked for again now.
  mWork.UpdateContentActions();
}

void wndJSONViewer::SetupContentModes() {
  // Raised while rows are removed, added and chosen, since each step can change the current index.
  // It must come down on every way out, also after an exception, or the popup's later changes
  // would be ignored.
  mWork.mSettingContentMode = true;
  try {
    auto* popup = static_cast<PopupMenuBRV*>(mContentMode);
    popup->RemoveAllRows();
    // The row order matters as well as the tags, because ContentMode reports the index: 0 for the
    // selected value, 1 for the formatted document, 2 for the source.
    popup->AddRowWithTagBRV(QStringLiteral("Selected value"), 0);
    popup->AddRowWithTagBRV(QStringLiteral("Formatted document"), 1);
    popup->AddRowWithTagBRV(QStringLiteral("Source"), 2);
    mContentMode->setCurrentIndex(0);
  } catch (...) {
    mWork.mSettingContentMode = false;
    throw;
  }
  mWork.mSettingContentMode = false;
  mWork.UpdateContentActions();
}

// A new document takes the same way as a file opened by OpenJSONFile, but brings its own text: an
// empty object and a line end.
void wndJSONViewer::ConfigureNewDocument() { mWork.BeginOpenSource(true, QByteArray("{}\n")); }

bool wndJSONViewer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (watched == mSearch && key->key() == Qt::Key_Escape) {
      // Clearing a filled field emits textChanged, so the search timer starts and the results
      // follow the empty text 250 ms later. The key stops here and does not reach the window.
      mSearch->clear();
      return true;
    }
    // Keys that TreeKey does not take go on to the table, so arrows and other keys keep their
    // usual work.
    if (watched == mTree && TreeKey(key->key(), key->modifiers(), key->text())) return true;
  }
  return WindowBRV::eventFilter(watched, event);
}

// Returns true when the key is used up. Delete, Backspace, Return and Enter count as used even if
// BeginTreeEdit finds nothing to do, so the table does not act on them as well.
bool wndJSONViewer::TreeKey(int key, Qt::KeyboardModifiers modifiers, const QString&) {
  if (!(modifiers & Qt::ControlModifier)) {
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
      BeginTreeEdit(QStringLiteral("remove"));
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      BeginTreeEdit(QStringLiteral("edit"));
      return true;
    }
    return false;
  }
  if (key == Qt::Key_F) {
    mSearch->setFocus();
    return true;
  }
  if (key == Qt::Key_C) {
    const int row = mRows.SelectedRow();
    const JSONNodeTag tag = mWork.RowTag(row);
    // Without a tagged row nothing is copied, and the key goes back to the table.
    if (!tag) return false;
    // With Shift the path is copied at once from the tag; without it the value is queued with
    // mWork.
    if (modifiers & Qt::ShiftModifier) {
      CopyToClipboard(tag->Path);
    } else {
      mWork.QueueViewerDetails(row, QStringLiteral("COPY_VALUE"));
    }
    return true;
  }
  return false;
}

// Save and Save As differ in the second argument alone. Names are matched without regard to case,
// and any other command goes to the base window.
bool wndJSONViewer::HandleMenuCommand(const QString& itemName) {
  if (itemName.compare(QLatin1String("EditFind"), Qt::CaseInsensitive) == 0) {
    mSearch->setFocus();
    return true;
  }
  if (itemName.compare(QLatin1String("FileSave"), Qt::CaseInsensitive) == 0) {
    mWork.BeginSourceOutput(true, false);
    return true;
  }
  if (itemName.compare(QLatin1String("FileSaveAs"), Qt::CaseInsensitive) == 0) {
    mWork.BeginSourceOutput(true, true);
    return true;
  }
  return WindowBRV::HandleMenuCommand(itemName);
}

// ---- Host ---------------------------------------------------------------------------------

QString wndJSONViewer::ContentText() const { return mContent->toPlainText(); }

void wndJSONViewer::SetContentText(const QString& text) { mContent->setPlainText(text); }

// Gives -1 while the popup has no rows, which is the case until SetupContentModes has run.
int wndJSONViewer::ContentMode() const { return mContentMode->currentIndex(); }

QString wndJSONViewer::SearchText() const { return mSearch->text(); }

void wndJSONViewer::SetSearchStatus(const QString& text) { mSearchResults->setText(text); }

// No value means that there is no clipboard to count, which is different from a count of zero.
std::optional<qint64> wndJSONViewer::PasteboardChangeCount() {
  if (!QGuiApplication::clipboard()) return std::nullopt;
  return JSONClipboardCount::ChangeCount();
}

void wndJSONViewer::CopyToClipboard(const QString& text) {
  JSONClipboardCount::ChangeCount();  // start counting before the first copy
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void wndJSONViewer::ShowMessage(const QString& text) {
  if (MessageShower) {
    MessageShower(text);
    return;
  }
  CoreBasicUI::MsgBoxBRV(text, false, true, false, nullptr);
}

// The close waits for the event loop, so the caller in mWork returns before the window starts to
// go. If the window is destroyed first, the timer call is dropped with it.
void wndJSONViewer::CloseWindow() {
  QTimer::singleShot(0, this, [this] { CloseBRV(); });
}

// The application is the context object here, not the window, so the quit still happens if this
// window is gone by then.
void wndJSONViewer::RequestQuit() {
  // The ordinary quit: every window is asked to close and may refuse.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

bool wndJSONViewer::IsQuitPending() const { return CommandOpenJSONFile::QuitPending(); }

// Sets the file, the title and the remembered entry together. For /a/b.json the title becomes
// b.json[*], and the grant held by the window goes along to RememberFile, which does nothing
// during a quit.
void wndJSONViewer::SourceOpened(const QString& file) {
  SetWindowFileBRV(file);
  setWindowTitle(QFileInfo(file).fileName() + QStringLiteral("[*]"));
  CommandOpenJSONFile::RememberFile(file, DocumentGrant);
}

void wndJSONViewer::ApplyControlState(const JSONViewerControlState& state) {
  // The stop function handed over here lets the progress display end the work through RequestStop.
  wndPrompt::TrackWork(this, state.TrackWork, state.WorkCaption, [this] { RequestStop(); });
  mTree->setEnabled(state.TreeEnabled);
  mSearch->setEnabled(state.SearchEnabled);
  mContentMode->setEnabled(state.ContentModeEnabled);
  // The toolbar is missing until a native window exists, so its part of the state is skipped until
  // then.
  if (state.UpdateToolbar && xViewerToolbar) {
    xViewerToolbar->SetButtonEnabled(QStringLiteral("save-document"), state.SaveEnabled);
    xViewerToolbar->SetButtonEnabled(QStringLiteral("export-source"), state.ExportEnabled);
  }
}

// ---- Closing ------------------------------------------------------------------------------

bool wndJSONViewer::CancelClosing(bool appQuitting) {
  // True keeps the window open. An open question, a running save and a stop already under way each
  // refuse without asking anything new. An idle window leaves the decision to
  // ConfirmDocumentClose, which asks about unsaved changes.
  if (mWork.mContentDialogOpen) return true;
  if (!mWork.IsBusy()) return ConfirmDocumentClose(appQuitting);
  if (mWork.mSavingDocument) return true;
  if (mWork.mCloseWhenContentStopped) {
    mWork.RequestStop();
    return true;
  }
  // Set before the question, because its event loop can deliver another close request, which the
  // first test above then refuses. The progress display is turned off for the same time.
  mWork.mContentDialogOpen = true;
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  int answer = 0;
  try {
    answer = StopQuestion ? StopQuestion()
                          : CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Stop this operation and close?"),
                                                      QStringLiteral("Unfinished work will be discarded."), true,
                                                      QStringLiteral("Stop and Close"), true,
                                                      QStringLiteral("Keep Working"), false, QString());
  } catch (...) {
    mWork.mContentDialogOpen = false;
    throw;
  }
  mWork.mContentDialogOpen = false;
  // The second test covers a close that was requested while the question was open: the work is
  // then stopped whatever the answer. The window still refuses to close now, and
  // mCloseWhenContentStopped records that it should close once the work has ended.
  if (answer == 1 || mWork.mCloseWhenContentStopped) {
    mWork.mCloseWhenContentStopped = true;
    mWork.RequestStop();
  }
  return true;
}

// Ends the window's activity: progress display, window actions and the three timers. After this no
// timer of the window starts a search or further work, and the flag tells work still ending that
// the window is closing.
void wndJSONViewer::Closing() {
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  mWork.CloseWindowActions();
  mWork.mCloseWhenContentStopped = true;
  tmrSearch.stop();
  mWork.tmrContent.stop();
  mWork.tmrViewerWork.stop();
}

// Returns true to keep the window open, like CancelClosing. An unchanged document closes without a
// question.
bool wndJSONViewer::ConfirmDocumentClose(bool quitting) {
  if (!mWork.IsChanged()) return false;
  const QString name = mWork.DocumentTitle();
  const int answer = InDialog([&] {
    if (CloseSaveQuestion) return CloseSaveQuestion(name);
    return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Save changes to \u201C") + name + QStringLiteral("\u201D?"), QString(),
                                     true, QStringLiteral("Save"), true, QStringLiteral("Cancel"), true,
                                     QStringLiteral("Don\u2019t Save"));
  });
  if (answer == 1) {
    // Both flags are set before the save starts, so they are in place however soon it ends. If it
    // cannot start they are taken back; otherwise a later ordinary save would close the window or
    // quit the application.
    mWork.mCloseAfterSave = true;
    mWork.mQuitAfterSave = quitting;
    if (!mWork.BeginSourceOutput(true, false)) {
      mWork.mCloseAfterSave = false;
      mWork.mQuitAfterSave = false;
    }
    return true;
  }
  // -1 is Don't Save and lets the window close. Any other answer left here, such as Cancel, keeps
  // it open.
  return answer != -1;
}

std::optional<QString> wndJSONViewer::AskSaveDestination(const QString& title, const QString& suggestedName) {
  if (SaveDestinationChooser) return SaveDestinationChooser(title, suggestedName);
  // The dialog starts in the folder of the source, so a document from /a/b.json is offered a place
  // in /a. A cancelled dialog gives no value, not an empty name.
  const QString folder = mWork.SourceFile.isEmpty() ? QString() : QFileInfo(mWork.SourceFile).absolutePath();
  // The window asks about replacing an existing file itself, after checking the destination.
  const QString chosen = QFileDialog::getSaveFileName(this, title, QDir(folder).filePath(suggestedName),
                                                      QStringLiteral("JSON File (*.json)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

// Only the answer 1, the Replace button, counts as consent; Cancel or a closed dialog keeps the
// existing file.
bool wndJSONViewer::AskReplace(const QString& fileName) {
  if (ReplaceQuestion) return ReplaceQuestion(fileName);
  return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Replace \u201C") + fileName + QStringLiteral("\u201D?"),
                                   QStringLiteral("The existing file will be replaced."), true, QStringLiteral("Replace"),
                                   true, QStringLiteral("Cancel"), false, QString()) == 1;
}

// ---- Tree edits ---------------------------------------------------------------------------

template <typename F>
auto wndJSONViewer::InDialog(F&& show) -> decltype(show()) {
  // Runs show with the dialog mark set and returns its answer. The mark is cleared after an
  // exception too, since a mark left behind would make CancelClosing refuse for good. Calls must
  // not be nested: the end of the inner one would clear the mark while the outer dialog is still
  // open. BeginTreeEdit therefore finishes its kind menu before it asks for fields.
  mWork.mContentDialogOpen = true;
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  try {
    auto answer = show();
    mWork.mContentDialogOpen = false;
    return answer;
  } catch (...) {
    mWork.mContentDialogOpen = false;
    throw;
  }
}

namespace {

// Tells object members from array items by the end of the path. $["a"] ends in a quote and bracket
// and is a member with a name; $["a"][2] ends in a digit and bracket and is not. The root $ has no
// name either.
bool PropertyRow(const JSONNodeTag& tag) {
  const QString& path = tag->Path;
  return path != QLatin1String("$") && path.size() >= 3 && path.endsWith(QLatin1String("\"]"));
}

// Gives the prompt label for a value that can be typed in, and an empty string for objects, arrays
// and null. BeginTreeEdit compares these texts to find the kind, so a change of wording here must
// be made there too.
QString ValueField(const JSONValue& value) {
  if (value.IsNull()) return QString();
  switch (value.Kind()) {
    case JSONTree::Kind::Object:
    case JSONTree::Kind::Array:
    case JSONTree::Kind::Null: return QString();
    case JSONTree::Kind::Boolean: return QStringLiteral("Boolean value (true or false)");
    case JSONTree::Kind::String: return QStringLiteral("String value");
    case JSONTree::Kind::Number: return QStringLiteral("Number");
  }
  return QString();
}

// IsNull is tested first because the tree pointer is followed right after it.
bool IsContainer(const JSONValue& value) { return !value.IsNull() && value.tree->IsContainer(value.index); }

}  // namespace

// Callers pass an empty label for a field that does not apply, such as the name of an array item.
// No value in the result means that the user cancelled, and the edit is dropped.
std::optional<PromptFields> wndJSONViewer::AskTreeFields(const QString& title, const QString& nameLabel,
                                                         const QString& nameValue, const QString& valueLabel,
                                                         const QString& value, const QString& okCaption,
                                                         const QString& kind) {
  return InDialog([&] {
    if (FieldsPrompt) return FieldsPrompt(title, nameLabel, nameValue, valueLabel, value, okCaption, kind);
    return wndPrompt::AskFields(this, title, nameLabel, nameValue, valueLabel, value, okCaption, kind);
  });
}

void wndJSONViewer::UpdateTreeActions() {
  if (!segTreeActions) return;
  const JSONNodeTag tag = mWork.RowTag(mRows.SelectedRow());
  bool add = false, remove = false, edit = false;
  if (tag && mWork.CanSaveDocument()) {
    const bool root = tag->Path == QLatin1String("$");
    // Any node other than the root can take an addition: a container gets a child, and a plain
    // value gets a sibling in its parent. A root that is a plain value, such as a document holding
    // just 5, has room for neither.
    add = !root || IsContainer(mWork.JSONRoot);
    remove = !root;
    // A member can be renamed even when its value has no text to edit. So "a": null is editable,
    // while an object inside an array is not.
    edit = PropertyRow(tag) || !ValueField(tag->Value).isEmpty();
  }
  segTreeActions->SetEnabledByTag(SegmentedButtonBRV::kAddTag, add);
  segTreeActions->SetEnabledByTag(SegmentedButtonBRV::kRemoveTag, remove);
  segTreeActions->SetEnabledByTag(SegmentedButtonBRV::kEditTag, edit);
}

void wndJSONViewer::BeginTreeEdit(const QString& action) {
  // The tests of UpdateTreeActions are made again here, because the tree's keys call this method
  // whether or not the buttons are enabled.
  if (!mWork.CanSaveDocument()) return;
  const JSONNodeTag tag = mWork.RowTag(mRows.SelectedRow());
  if (!tag) return;
  auto request = std::make_shared<ContentWorkerEditRequest>();
  request->action = action;
  request->path = tag->Path;
  // Valid as long as tag keeps its hold on the tree, so tag must stay in scope while the dialogs
  // run.
  const JSONTree* tree = tag->Value.tree.get();
  if (action == QLatin1String("remove")) {
    // The root has no parent to be removed from.
    if (tag->Path == QLatin1String("$")) return;
    const bool confirmed = InDialog([&] {
      if (RemovalQuestion) return RemovalQuestion();
      return CoreBasicUI::MsgDialogBRV(2, QStringLiteral("Remove the selected node?"),
                                       QStringLiteral("The removal will be applied to your draft."), true,
                                       QStringLiteral("Remove"), true, QStringLiteral("Cancel"), false, QString()) == 1;
    });
    if (!confirmed) return;
  } else if (action == QLatin1String("edit")) {
    const QString valueLabel = ValueField(tag->Value);
    const bool property = PropertyRow(tag);
    if (!property && valueLabel.isEmpty()) return;
    QString offered, kind;
    if (valueLabel.startsWith(QLatin1String("Boolean"))) {
      offered = tree->BooleanValue(tag->Value.index) ? QStringLiteral("true") : QStringLiteral("false");
      kind = QStringLiteral("Boolean");
    } else if (valueLabel == QLatin1String("String value")) {
      offered = QString::fromUtf8(tree->StringBytes(tag->Value.index));
      kind = QStringLiteral("String");
    } else if (valueLabel == QLatin1String("Number")) {
      // A number is offered as its raw text and does not pass through a floating-point type, so
      // long digits are not rounded in the prompt.
      offered = QString::fromUtf8(tree->RawValue(tag->Value.index));
      kind = QStringLiteral("Number");
    }
    const std::optional<PromptFields> fields =
        AskTreeFields(QStringLiteral("Edit JSON Node"), property ? QStringLiteral("Property name") : QString(), tag->Label,
                      valueLabel, offered, QStringLiteral("Apply"), kind);
    if (!fields) return;
    request->name = fields->name;
    request->value = fields->value;
    request->nodeType = kind;
    // Only real differences are sent. Renaming "count": 5 to "total" sets rename and leaves
    // replaceValue false; typing 5.0 for 5 counts as a new value, since the texts are compared.
    // With no difference the edit ends here.
    request->rename = property && fields->name != tag->Label;
    request->replaceValue = !valueLabel.isEmpty() && fields->value != offered;
    if (!request->rename && !request->replaceValue) return;
  } else if (action == QLatin1String("add")) {
    bool intoObject = false;
    // For a container the request keeps the node's own path, and the new node goes inside it. For
    // a plain value the path is changed below to that of the parent.
    if (IsContainer(tag->Value)) {
      intoObject = tag->Value.Kind() == JSONTree::Kind::Object;
    } else {
      if (tag->Path == QLatin1String("$")) return;
      StructuredSourceTask paths;
      const QVariantList parts = paths.JSONPathParts(tag->Path);
      QString parent = QStringLiteral("$");
      // Leaves out the last part to get the parent: $["a"][2] has the parts a and 2 and gives
      // $["a"]. With a single part the loop does not run and the parent is $.
      for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QVariant& part = parts.at(i);
        // The part's type decides its form: a string is written as a quoted key and a number as an
        // index. So the key "2" and the index 2 stay different.
        parent += QLatin1Char('[') +
                  (part.typeId() == QMetaType::QString ? StructuredSourceTask::JSONKeyLiteral(part.toString())
                                                       : QString::number(part.toLongLong())) +
                  QLatin1Char(']');
      }
      request->path = parent;
      // The node's own path shows what its parent is: a member sits in an object, an item in an
      // array.
      intoObject = PropertyRow(tag);
    }
    const std::optional<QString> chosen = InDialog([&]() -> std::optional<QString> {
      if (ChildKindChooser) return ChildKindChooser(intoObject);
      QMenu menu(this);
      // The first text is shown in the menu, the second is sent as the node type. They differ for
      // Object, which travels as Dictionary and is turned back into Object for the prompt title
      // below.
      const QList<std::pair<QString, QString>> kinds{{QStringLiteral("Object"), QStringLiteral("Dictionary")},
                                                     {QStringLiteral("Array"), QStringLiteral("Array")},
                                                     {QStringLiteral("-"), QString()},
                                                     {QStringLiteral("String"), QStringLiteral("String")},
                                                     {QStringLiteral("Number"), QStringLiteral("Number")},
                                                     {QStringLiteral("Boolean"), QStringLiteral("Boolean")},
                                                     {QStringLiteral("Null"), QStringLiteral("Null")}};
      for (const auto& [text, tagText] : kinds) {
        if (text == QLatin1String("-")) {
          menu.addSeparator();
          continue;
        }
        menu.addAction(text)->setData(tagText);
      }
      QAction* picked = menu.exec(segTreeActions->mapToGlobal(QPoint(0, segTreeActions->height())));
      if (!picked) return std::nullopt;
      return picked->data().toString();
    });
    // No value means a dismissed menu, so nothing is added.
    if (!chosen) return;
    const QString kind = *chosen;
    QString valueLabel, defaultValue;
    if (kind == QLatin1String("String")) {
      valueLabel = QStringLiteral("String value");
    } else if (kind == QLatin1String("Number")) {
      valueLabel = QStringLiteral("Number");
      defaultValue = QStringLiteral("0");
    } else if (kind == QLatin1String("Boolean")) {
      valueLabel = QStringLiteral("Boolean value (true or false)");
      defaultValue = QStringLiteral("false");
    }
    PromptFields answer;
    // A prompt appears only if there is something to ask. Adding an object to an array asks
    // nothing and sends an empty name and value; adding null to an object asks for the name alone.
    if (intoObject || !valueLabel.isEmpty()) {
      const QString caption = kind == QLatin1String("Dictionary") ? QStringLiteral("Object") : kind;
      const std::optional<PromptFields> fields =
          AskTreeFields(QStringLiteral("Add ") + caption, intoObject ? QStringLiteral("Property name") : QString(), QString(),
                        valueLabel, defaultValue, QStringLiteral("Add"), kind);
      if (!fields) return;
      answer = *fields;
    }
    request->name = answer.name;
    request->nodeType = kind;
    request->value = answer.value;
  } else {
    // An unknown action ends here, so a half-filled request does not reach StartTreeEdit.
    return;
  }
  mWork.StartTreeEdit(request);
}

// ---- Opening files ------------------------------------------------------------------------

namespace CommandOpenJSONFile {

void SetQuitPendingQuery(std::function<bool()> query) { gQuitPending = std::move(query); }

void SetRememberFile(std::function<void(const QString&, std::shared_ptr<SmartFolderItemBRV>)> remember) {
  gRemember = std::move(remember);
}

// Answers false as long as no query has been set.
bool QuitPending() { return gQuitPending && gQuitPending(); }

void RememberFile(const QString& file, std::shared_ptr<SmartFolderItemBRV> grant) {
  // Nothing is remembered during a quit, so windows that are still finishing then do not alter the
  // list.
  if (gRemember && !QuitPending()) gRemember(file, std::move(grant));
}

// True means that a window for the file is showing, not that the file could be read. False comes
// from an empty path or a pending quit.
bool OpenJSONFile(const QString& file, bool showErrors, std::shared_ptr<SmartFolderItemBRV> grant) {
  if (file.isEmpty() || QuitPending()) return false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<wndJSONViewer*>(widget);
    // Paths are compared as plain text, so callers should give the same file in the same form each
    // time.
    if (!window || window->SourceFile().isEmpty() || window->SourceFile() != file) continue;
    // A grant the window already holds is kept; the new one just fills a gap.
    if (!window->DocumentGrant) window->DocumentGrant = grant;
    window->Show(QString(), false);
    // A loaded file is remembered again here. One that is still loading is remembered by
    // SourceOpened when it arrives.
    if (window->HasOriginalSource()) RememberFile(file, window->DocumentGrant);
    // A window without a source that is not working, for instance after a failed opening, tries
    // again. A busy one is left to finish.
    if (!window->IsBusy() && !window->HasOriginalSource()) window->BeginOpenSource(showErrors, QByteArray());
    return true;
  }
  auto* window = new wndJSONViewer();
  // The grant and the path are set before the opening starts. SourceOpened passes the grant on,
  // and the path lets a second request for the same file find this window while it is still
  // loading.
  window->DocumentGrant = std::move(grant);
  window->SetSourceFile(file);
  window->setWindowTitle(QFileInfo(file).fileName() + QStringLiteral("[*]"));
  window->Show(QString(), false);
  window->BeginOpenSource(showErrors, QByteArray());
  return true;
}

}  // namespace CommandOpenJSONFile
