/*
 * Builds a text editor window around its view, gutter, statistics strip and find bar, and holds
 * the view options and Go to Line. The constructor creates the controls, gives the view callbacks
 * into mDocument, connects signals and sets the timers' periods; ConfigureControls then resets the
 * window to an empty UTF-8 document and applies the stored preferences through SetupTextView.
 * Handlers of view changes return early while mIgnoreTextChange is set. Positions that come from
 * the view pass through the document's pieces before they index the kept text.
 */
#include "text/editor/ui/wndTextEditor.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

#include "windows/AppShell.h"
#include "controls/StatusLabel.h"
#include "core/DocumentRegistry.h"
#include "prefs/CorePreferences.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/ui/TextEditorFindBar.h"
#include "text/editor/ui/TextEditorGutter.h"
#include "text/editor/ui/TextEditorView.h"
#include "windows/WindowKeyboard.h"
#include "windows/wndPrompt.h"

// The window's creation and set-up, its view options and Go to Line. The rest of the window is in
// wndTextEditorStrip (layout and the strip below the text), wndTextEditorViewSync (the view kept
// in step with the document), wndTextEditorFind, wndTextEditorFile (opening and the file steps),
// wndTextEditorClosing and wndTextEditorMenu (menus, toolbar and deferred actions).

namespace {

// The list is made on first use, so it exists before any editor can join it. Constructors append
// to it and destructors remove from it, which keeps it in order of creation.
QList<wndTextEditor*>& EditorList() {
  static QList<wndTextEditor*> editors;
  return editors;
}

}  // namespace

// ---- creation and set-up ------------------------------------------------------------------

wndTextEditor::wndTextEditor() {
  // Qt puts its modified mark where [*] stands, so each title set here carries the placeholder and
  // Title() takes it off again.
  setWindowTitle(QStringLiteral("Text Tools[*]"));
  resize(700, 550);
  setMinimumSize(700, 500);
  auto* area = new QWidget(this);
  setCentralWidget(area);
  txtEditor = new TextEditorView(area);
  cnvLineNumbers = new TextEditorGutter(this, area);
  cvsStats = new QWidget(area);
  cvsStats->installEventFilter(this);
  // Two points below the label's default size but never under 8: a 13 point default gives 11, a 9
  // point one gives 8. A font sized in pixels reports -1 and also ends at 8.
  auto smallLabel = [this](const QString& text, Qt::Alignment alignment) {
    auto* label = new StatusLabel(text, cvsStats);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(std::max(8.0, font.pointSizeF() - 2));
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
  };
  lblStatsEntireDocumentLabel = smallLabel(QStringLiteral("Entire Document:"), Qt::AlignRight);
  lblStatsSelectionLabel = smallLabel(QStringLiteral("Selection:"), Qt::AlignRight);
  lblDocCounts = smallLabel(QStringLiteral("--"), Qt::AlignLeft);
  lblSelCounts = smallLabel(QStringLiteral("--"), Qt::AlignLeft);
  lblCaret = smallLabel(QStringLiteral("Caret: Ln 1, Col 1"), Qt::AlignRight);

  // The find bar: case-insensitive and incremental over the kept text.
  mFindBar = new TextEditorFindBar(area);
  mFindField = mFindBar->Field();
  // Hidden explicitly, since a child widget otherwise appears together with its window.
  mFindBar->hide();
  // Searches forwards from the field's text at each edit; the two flags are backwards and
  // fromSearchField.
  connect(mFindBar, &TextEditorFindBar::Edited, this, [this] { WindowBRV::RunGuarded([&] { Find(false, true); }); });
  connect(mFindBar, &TextEditorFindBar::PreviousWanted, this, [this] { WindowBRV::RunGuarded([&] { FindPrevious(); }); });
  connect(mFindBar, &TextEditorFindBar::NextWanted, this, [this] { WindowBRV::RunGuarded([&] { FindNext(); }); });
  connect(mFindBar, &TextEditorFindBar::DoneWanted, this, [this] { WindowBRV::RunGuarded([&] { ToggleFindBar(); }); });

  // These callbacks read mDocument at the time of the call, so they need no renewal when another
  // text is loaded.
  txtEditor->KeptSlice = [this](qint64 start, qint64 length) { return mDocument.KeptSlice(start, length); };
  txtEditor->IsPieceBreak = [this](qint64 position) { return mDocument.Pieces().IsBreak(position); };
  txtEditor->IsJoin = [this](qint64 position) { return mDocument.Pieces().IsJoin(position); };
  txtEditor->HasJoins = [this] { return !mDocument.Pieces().Joins().isEmpty(); };
  txtEditor->HoldKey = [this](const QKeyEvent& event) { return HoldKey(event); };
  txtEditor->InsertFromUser = [this](const QString& text) { WindowBRV::RunGuarded([&] { InsertFromUser(text); }); };
  txtEditor->UndoStep = [this] { WindowBRV::RunGuarded([&] { Undo(); }); };
  txtEditor->RedoStep = [this] { WindowBRV::RunGuarded([&] { Redo(); }); };
  // The caret's line and the gutter follow at once, while the costlier rest waits for tmrUpdate
  // through QueueUpdate.
  connect(txtEditor, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    if (mIgnoreTextChange) return;
    WindowBRV::RunGuarded([&] {
      UpdateCaretInfo();
      UpdateGutter();
      QueueUpdate();
    });
  });
  connect(txtEditor, &QPlainTextEdit::selectionChanged, this, [this] {
    if (!mIgnoreTextChange) QueueUpdate();
  });
  // Scrolling repaints the gutter, never at once.
  connect(txtEditor->verticalScrollBar(), &QScrollBar::valueChanged, cnvLineNumbers, [this] { cnvLineNumbers->update(); });
  connect(txtEditor, &QPlainTextEdit::updateRequest, cnvLineNumbers, [this] { cnvLineNumbers->update(); });
  ConnectDocument();

  // Single shot, so one start gives one UpdateUI. ConfigureControls shortens this period to 10 ms.
  tmrUpdate.setSingleShot(true);
  tmrUpdate.setInterval(100);
  connect(&tmrUpdate, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([&] { UpdateUI(); }); });
  // Only the period is set here. Unlike tmrUpdate this timer repeats once started, until it is
  // stopped.
  tmrDeferredActions.setInterval(1);
  connect(&tmrDeferredActions, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([&] { RunDeferredAction(); }); });
  // Polled only while a worker is out; a save is two steps, each waiting at most one period.
  tmrWork.setInterval(4);
  connect(&tmrWork, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([&] { PollWork(); }); });
  SetupTextMenu();
  EditorList().append(this);
  LayoutControls();
  // A virtual call inside a constructor reaches this class's own version, not that of a class
  // derived from it.
  Opening();
}

// Leaves the list and the registry first, so that neither hands out a window that is half
// destroyed.
wndTextEditor::~wndTextEditor() {
  EditorList().removeAll(this);
  DocumentRegistry::Unregister(this);
  // mWork cancels what still runs as it goes; nothing waits for it.
  mFileSession.Stop();
}

// A window whose text IO is closed may still exist for a while; it stays in EditorList but is left
// out here. The result is a copy, so a caller may close editors while walking it.
QList<wndTextEditor*> wndTextEditor::OpenEditors() {
  QList<wndTextEditor*> open;
  for (wndTextEditor* editor : EditorList())
    if (!editor->mTextIOClosed) open.append(editor);
  return open;
}

void wndTextEditor::Opening() { mWindowActionsClosed = false; }

// Show events can come more than once in a window's life, so a window already closed must not
// register itself again here.
void wndTextEditor::showEvent(QShowEvent* event) {
  WindowBRV::showEvent(event);
  WindowKeyboard::PlaceOwnMenu(this, mTextMenu);
  if (!ClosedForSureBRV && !mTextIOClosed) {
    DocumentRegistry::Register(this);
    MarkRecoveryEditorOpen();
  }
}

void wndTextEditor::Activated() {
  if (!mTextIOClosed) DocumentRegistry::BringToFront(this);
}

// The set-up changes the view's font, text options and caret, which must not count as the user's
// doing, so mIgnoreTextChange is held throughout. Its former value is put back, on a throw too, so
// a caller that had already set it keeps it set.
void wndTextEditor::ConfigureControls() {
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  try {
    mTextSerial = -2;
    mCaretLine = 1;
    mCaretColumn = 1;
    SetupToolbar();
    SetWindowFileBRV(QString());
    mCurrentFile.clear();
    SetChanged(false);
    mPreferredLineEnding = QStringLiteral("\n");
    mMixedLineEndings = false;
    mTextEncoding = TextEncoding::UTF8;
    mWriteBOM = false;
    mFileSession.SetLoadedSignature(QString());
    tmrUpdate.setInterval(10);
    UpdateEditorLayout();
    SetupTextView();
    UpdateLabelColors();
  } catch (...) {
    mIgnoreTextChange = ignored;
    throw;
  }
  mIgnoreTextChange = ignored;
  // Asked for only after the flag is back, so the refresh is not part of the ignored stretch.
  QueueUpdate();
}

QFont wndTextEditor::EditorFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(13);
  return font;
}

// The results are dropped: asking for glyphs and widths is what makes Qt load the fonts. The
// candidates and sizes must match those of SetupTextView and the constructor's small labels, or
// the first window loads its fonts itself.
void wndTextEditor::PrepareFonts() {
  const QFont font = EditorFont();
  TextEditorView::FirstInFont({0x240D, 0x21B5, 0x00AC}, font);
  TextEditorView::FirstInFont({0x00B6, 0x00A7}, font);
  const QFontMetricsF text(font);
  for (char16_t mark : {0x00B7, 0x2192, 0x240A}) text.inFont(QChar(mark));
  text.horizontalAdvance(QStringLiteral("Ln 1 Col 1 0123456789"));
  QFont small = QApplication::font("QLabel");
  small.setPointSizeF(std::max(8.0, small.pointSizeF() - 2));
  QFontMetricsF(small).horizontalAdvance(QStringLiteral("Caret: Ln 1, Col 1"));
}

// The defaults are set before any preference is read, so a user who never chose gets line numbers,
// invisibles and wrapping on and smart quotes off.
void wndTextEditor::SetupTextView() {
  if (!txtEditor) return;
  txtEditor->setReadOnly(false);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorSmartQuotes"), false);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorShowLineNumbers"), true);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorShowInvisibles"), true);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorWrapLines"), true);
  SetSmartQuotes(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorSmartQuotes")));
  cnvLineNumbers->setVisible(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorShowLineNumbers")));
  const QFont font = EditorFont();
  txtEditor->setFont(font);
  txtEditor->document()->setDefaultFont(font);
  // Stand-ins the editor's font can draw.
  TextEditorFormat::SetStandIns(TextEditorView::FirstInFont({0x240D, 0x21B5, 0x00AC}, font),
                                TextEditorView::FirstInFont({0x00B6, 0x00A7}, font));
  txtEditor->document()->setDocumentMargin(6);
  SetShowInvisibles(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorShowInvisibles")));
  SetLineWrap(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorWrapLines")));
  QueueUpdate();
}

void wndTextEditor::ConfigureNewDocument(const QString& extension) {
  setWindowTitle(QStringLiteral("Untitled.") + extension + QStringLiteral("[*]"));
}

// "Untitled.txt[*]" gives "Untitled.txt"; a title without the placeholder comes back whole.
QString wndTextEditor::Title() const {
  QString title = windowTitle();
  if (title.endsWith(QStringLiteral("[*]"))) title.chop(3);
  return title;
}

// ---- view options --------------------------------------------------------------------------

void wndTextEditor::SetLineWrap(bool wrap) {
  // Recorded before the check for a view, so the choice is kept even when there is none to apply
  // it to.
  mWrapWanted = wrap;
  if (!txtEditor) return;
  txtEditor->SetLineWrap(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  // Wrapped rows fit the viewport's width, so a horizontal bar would have nothing to scroll.
  txtEditor->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  txtEditor->viewport()->update();
  cnvLineNumbers->update();
}

void wndTextEditor::SetShowInvisibles(bool show) {
  txtEditor->ShowInvisibles = show;
  // The marks are painted on the viewport, which an update of the view itself would not repaint.
  txtEditor->viewport()->update();
  cnvLineNumbers->update();
}

bool wndTextEditor::InvisiblesShown() const { return txtEditor->ShowInvisibles; }

void wndTextEditor::SetSmartQuotes(bool on) { txtEditor->SmartQuotes = on; }

bool wndTextEditor::SmartQuotes() const { return txtEditor->SmartQuotes; }

void wndTextEditor::SetShowLineNumbers(bool show) { cnvLineNumbers->setVisible(show); }

// Asks isHidden, not isVisible: the latter is false for every child of a window not yet shown,
// whatever the option says.
bool wndTextEditor::LineNumbersShown() const { return !cnvLineNumbers->isHidden(); }

// Takes a height in the viewport and selects the whole line of the kept text there, break
// included, even when the row is one of several the line wraps to. In "ab\ncd" the first line
// selects 0 to 3; the last has no next start, so it ends at the text's size, 5.
void wndTextEditor::SelectLineAtY(int y) {
  if (!txtEditor) return;
  const QTextCursor at = txtEditor->cursorForPosition(QPoint(2, y));
  const TextLineIndex& lines = mDocument.LineIndex();
  const qint64 line = lines.LineIndexForCharIndex(mDocument.Pieces().ToKept(at.position()));
  const qint64 start = lines.LineStart(line);
  const qint64 end = line + 1 < lines.LineCount() ? lines.LineStart(line + 1) : mDocument.Text().size();
  if (end < start) return;
  txtEditor->setFocus();
  SelectRange(start, end - start, false);
  QueueUpdate();
}

// Asks until the answer names a line, is blank or is cancelled; the last two leave the caret where
// it was.
void wndTextEditor::GoToLine() {
  if (IsBusy() || mTextIOClosed || mCloseAfterTextIO || QuitPending()) return;
  mTextIOStop = false;
  // Brings mCaretLine up to date before it is offered, as the caret's handler skips it while
  // mIgnoreTextChange is set.
  UpdateCaretInfo();
  QString offered = QString::number(mCaretLine);
  std::optional<qint64> line;
  while (!line) {
    const std::pair<bool, QString> answer = InModal([&] {
      return LineNumberAsker ? LineNumberAsker(offered)
                             : wndPrompt::Ask(this, QStringLiteral("Go to Line"), QStringLiteral("Line number:"), offered);
    });
    // The window can be closed, or a quit begin, while the prompt is open, so the state is checked
    // again before the answer is used.
    if (!CanApplyTextIO() || QuitPending() || !answer.first) return;
    if (TextEditorFormat::IsBlankAnswer(answer.second)) return;
    // Counted after the prompt, so the range tested and the range named in the message are the
    // same.
    const qint64 lines = mDocument.LineIndex().LineCount();
    line = TextEditorFormat::GoToLineTarget(answer.second, lines);
    if (line) break;
    ShowTextIOError(TextEditorFormat::GoToLineMessage(lines));
    // The prompt comes back with what was typed: the keys that follow the message are meant for
    // it, and in the text they would replace what is selected there.
    if (mTextIOClosed || !CanApplyTextIO() || QuitPending()) return;
    offered = answer.second;
  }
  txtEditor->setFocus();
  SelectRange(mDocument.LineIndex().LineStart(*line - 1), 0, true);
  QueueUpdate();
}

bool wndTextEditor::QuitPending() const { return AppShell::QuitPending(); }
