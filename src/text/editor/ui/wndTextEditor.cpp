#include "text/editor/ui/wndTextEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/App.h"
#include "app/CoreFileTypes.h"
#include "controls/toolbar/AppToolbar.h"
#include "controls/toolbar/CrossToolbarBRV.h"
#include "controls/toolbar/CrossToolbarItemBRV.h"
#include "controls/toolbar/NSToolbarBRV.h"
#include "core/DocumentRegistry.h"
#include "core/GlobalHelpers.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "prefs/WindowGeometryPrefs.h"
#include "text/TextFileIO.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/TextRecoveryService.h"
#include "text/editor/ui/TextEditorFindBar.h"
#include "text/editor/ui/TextEditorGutter.h"
#include "text/editor/ui/TextEditorView.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"
#include "windows/WindowKeyboard.h"
#include "windows/wndPrompt.h"

namespace {

// Texts of at least this many units get their view document built on a worker.
constexpr qsizetype kBackgroundViewBuild = 1 << 20;
// How much of such a text the view shows while its document is built.
constexpr qsizetype kPreviewLength = 1 << 16;
constexpr int kStripHeight = 40;

const QStringList& ButtonIdentifiers() {
  static const QStringList ids = {QStringLiteral("btnOpen"),       QStringLiteral("btnSave"),
                                  QStringLiteral("btnSaveAs"),     QStringLiteral("btnRecoverText"),
                                  QStringLiteral("btnFind"),       QStringLiteral("btnGoToLine"),
                                  QStringLiteral("btnStatistics"), QStringLiteral("btnSettings"),
                                  QStringLiteral("btnCleanup")};
  return ids;
}

using GlobalMethods::Same;

QList<wndTextEditor*>& EditorList() {
  static QList<wndTextEditor*> editors;
  return editors;
}

QString FileName(const QString& file) { return QFileInfo(file).fileName(); }

// The view's document for a text, built on a worker in chunks so a close can stop it; handed to
// the main thread when done, dropped when stopped.
QObject* BuildViewDocument(const QString& shown, const QFont& font, QThread* mainThread, const CancelToken& cancel) {
  auto* document = new QTextDocument;
  document->setUndoRedoEnabled(false);
  document->setDocumentLayout(new QPlainTextDocumentLayout(document));
  document->setDefaultFont(font);
  document->setDocumentMargin(6);
  QTextCursor cursor(document);
  constexpr qsizetype kChunk = 262144;
  for (qsizetype at = 0; at < shown.size() && !cancel.IsCancelled(); at += kChunk) {
    qsizetype length = std::min(kChunk, shown.size() - at);
    // Never split a surrogate pair between two insertions.
    if (at + length < shown.size() && shown[at + length - 1].isHighSurrogate()) ++length;
    cursor.insertText(shown.mid(at, length));
    at += length - kChunk;
  }
  if (cancel.IsCancelled()) {
    delete document;
    return nullptr;
  }
  document->moveToThread(mainThread);
  return document;
}

}  // namespace

// ---- creation and set-up ------------------------------------------------------------------

wndTextEditor::wndTextEditor() {
  setWindowTitle(QStringLiteral("Text Tools[*]"));
  resize(700, 550);
  setMinimumSize(700, 500);
  auto* area = new QWidget(this);
  setCentralWidget(area);
  txtEditor = new TextEditorView(area);
  cnvLineNumbers = new TextEditorGutter(this, area);
  cvsStats = new QWidget(area);
  cvsStats->installEventFilter(this);
  auto smallLabel = [this](const QString& text, Qt::Alignment alignment) {
    auto* label = new QLabel(text, cvsStats);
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
  mFindBar->hide();
  connect(mFindBar, &TextEditorFindBar::Edited, this, [this] { WindowBRV::RunGuarded([&] { Find(false, true); }); });
  connect(mFindBar, &TextEditorFindBar::PreviousWanted, this, [this] { WindowBRV::RunGuarded([&] { FindPrevious(); }); });
  connect(mFindBar, &TextEditorFindBar::NextWanted, this, [this] { WindowBRV::RunGuarded([&] { FindNext(); }); });
  connect(mFindBar, &TextEditorFindBar::DoneWanted, this, [this] { WindowBRV::RunGuarded([&] { ToggleFindBar(); }); });

  txtEditor->KeptSlice = [this](qint64 start, qint64 length) { return mDocument.KeptSlice(start, length); };
  txtEditor->IsPieceBreak = [this](qint64 position) { return mDocument.Pieces().IsBreak(position); };
  txtEditor->HoldKey = [this](const QKeyEvent& event) { return HoldKey(event); };
  txtEditor->InsertFromUser = [this](const QString& text) { WindowBRV::RunGuarded([&] { InsertFromUser(text); }); };
  txtEditor->UndoStep = [this] { WindowBRV::RunGuarded([&] { Undo(); }); };
  txtEditor->RedoStep = [this] { WindowBRV::RunGuarded([&] { Redo(); }); };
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

  tmrUpdate.setSingleShot(true);
  tmrUpdate.setInterval(100);
  connect(&tmrUpdate, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([&] { UpdateUI(); }); });
  tmrDeferredActions.setInterval(1);
  connect(&tmrDeferredActions, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([&] { RunDeferredAction(); }); });
  // Polled only while a worker is out; a save is two steps, each waiting at most one period.
  tmrWork.setInterval(4);
  connect(&tmrWork, &QTimer::timeout, this, [this] { WindowBRV::RunGuarded([&] { PollWork(); }); });
  SetupTextMenu();
  EditorList().append(this);
  LayoutControls();
  Opening();
}

wndTextEditor::~wndTextEditor() {
  EditorList().removeAll(this);
  DocumentRegistry::Unregister(this);
  // mWork cancels what still runs as it goes; nothing waits for it.
  mFileSession.Stop();
}

QList<wndTextEditor*> wndTextEditor::OpenEditors() {
  QList<wndTextEditor*> open;
  for (wndTextEditor* editor : EditorList())
    if (!editor->mTextIOClosed) open.append(editor);
  return open;
}

void wndTextEditor::Opening() { mWindowActionsClosed = false; }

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
  QueueUpdate();
}

void wndTextEditor::SetupToolbar() {
  if (mToolbarReady) {
    ToolbarButtonEnabler();
    return;
  }
  const WindowPrefs prefs = CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowTextTools"));
  static AppToolbar toolbarServices;
  const struct {
    const char* id;
    const char* caption;
    const char* symbol;
  } buttons[] = {{"btnOpen", "Open", "folder"},
                 {"btnSave", "Save", "square.and.arrow.down"},
                 {"btnSaveAs", "Save As", "square.and.arrow.down.on.square"},
                 {"btnRecoverText", "Recover", "clock.arrow.circlepath"},
                 {nullptr, nullptr, nullptr},
                 {"btnFind", "Find", "magnifyingglass"},
                 {"btnGoToLine", "Go to Line", "list.number"},
                 {nullptr, nullptr, nullptr},
                 {"btnStatistics", "Statistics", "chart.bar"},
                 {"btnSettings", "Settings", "slider.horizontal.3"},
                 {"btnCleanup", "Cleanup", "wand.and.stars"}};
  std::vector<CrossToolbarItemPtr> items;
  for (const auto& button : buttons) {
    if (!button.id) {
      items.push_back(std::make_shared<CrossToolbarItemBRV>(QString(), QString(), QVariant(), nullptr,
                                                            ToolbarButtonStyles::FlexibleSpace, true, false));
      continue;
    }
    items.push_back(toolbarServices.ToolbarCommand(QString::fromUtf8(button.id), QString::fromUtf8(button.caption),
                                                   QString::fromUtf8(button.symbol), ToolbarButtonStyles::PushButton,
                                                   false));
  }
  xToolbar = new CrossToolbarBRV(this);
  connect(xToolbar, &CrossToolbarBRV::Action, this, [this](CrossToolbarItemPtr item) {
    if (item) WindowBRV::RunGuarded([&] { QueueToolbarAction(item->Identifier); });
  });
  xToolbar->CreateToolbar(nullptr, QStringLiteral("CF:WindowTextTools"), false, false,
                          int(prefs.ToolbarViewMode > 0 ? prefs.ToolbarViewMode : 1),
                          int(prefs.ToolbarViewSize > 0 ? prefs.ToolbarViewSize : 1), true, items);
  if (NSToolbarBRV* native = xToolbar->xMacToolbar()) native->SetWindowToolbarStyle(1);
  toolbarServices.ConfigureToolbarAppearance(xToolbar);
  // The title-bar toolbar button has no counterpart on these desktops.
  mToolbarReady = true;
  // Tab reaches the toolbar after the text's controls.
  WindowKeyboard::ToolbarTabStops(this);
  ToolbarButtonEnabler();
}

void wndTextEditor::SetupTextView() {
  if (!txtEditor) return;
  txtEditor->setReadOnly(false);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorSmartQuotes"), false);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorShowLineNumbers"), true);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorShowInvisibles"), true);
  CorePreferences::SetPrefsDefaultValue(QStringLiteral("TextEditorWrapLines"), true);
  SetSmartQuotes(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorSmartQuotes")));
  cnvLineNumbers->setVisible(CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorShowLineNumbers")));
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSize(13);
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

QString wndTextEditor::Title() const {
  QString title = windowTitle();
  if (title.endsWith(QStringLiteral("[*]"))) title.chop(3);
  return title;
}

// ---- layout and the strip ------------------------------------------------------------------

void wndTextEditor::LayoutControls() {
  QWidget* area = centralWidget();
  if (!area) return;
  const int width = area->width();
  const int findHeight = mFindBar->isVisible() ? mFindBar->sizeHint().height() : 0;
  const int textHeight = std::max(1, area->height() - kStripHeight - findHeight);
  mFindBar->setGeometry(0, 0, width, findHeight);
  const int gutter = cnvLineNumbers->isVisible() ? cnvLineNumbers->width() : 0;
  cnvLineNumbers->setGeometry(0, findHeight, std::max(56, cnvLineNumbers->width()), textHeight);
  txtEditor->setGeometry(gutter, findHeight, std::max(1, width - gutter), textHeight);
  cvsStats->setGeometry(0, findHeight + textHeight, width, kStripHeight);
  // The designed sizes are the smallest; each label widens and heightens to its font's need.
  const int lineHeight = std::max(14, int(std::ceil(QFontMetricsF(lblCaret->font()).height())));
  const int captionWidth = std::max({95, TextWidth(lblStatsEntireDocumentLabel), TextWidth(lblStatsSelectionLabel)});
  const int caretWidth = std::max(128, TextWidth(lblCaret));
  const int caretLeft = std::max(0, width - 40 - caretWidth);
  const int countsLeft = 4 + captionWidth + 6;
  const int countsWidth = std::max(10, caretLeft - 12 - countsLeft);
  lblStatsEntireDocumentLabel->setGeometry(4, 4, captionWidth, lineHeight);
  lblStatsSelectionLabel->setGeometry(4, 21, captionWidth, lineHeight);
  lblDocCounts->setGeometry(countsLeft, 4, countsWidth, lineHeight);
  lblSelCounts->setGeometry(countsLeft, 21, countsWidth, lineHeight);
  lblCaret->setGeometry(caretLeft, 13, caretWidth, lineHeight);
}

int wndTextEditor::TextWidth(const QLabel* label) {
  return int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text()))) + 2;
}

void wndTextEditor::Resized() {
  LayoutControls();
  QueueUpdate();
  if (cnvLineNumbers->isVisible()) cnvLineNumbers->update();
}

bool wndTextEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == cvsStats && event->type() == QEvent::Paint) {
    QPainter painter(cvsStats);
    painter.fillRect(cvsStats->rect(), cvsStats->palette().color(QPalette::Window));
    painter.setPen(cvsStats->palette().color(QPalette::Mid));
    painter.drawLine(0, 0, cvsStats->width(), 0);
    return true;
  }
  return WindowBRV::eventFilter(watched, event);
}

void wndTextEditor::OnAppearanceChanged() { UpdateLabelColors(); }

void wndTextEditor::UpdateLabelColors() {
  for (QLabel* label : {lblCaret, lblDocCounts, lblSelCounts, lblStatsEntireDocumentLabel, lblStatsSelectionLabel}) {
    QPalette palette = label->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.7f);
    palette.setColor(QPalette::WindowText, secondary);
    label->setPalette(palette);
  }
}

void wndTextEditor::UpdateEditorLayout() {
  LayoutControls();
  QueueUpdate();
}

void wndTextEditor::QueueUpdate() {
  tmrUpdate.stop();
  tmrUpdate.start();
}

void wndTextEditor::UpdateCaretInfo() {
  if (!txtEditor) return;
  const qint64 start = KeptSelection().first;
  const TextLineIndex& lines = mDocument.LineIndex();
  const qint64 line = lines.LineIndexForCharIndex(start);
  mCaretLine = line + 1;
  mCaretColumn = start - lines.LineStart(line) + 1;
  lblCaret->setText(TextEditorFormat::CaretText(mCaretLine, mCaretColumn));
  // A longer position takes room from the counts beside it.
  if (TextWidth(lblCaret) > lblCaret->width()) LayoutControls();
}

void wndTextEditor::UpdateGutter() {
  const int width = GutterWidth();
  if (width != cnvLineNumbers->width()) {
    cnvLineNumbers->resize(width, cnvLineNumbers->height());
    UpdateEditorLayout();
  }
  cnvLineNumbers->update();
}

int wndTextEditor::GutterWidth() const {
  const qint64 lines = mDocument.LineIndex().LineCount();
  return std::max(TextEditorFormat::GutterWidth(lines), cnvLineNumbers->WidthForLines(lines));
}

QWidget* wndTextEditor::Gutter() const { return cnvLineNumbers; }

QString wndTextEditor::DocCountsText() const { return lblDocCounts->text(); }
QString wndTextEditor::SelCountsText() const { return lblSelCounts->text(); }
QString wndTextEditor::CaretLabelText() const { return lblCaret->text(); }

void wndTextEditor::UpdateUI() {
  if (!txtEditor) return;
  UpdateCaretInfo();
  const qint64 length = mDocument.Text().size();
  const TextLineIndex& lineIndex = mDocument.LineIndex();
  if (!mFileSession.Busy() && !mDocumentBuilding)
    lblDocCounts->setText(TextEditorFormat::DocumentCounts(mDocument.Characters(), lineIndex.LineCount(),
                                                           mPreferredLineEnding, mTextEncoding, mWriteBOM));
  const auto [start, selected] = KeptSelection();
  qint64 lines = 0;
  if (selected > 0) {
    qint64 last = start + selected - 1;
    if (last < 0) last = 0;
    if (length > 0 && last >= length) last = length - 1;
    lines = std::max<qint64>(1, lineIndex.LineIndexForCharIndex(last) - lineIndex.LineIndexForCharIndex(start) + 1);
  }
  // Characters as the Statistics sheet counts them; positions and columns stay in UTF-16 units.
  const qint64 selectedCharacters = mDocument.CharactersIn(start, selected);
  lblSelCounts->setText(TextEditorFormat::SelectionCounts(selectedCharacters, lines));
  if (cnvLineNumbers->isVisible()) UpdateGutter();
  UpdateFindCount();
  ToolbarButtonEnabler();
}

void wndTextEditor::UpdateFindCount() {
  if (!FindBarVisible()) return;
  const QString search = mFindField->text();
  if (search == mCountedSearch && mTextSerial == mCountedSerial) return;
  mCountedSearch = search;
  mCountedSerial = mTextSerial;
  if (search.isEmpty()) {
    mFindBar->SetMatchCount(QString());
    return;
  }
  // The matches Find Next steps through: case-insensitive, each after the one before.
  const QString& text = mDocument.Text();
  qint64 count = 0;
  for (qsizetype at = text.indexOf(search, 0, Qt::CaseInsensitive); at >= 0;
       at = text.indexOf(search, at + search.size(), Qt::CaseInsensitive))
    ++count;
  mFindBar->SetMatchCount(QString::number(count) +
                          GlobalMethods::PluralizeBRV(double(count), QStringLiteral(" match"), QStringLiteral(" matches")));
}

void wndTextEditor::UpdateTextIOControls() {
  if (mTextIOClosed) return;
  const bool busy = mFileSession.Busy();
  const bool opening = mFileSession.Opening();
  const QString message = mTextIOStop ? QStringLiteral("Stopping\u2026")
                          : opening   ? QStringLiteral("Opening text\u2026")
                                      : QStringLiteral("Saving text\u2026");
  wndPrompt::TrackWork(this, busy, message, [this] { RequestStop(); });
  txtEditor->setReadOnly(opening || mDocumentBuilding);
  if (!txtEditor->isReadOnly() && !mHeldKeys.empty())
    QMetaObject::invokeMethod(this, [this] { WindowBRV::RunGuarded([&] { TypeHeldKeys(); }); }, Qt::QueuedConnection);
  if (!busy) QueueUpdate();
  ToolbarButtonEnabler();
}

// ---- the kept text and the view ------------------------------------------------------------

void wndTextEditor::ConnectDocument() {
  disconnect(mDocumentConnection);
  mDocumentConnection = connect(txtEditor->document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
    WindowBRV::RunGuarded([&] { OnViewContentsChange(position, removed, added); });
  });
}

void wndTextEditor::OnViewContentsChange(int position, int removed, int added) {
  if (mIgnoreTextChange || mDocumentBuilding) return;
  QTextDocument* document = txtEditor->document();
  const qint64 newLength = std::max(0, document->characterCount() - 1);
  const qint64 oldLength = mDocument.ViewLength();
  // The document may count its closing paragraph in both numbers; lengths decide.
  const qint64 inserted = std::clamp<qint64>(std::min<qint64>(added, newLength - position), 0, newLength);
  const qint64 taken = inserted + oldLength - newLength;
  QTextCursor cursor(document);
  std::optional<TextEditorDocument::ViewChange> change;
  if (position >= 0 && taken >= 0 && position + taken <= oldLength) {
    cursor.setPosition(position);
    cursor.setPosition(int(position + inserted), QTextCursor::KeepAnchor);
    QString now = cursor.selectedText();
    now.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    change = mDocument.ViewChanged(position, taken, now);
  }
  if (!change) {
    // The view and the kept text no longer line up: show the kept text again.
    ShowKeptText();
    return;
  }
  const TextEdit& edit = change->edit;
  if (mDocument.Pieces().Count() > 0) {
    // A piece the edit left empty or grew past two pieces is split again once the view is done
    // with its change.
    const TextViewPieces& pieces = mDocument.Pieces();
    const QTextBlock block = document->findBlock(int(change->viewFrom));
    bool again = block.length() > 2 * TextViewPieces::kPieceLength;
    const QTextBlock end = document->findBlock(int(change->viewFrom + edit.inserted.size())).next();
    for (QTextBlock at = block.previous().isValid() ? block.previous() : block; at.isValid() && !again; at = at.next()) {
      again = at.length() == 1 && (pieces.IsBreak(at.position()) || (at.position() > 0 && pieces.IsBreak(at.position() - 1)));
      if (at == end) break;
    }
    if (again)
      QMetaObject::invokeMethod(
          this,
          [this, keptFrom = edit.position, added = edit.inserted.size()] {
            WindowBRV::RunGuarded([&] { SplitPiecesAround(keptFrom, added); });
          },
          Qt::QueuedConnection);
  }
  if (edit.removed.isEmpty() && edit.inserted.isEmpty()) return;
  mDocument.Type(edit, KeptSelection().first);
  TextChanged();
}

void wndTextEditor::SplitPiecesAround(qint64 keptFrom, qint64 length) {
  TextViewPieces& pieces = mDocument.Pieces();
  const qint64 size = mDocument.Text().size();
  if (mDocumentBuilding || pieces.Count() == 0 || keptFrom > size) return;
  QTextDocument* document = txtEditor->document();
  const qint64 keptTo = std::min<qint64>(size, keptFrom + length);
  QTextBlock first = document->findBlock(int(pieces.ToView(keptFrom)));
  QTextBlock last = document->findBlock(int(pieces.ToView(keptTo)));
  if (!first.isValid() || !last.isValid()) return;
  if (first.previous().isValid()) first = first.previous();
  if (last.next().isValid()) last = last.next();
  const qint64 viewFrom = first.position();
  const qint64 viewTo = last.position() + std::max(0, last.length() - 1);
  QList<qint64> breaks;
  const QString shown = mDocument.ViewTextOf(pieces.ToKept(viewFrom), pieces.ToKept(viewTo), breaks);
  const auto [start, selected] = KeptSelection();
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  QTextCursor cursor(document);
  cursor.setPosition(int(viewFrom));
  cursor.setPosition(int(viewTo), QTextCursor::KeepAnchor);
  cursor.insertText(shown);
  pieces.Replace(viewFrom, viewTo, shown.size(), breaks);
  SelectRange(start, selected, false);
  mIgnoreTextChange = ignored;
  UpdateGutter();
}

void wndTextEditor::ShowEdit(const TextEdit& edit) {
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  TextViewPieces& pieces = mDocument.Pieces();
  QTextDocument* document = txtEditor->document();
  QTextCursor cursor(document);
  // The pieces still describe the view before the edit.
  const qint64 viewFrom = pieces.ToView(edit.position);
  const qint64 viewTo = pieces.ToView(edit.position + edit.removed.size());
  const qint64 added = edit.inserted.size();
  // A long insertion goes into the view in pieces: the view's blocks around the edit are shown
  // afresh, split. A short one goes in as it is, and only lines it joined or grew past two
  // pieces are split again afterwards.
  const bool inPlace = added <= TextViewPieces::kPieceLength;
  QTextBlock first = document->findBlock(int(viewFrom));
  QTextBlock last = document->findBlock(int(inPlace ? viewFrom : viewTo));
  bool split = !inPlace;
  if (inPlace) {
    cursor.setPosition(int(viewFrom));
    cursor.setPosition(int(viewTo), QTextCursor::KeepAnchor);
    cursor.insertText(TextEditorFormat::ForView(edit.inserted));
    pieces.Replace(viewFrom, viewTo, added);
    first = document->findBlock(int(viewFrom));
    last = document->findBlock(int(viewFrom + added));
    for (QTextBlock block = first; block.isValid() && !split; block = block.next()) {
      split = block.length() > 2 * TextViewPieces::kPieceLength;
      if (block == last) break;
    }
  }
  if (split) {
    const qint64 regionFrom = first.position();
    const qint64 regionTo = last.position() + std::max(0, last.length() - 1);
    const qint64 keptFrom = pieces.ToKept(regionFrom);
    const qint64 keptTo = pieces.ToKept(regionTo) + (inPlace ? 0 : added - edit.removed.size());
    QList<qint64> breaks;
    const QString shown = mDocument.ViewTextOf(keptFrom, keptTo, breaks);
    cursor.setPosition(int(regionFrom));
    cursor.setPosition(int(regionTo), QTextCursor::KeepAnchor);
    cursor.insertText(shown);
    pieces.Replace(regionFrom, regionTo, shown.size(), breaks);
  }
  mIgnoreTextChange = ignored;
}

void wndTextEditor::TextChanged() {
  UpdateCaretInfo();
  UpdateGutter();
  // A step of the history: back at the saved text the document is unchanged again.
  setWindowModified(!mDocument.IsAtClean());
  mTextSerial += 1;
  RecoveryChanged();
  QueueUpdate();
}

void wndTextEditor::InsertFromUser(const QString& text) {
  if (txtEditor->isReadOnly()) return;
  const auto [start, length] = KeptSelection();
  const std::optional<TextEdit> edit = mDocument.Paste(start, length, text);
  if (!edit) return;
  ShowEdit(*edit);
  SelectRange(start + edit->inserted.size(), 0, true);
  TextChanged();
}

void wndTextEditor::SelectRange(qint64 start, qint64 length, bool scroll) {
  const TextViewPieces& pieces = mDocument.Pieces();
  QTextCursor cursor(txtEditor->document());
  const qint64 end = std::max<qint64>(0, txtEditor->document()->characterCount() - 1);
  const qint64 kept = mDocument.Text().size();
  const qint64 from = std::clamp<qint64>(start, 0, kept);
  const qint64 to = std::clamp<qint64>(start + length, 0, kept);
  // A selection or caret at a piece's edge starts in the later piece and ends in the earlier.
  const qint64 viewFrom = pieces.ToView(from) + (from < kept && pieces.IsBreak(pieces.ToView(from)) ? 1 : 0);
  const qint64 viewTo = length > 0 ? pieces.ToView(to) : viewFrom;
  cursor.setPosition(int(std::clamp<qint64>(viewFrom, 0, end)));
  cursor.setPosition(int(std::clamp<qint64>(viewTo, 0, end)), QTextCursor::KeepAnchor);
  txtEditor->setTextCursor(cursor);
  if (scroll) txtEditor->ensureCursorVisible();
}

void wndTextEditor::Undo() {
  if (txtEditor->isReadOnly()) return;
  const std::optional<TextEditorDocument::HistoryMove> move = mDocument.Undo();
  if (!move) return;
  ShowEdit(move->applied);
  // Typing is recorded after the view moved its caret, so its step holds no selection from before
  // the edit: the caret goes where the undone edit began.
  const TextEditHistory::Step& step = move->step;
  if (step.name == QLatin1String("Typing")) SelectRange(step.edit.position, 0, true);
  else SelectRange(step.selectionStart, step.selectionLength, true);
  TextChanged();
}

void wndTextEditor::Redo() {
  if (txtEditor->isReadOnly()) return;
  const std::optional<TextEditorDocument::HistoryMove> move = mDocument.Redo();
  if (!move) return;
  ShowEdit(move->applied);
  SelectRange(move->applied.position + move->applied.inserted.size(), 0, true);
  TextChanged();
}

void wndTextEditor::ShowKeptText() {
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  mWork.CancelViewBuild();
  ++mDocumentBuildGeneration;
  if (mDocument.Text().size() < kBackgroundViewBuild) {
    mDocumentBuilding = false;
    SetViewText();
    mIgnoreTextChange = ignored;
    return;
  }
  // A long text: the view's document is filled on a worker and set in one step; until then the
  // view shows the first lines, read-only, and the editor counts as busy.
  mDocumentBuilding = true;
  {
    // The text's first lines show at once; the whole document continues them as it replaces
    // them, the same pieces at the same positions.
    QList<qint64> breaks;
    QString preview = TextViewPieces::Split(
        TextEditorFormat::ForView(QStringView(mDocument.Text()).left(kPreviewLength)), breaks);
    const qsizetype end = std::max<qsizetype>(0, preview.lastIndexOf(QLatin1Char('\n')));
    preview.truncate(end);
    while (!breaks.isEmpty() && breaks.last() >= end) breaks.removeLast();
    mDocument.Pieces().Reset(std::move(breaks));
    txtEditor->setPlainText(preview);
  }
  txtEditor->setReadOnly(true);
  mIgnoreTextChange = ignored;
  const QFont font = txtEditor->font();
  QThread* mainThread = QCoreApplication::instance()->thread();
  mDocumentBuildGeneration = mWork.StartViewBuild(mDocument.Text(), [font, mainThread](const QString& view, const CancelToken& cancel) {
    return BuildViewDocument(view, font, mainThread, cancel);
  });
  WatchWork();
  UpdateTextIOControls();
}

bool wndTextEditor::HoldKey(const QKeyEvent& event) {
  if (mTypingHeldKeys || mTextIOClosed) return false;
  // Once keys wait, the next ones wait behind them, so they arrive in the order typed.
  if (!mFileSession.Opening() && !mDocumentBuilding && mHeldKeys.empty()) return false;
  mHeldKeys.emplace_back(event.clone());
  return true;
}

void wndTextEditor::TypeHeldKeys() {
  if (mTypingHeldKeys || mTextIOClosed || txtEditor->isReadOnly()) return;
  std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(mHeldKeys);
  mHeldKeys.clear();
  mTypingHeldKeys = true;
  struct Done {
    bool& typing;
    ~Done() { typing = false; }
  } done{mTypingHeldKeys};
  const QPointer<TextEditorView> view(txtEditor);
  for (const std::unique_ptr<QKeyEvent>& key : keys) {
    if (!view || mTextIOClosed) break;
    key->setAccepted(false);
    QCoreApplication::sendEvent(view, key.get());
  }
}

void wndTextEditor::SettleHeldKeys() {
  if (mHeldKeys.empty() || mTextIOClosed || mFileSession.Busy()) return;
  if (mDocumentBuilding) {
    mWork.CancelViewBuild();
    ++mDocumentBuildGeneration;
    const bool ignored = mIgnoreTextChange;
    mIgnoreTextChange = true;
    // The first lines were shown meanwhile: the caret and the selection stay.
    const int anchor = txtEditor->textCursor().anchor();
    const int position = txtEditor->textCursor().position();
    SetViewText();
    const int end = std::max(0, txtEditor->document()->characterCount() - 1);
    QTextCursor cursor(txtEditor->document());
    cursor.setPosition(std::min(anchor, end));
    cursor.setPosition(std::min(position, end), QTextCursor::KeepAnchor);
    txtEditor->setTextCursor(cursor);
    mIgnoreTextChange = ignored;
    mDocumentBuilding = false;
    txtEditor->setReadOnly(false);
  }
  TypeHeldKeys();
}

void wndTextEditor::WatchWork() {
  if (!tmrWork.isActive()) tmrWork.start();
}

void wndTextEditor::PollWork() {
  if (std::optional<TextEditorWork::TextCopy> copy = mWork.TakeCopy(); copy && copy->serial == mTextSerial)
    mDocument.AdoptCopy(std::move(copy->text));
  if (std::optional<TextEditorWork::ViewBuild> build = mWork.TakeViewBuild()) {
    if (auto* document = qobject_cast<QTextDocument*>(build->document.get())) {
      build->document.release();
      DocumentBuilt(document, std::move(build->breaks), build->generation);
    } else if (build->generation == mDocumentBuildGeneration && mDocumentBuilding && !mTextIOClosed) {
      // The worker could not build it: the view is filled here, as for a short text.
      const bool ignored = mIgnoreTextChange;
      mIgnoreTextChange = true;
      SetViewText();
      mIgnoreTextChange = ignored;
      mDocumentBuilding = false;
      UpdateTextIOControls();
    }
  }
  // A step that ended without an answer is reported as one that gave no usable result.
  if (std::optional<TextFileSession::Outcome> outcome = mFileSession.Poll()) FileStepEnded(std::move(*outcome));
  if (!mWork.Running()) tmrWork.stop();
}

void wndTextEditor::SetViewText() { txtEditor->setPlainText(mDocument.LayOutView()); }

std::pair<qint64, qint64> wndTextEditor::KeptSelection() const {
  const TextViewPieces& pieces = mDocument.Pieces();
  const QTextCursor cursor = txtEditor->textCursor();
  const qint64 start = pieces.ToKept(cursor.selectionStart());
  return {start, pieces.ToKept(cursor.selectionEnd()) - start};
}

void wndTextEditor::SetKeptText(const QString& text) {
  // A new document: its text cannot be undone. A long text's view starts building first: the
  // worker needs only the text, and the counts are made meanwhile.
  mDocument.ResetText(text);
  try {
    ShowKeptText();
  } catch (...) {
    mDocument.CountText();
    throw;
  }
  mDocument.CountText();
}

void wndTextEditor::DocumentBuilt(QTextDocument* document, QList<qint64> breaks, qint64 buildGeneration) {
  if (mTextIOClosed || buildGeneration != mDocumentBuildGeneration) {
    document->deleteLater();
    return;
  }
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  // The view deletes a document of its own when it is replaced; one built here is ours to delete.
  QPointer<QTextDocument> old = txtEditor->document();
  const bool ours = old && old->parent() == txtEditor;
  // The first lines were shown meanwhile: the caret, the selection and the scroll stay.
  const QTextCursor was = txtEditor->textCursor();
  const int anchor = was.anchor();
  const int position = was.position();
  const int scrolledTo = txtEditor->verticalScrollBar()->value();
  document->setParent(txtEditor);
  txtEditor->setDocument(document);
  if (ours && old && old != document) old->deleteLater();
  mDocument.Pieces().Reset(std::move(breaks));
  QTextCursor cursor(document);
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  txtEditor->setTextCursor(cursor);
  txtEditor->verticalScrollBar()->setValue(scrolledTo);
  mIgnoreTextChange = ignored;
  mDocumentBuilding = false;
  ConnectDocument();
  SetShowInvisibles(txtEditor->ShowInvisibles);
  UpdateTextIOControls();
  QueueUpdate();
}

void wndTextEditor::ReplaceEditorText(const QString& text, const QString& actionName) {
  if (!txtEditor) return;
  const QString replacement = TextEditorFormat::NormalizeLineBreaks(text);
  if (replacement == mDocument.Text()) return;
  if (txtEditor->isReadOnly()) return;
  const auto [oldStart, oldLength] = KeptSelection();
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  bool replaced = false;
  try {
    replaced = mDocument.ReplaceAll(replacement, actionName, oldStart, oldLength);
    SetViewText();
    const qint64 newLength = mDocument.Text().size();
    const qint64 start = std::min(oldStart, newLength);
    SelectRange(start, std::min(oldLength, newLength - start), false);
  } catch (const RuntimeException& error) {
    mIgnoreTextChange = ignored;
    CoreBasicUI::MsgBoxBRV(QStringLiteral("Could not update the text.\n\n") + error.Message(), false, true, false, nullptr);
  }
  mIgnoreTextChange = ignored;
  if (replaced) {
    setWindowModified(!mDocument.IsAtClean());
    mTextSerial += 1;
    RecoveryChanged();
    QueueUpdate();
  }
}

void wndTextEditor::CopySelectionOrAllToClipboard() {
  const auto [start, length] = KeptSelection();
  const QString& text = mDocument.Text();
  QApplication::clipboard()->setText(length > 0 ? text.mid(start, length) : text);
}

QString wndTextEditor::PreferredLineEndingName() const { return TextEditorFormat::LineEndingName(mPreferredLineEnding); }

QString wndTextEditor::TextEncodingName() const { return TextEditorFormat::EncodingName(mTextEncoding); }

// ---- view options --------------------------------------------------------------------------

void wndTextEditor::SetLineWrap(bool wrap) {
  mWrapWanted = wrap;
  if (!txtEditor) return;
  txtEditor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  txtEditor->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  txtEditor->viewport()->update();
  cnvLineNumbers->update();
}

void wndTextEditor::SetShowInvisibles(bool show) {
  txtEditor->ShowInvisibles = show;
  txtEditor->viewport()->update();
  cnvLineNumbers->update();
}

bool wndTextEditor::InvisiblesShown() const { return txtEditor->ShowInvisibles; }

void wndTextEditor::SetSmartQuotes(bool on) { txtEditor->SmartQuotes = on; }

bool wndTextEditor::SmartQuotes() const { return txtEditor->SmartQuotes; }

void wndTextEditor::SetShowLineNumbers(bool show) { cnvLineNumbers->setVisible(show); }

bool wndTextEditor::LineNumbersShown() const { return !cnvLineNumbers->isHidden(); }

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

void wndTextEditor::GoToLine() {
  if (IsBusy() || mTextIOClosed || mCloseAfterTextIO || QuitPending()) return;
  mTextIOStop = false;
  UpdateCaretInfo();
  const std::pair<bool, QString> answer = InModal([&] {
    return LineNumberAsker ? LineNumberAsker(QString::number(mCaretLine))
                           : wndPrompt::Ask(this, QStringLiteral("Go to Line"), QStringLiteral("Line number:"),
                                            QString::number(mCaretLine));
  });
  if (!CanApplyTextIO() || QuitPending() || !answer.first) return;
  if (TextEditorFormat::IsBlankAnswer(answer.second)) return;
  const qint64 lines = mDocument.LineIndex().LineCount();
  const std::optional<qint64> line = TextEditorFormat::GoToLineTarget(answer.second, lines);
  if (!line) {
    ShowTextIOError(TextEditorFormat::GoToLineMessage(lines));
    return;
  }
  txtEditor->setFocus();
  SelectRange(mDocument.LineIndex().LineStart(*line - 1), 0, true);
  QueueUpdate();
}

// ---- find bar --------------------------------------------------------------------------------

bool wndTextEditor::FindBarVisible() const { return !mFindBar->isHidden(); }

void wndTextEditor::ShowFindBar() {
  if (!FindBarVisible()) {
    mFindBar->setVisible(true);
    LayoutControls();
  }
  mFindField->setFocus();
  mFindField->selectAll();
}

void wndTextEditor::ToggleFindBar() {
  const bool wasVisible = FindBarVisible();
  // The text takes the focus before the bar hides: hiding the focused field first hands the
  // focus on to the next control in the chain (a toolbar button), which a reader announces.
  if (wasVisible) txtEditor->setFocus();
  mFindBar->setVisible(!wasVisible);
  LayoutControls();
  if (!wasVisible) {
    mFindField->setFocus();
    mFindField->selectAll();
  }
}

void wndTextEditor::FindNext() { Find(false, false); }

void wndTextEditor::FindPrevious() { Find(true, false); }

void wndTextEditor::Find(bool backwards, bool fromSearchField) {
  const auto [start, length] = KeptSelection();
  const QString& text = mDocument.Text();
  if (fromSearchField) {
    mSearchString = mFindField->text();
  } else if (!FindBarVisible() && length > 0) {
    // The selection becomes the search string, as the find bar's "use selection" does.
    mSearchString = text.mid(start, length);
    mFindField->setText(mSearchString);
  } else if (FindBarVisible()) {
    mSearchString = mFindField->text();
  }
  // The count beside the field follows what it holds.
  QueueUpdate();
  if (mSearchString.isEmpty()) return;
  qsizetype found = -1;
  if (backwards) {
    found = start > 0 ? text.lastIndexOf(mSearchString, start - 1, Qt::CaseInsensitive) : -1;
    if (found < 0) found = text.lastIndexOf(mSearchString, -1, Qt::CaseInsensitive);
  } else {
    // Typing in the field searches again from the match it extends.
    const qint64 from = fromSearchField ? start : start + std::max<qint64>(1, length);
    found = text.indexOf(mSearchString, from, Qt::CaseInsensitive);
    if (found < 0) found = text.indexOf(mSearchString, 0, Qt::CaseInsensitive);
  }
  if (found < 0) {
    QApplication::beep();
    return;
  }
  SelectRange(found, mSearchString.size(), true);
}

// ---- toolbar and deferred actions --------------------------------------------------------

bool wndTextEditor::QuitPending() const { return App::Instance() && App::Instance()->IsQuitPending(); }

void wndTextEditor::ToolbarButtonEnabler() {
  if (!mToolbarReady || mToolbarClosed || !xToolbar) return;
  const bool busy = IsBusy();
  const bool view = txtEditor != nullptr;
  const auto set = [this](const char* id, bool enabled) {
    mButtonStates.insert(QString::fromUtf8(id), enabled);
    xToolbar->SetButtonEnabled(QString::fromUtf8(id), enabled);
  };
  set("btnOpen", !busy);
  set("btnSaveAs", !busy);
  set("btnCleanup", !busy);
  set("btnSave", !busy && (IsChanged() || mCurrentFile.isEmpty()));
  set("btnStatistics", !busy);
  set("btnSettings", !busy);
  set("btnGoToLine", !busy && view);
  set("btnFind", !busy && view);
  set("btnRecoverText", !busy);
  UpdateTextMenu();
}

bool wndTextEditor::ButtonEnabled(const QString& identifier) const {
  return mButtonStates.value(identifier, false);
}

void wndTextEditor::QueueToolbarAction(const QString& identifier) {
  if (!mToolbarReady || mToolbarClosed || mTextIOClosed) return;
  if (QuitPending()) return;
  if (!mToolbarLatch.IsFree()) return;
  bool known = false;
  for (const QString& id : ButtonIdentifiers()) known = known || id.compare(identifier, Qt::CaseInsensitive) == 0;
  if (!known) return;
  mToolbarLatch.Hold(identifier, mCurrentFile, mFileSession.Generation());
  QueueWindowAction(1, QStringLiteral("PerformToolbarAction"));
  ToolbarButtonEnabler();
}

void wndTextEditor::PerformToolbarAction() {
  const ToolbarActionLatch::Press press = mToolbarLatch.Take();
  if (press.Identifier.isEmpty() || mToolbarClosed || mTextIOClosed || QuitPending()) return;
  if (!ToolbarActionLatch::StillCurrent(press, mCurrentFile, mFileSession.Generation())) {
    ToolbarButtonEnabler();
    return;
  }
  mToolbarLatch.Dispatch(
      [&] {
        ToolbarButtonEnabler();
        ToolbarHandleClickBRV(press.Identifier);
      },
      [this] {
        if (!mToolbarClosed) ToolbarButtonEnabler();
      });
}

void wndTextEditor::QueueWindowAction(qint64 delay, const QString& name) {
  if (mWindowActionsClosed) return;
  CoreBasicUI::ScheduleWindowAction(&tmrDeferredActions, mDeferredActions, delay, name);
}

void wndTextEditor::RunDeferredAction() {
  const std::optional<WindowAction> action = CoreBasicUI::TakeWindowAction(&tmrDeferredActions, mDeferredActions);
  if (!action) return;
  const QString& name = action->Name;
  if (Same(name, "CloseTextAfterIO")) CloseTextAfterIO();
  else if (Same(name, "FinishRecoveryClose")) FinishRecoveryClose();
  else if (Same(name, "PerformToolbarAction")) PerformToolbarAction();
  else if (Same(name, "QuitTextAfterSave")) QuitTextAfterSave();
}

// ---- questions -----------------------------------------------------------------------------

int wndTextEditor::Ask(int icon, const QString& message, const QString& explanation, const QString& action,
                       const QString& cancel, const QString& alternate) {
  if (Question) return Question(icon, message, explanation, action, cancel, alternate);
  return CoreBasicUI::MsgDialogBRV(icon, message, explanation, true, action, true, cancel, !alternate.isEmpty(),
                                   alternate);
}

void wndTextEditor::ShowTextIOError(const QString& message) {
  if (message.isEmpty() || mTextIOClosed) return;
  CoreBasicUI::DebugLogBRV(QStringLiteral("Text Editor: ") + message);
  InModal([&] {
    if (MessageShower) MessageShower(message);
    else CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr);
  });
}

QString wndTextEditor::ChooseSaveLocation(const QString& suggestedFile) {
  const TextEditorFormat::SaveSuggestion suggestion =
      TextEditorFormat::SuggestSave(suggestedFile.isEmpty() ? Title() : FileName(suggestedFile));
  if (SaveLocationChooser) return SaveLocationChooser(QStringLiteral("Save File"), suggestion.name);
  const FileType* type = suggestion.type == TextEditorFormat::SaveType::JSON  ? CoreFileTypes::JSONFile()
                         : suggestion.type == TextEditorFormat::SaveType::XML ? CoreFileTypes::XMLFile()
                                                                               : CoreFileTypes::PlainText();
  FolderDialogOptionsBRV options;
  options.Title = QStringLiteral("Save File");
  options.SaveFileName = suggestion.name;
  options.AllowFolderSelection = false;
  options.FilterExtensions = {DialogFileType{type->Name, type->Extensions}};
  options.StartDirectory = FolderItemExtension::Parent(mCurrentFile);
  // The save's preparation asks before another file is replaced, once.
  options.ConfirmReplace = false;
  return FolderItemExtension::GetSaveMasterDialogBRV(options);
}

// ---- opening ---------------------------------------------------------------------------------

bool wndTextEditor::ShowIfOpen(const QString& file, FileReference grant) {
  if (file.isEmpty() || mTextIOClosed) return false;
  if (FolderItemExtension::SameFile(mPendingOpenFile, file)) {
    if (!mPendingOpenGrant) mPendingOpenGrant = grant;
    Show(QString(), false);
    return true;
  }
  if (!FolderItemExtension::SameFile(mCurrentFile, file)) return false;
  if (!DocumentGrant) DocumentGrant = grant;
  Show(QString(), false);
  if (App* app = App::Instance()) app->RememberFile(mCurrentFile, DocumentGrant, QString());
  return true;
}

bool wndTextEditor::LoadFile(const QString& file, FileReference grant, bool unseen) {
  if (file.isEmpty()) return true;
  if (IsBusy() || mTextIOClosed || QuitPending()) return false;
  mTextIOStop = false;
  mPendingOpenFile = file;
  mPendingOpenGrant = grant;
  if (!StartTextIO([&](TextFileSession& session) { return session.Open(file, mTextSerial); })) {
    mPendingOpenFile.clear();
    mPendingOpenGrant.reset();
    return false;
  }
  if (unseen && !isVisible()) {
    mOpeningUnseen = true;
    // Only a read still running shows the window: a refusal or question already up keeps it hidden.
    QTimer::singleShot(kUnseenOpenMilliseconds, this, [this] {
      if (mFileSession.Busy()) ShowOpenedUnseen();
    });
  }
  return true;
}

void wndTextEditor::ShowOpenedUnseen() {
  if (!mOpeningUnseen || mTextIOClosed) return;
  mOpeningUnseen = false;
  Show(QString(), false);
}

void wndTextEditor::OpenFile() {
  if (IsBusy() || mTextIOClosed || QuitPending()) return;
  mTextIOStop = false;
  const QString file = InModal([&] {
    return OpenLocationChooser ? OpenLocationChooser()
                               : FolderItemExtension::GetOpenFileBRV(QStringLiteral("Open Text File"), QString(),
                                                                     QString(), nullptr);
  });
  if (!file.isEmpty() && CanApplyTextIO())
    if (App* app = App::Instance()) app->OpenFile(file, nullptr);
}

void wndTextEditor::ApplyTextOpen(const TextFileSession::Opened& opened) {
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  try {
    if (txtEditor) {
      SetKeptText(opened.text);
      mPreferredLineEnding = opened.lineEnding;
      mTextEncoding = TextEncodingRegistry::EncodingForCode(opened.encodingCode);
      mWriteBOM = opened.bom;
      mFileSession.SetLoadedSignature(opened.signature);
      mCurrentFile = opened.file;
      DocumentGrant = mPendingOpenGrant;
      SetWindowFileBRV(mCurrentFile);
      setWindowTitle(FileName(mCurrentFile) + QStringLiteral("[*]"));
      if (App* app = App::Instance()) app->RememberFile(mCurrentFile, DocumentGrant, QString());
      SetChanged(false);
      mTextSerial += 1;
      ShowOpenedUnseen();
    }
  } catch (...) {
    mIgnoreTextChange = ignored;
    throw;
  }
  mIgnoreTextChange = ignored;
  QueueUpdate();
}

// ---- file steps ------------------------------------------------------------------------------

bool wndTextEditor::IsBusy() {
  return mFileSession.Busy() || mTextIOModalDepth > 0 || mRecoveryCloseBusy || mDocumentBuilding;
}

bool wndTextEditor::CanApplyTextIO() const {
  return !mTextIOClosed && !mTextIOStop && !mCloseAfterTextIO && !(QuitPending() && !mCloseAfterSave);
}

void wndTextEditor::RequestStop() {
  mTextIOStop = true;
  mFileSession.Stop();
  UpdateTextIOControls();
}

bool wndTextEditor::StartTextIO(const std::function<bool(TextFileSession&)>& start) {
  if (mFileSession.Busy() || mTextIOClosed || mTextIOStop || (QuitPending() && !mCloseAfterSave)) return false;
  bool started = false;
  try {
    started = start(mFileSession);
    if (started) WatchWork();
  } catch (const std::exception& error) {
    const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
    ShowTextIOError(QStringLiteral("The file operation could not start. ") +
                    (runtime ? runtime->Message() : QString::fromLocal8Bit(error.what())));
  }
  UpdateTextIOControls();
  return started;
}

void wndTextEditor::TextIOFinished(std::optional<TextIO::Reply> reply) {
  FileStepEnded(mFileSession.Finish(std::move(reply)));
}

void wndTextEditor::FileStepEnded(TextFileSession::Outcome outcome) {
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  mTextIOModalDepth += 1;
  bool next = false;
  bool saved = false;
  bool saveLeftClean = false;
  try {
    for (;;) {
      if (const auto* written = std::get_if<TextFileSession::Saved>(&outcome)) {
        // Recorded even after a stop, so the file and the window agree.
        saved = true;
        saveLeftClean = RecordSave(*written);
        break;
      }
      if (!CanApplyTextIO()) break;
      if (const auto* failed = std::get_if<TextFileSession::Failed>(&outcome)) {
        ShowTextIOError(failed->message);
      } else if (const auto* question = std::get_if<TextFileSession::Question>(&outcome)) {
        const int answer = Ask(question->icon, question->message, question->explanation, question->action,
                               question->cancel, question->alternate);
        if (!CanApplyTextIO()) break;
        outcome = mFileSession.Answer(answer);
        continue;
      } else if (const auto* opened = std::get_if<TextFileSession::Opened>(&outcome)) {
        if (opened->serial == mTextSerial) ApplyTextOpen(*opened);
      } else {
        next = std::holds_alternative<TextFileSession::Next>(outcome);
      }
      break;
    }
  } catch (const RuntimeException& error) {
    next = false;
    ShowTextIOError(QStringLiteral("The file result could not be applied. ") + error.Message());
  } catch (const std::exception& error) {
    next = false;
    ShowTextIOError(QStringLiteral("The file result could not be applied. ") + QString::fromLocal8Bit(error.what()));
  }
  mTextIOModalDepth = std::max<qint64>(0, mTextIOModalDepth - 1);

  if (next && CanApplyTextIO()) {
    if (!StartTextIO([](TextFileSession& session) { return session.StartNext(); })) {
      mPendingOpenFile.clear();
      mPendingOpenGrant.reset();
      mCloseAfterSave = false;
    }
    return;
  }
  mFileSession.Abandon();
  mPendingOpenFile.clear();
  mPendingOpenGrant.reset();
  if (mOpeningUnseen) {
    // The open ended without a document (refused, cancelled, declined): the unseen window goes.
    mOpeningUnseen = false;
    mCloseAfterTextIO = true;
  }
  const bool savedForClose = mCloseAfterSave && saved;
  const bool quit = mTextIOQuitAfterSave && savedForClose && saveLeftClean && !mTextIOStop;
  mCloseAfterSave = false;
  mTextIOQuitAfterSave = false;
  UpdateTextIOControls();
  if (quit) {
    QueueWindowAction(1, QStringLiteral("QuitTextAfterSave"));
  } else if (mCloseAfterTextIO || (savedForClose && !IsChanged())) {
    mCloseAfterTextIO = false;
    QueueWindowAction(1, QStringLiteral("CloseTextAfterIO"));
  }
}

bool wndTextEditor::RecordSave(const TextFileSession::Saved& saved) {
  const QString& file = saved.file;
  if (mCurrentFile.isEmpty() || mCurrentFile != file) DocumentGrant.reset();
  mCurrentFile = file;
  SetWindowFileBRV(file);
  setWindowTitle(FileName(file) + QStringLiteral("[*]"));
  if (App* app = App::Instance()) app->RememberFile(file, DocumentGrant, QString());
  const bool clean = saved.serial == mTextSerial && mPreferredLineEnding == saved.lineEnding && mTextEncoding.has_value() &&
                     TextEncodingRegistry::CodeOf(*mTextEncoding) == saved.encodingCode && saved.bom == mWriteBOM;
  SetChanged(!clean);
  if (clean) TextRecoveryService::Current().DocumentSaved(*this);
  mDocument.BreakCoalescing();
  return clean;
}

// ---- saving and closing ------------------------------------------------------------------

void wndTextEditor::PromptSave(bool saveAs) {
  if (IsBusy() || mTextIOClosed || QuitPending()) return;
  mTextIOStop = false;
  QString target = mCurrentFile;
  const bool chosen = saveAs || mCurrentFile.isEmpty();
  InModal([&] {
    if (chosen) target = ChooseSaveLocation(target);
  });
  if (!target.isEmpty() && CanApplyTextIO()) SaveToFile(target, chosen);
}

bool wndTextEditor::SaveToFile(const QString& file, bool chosen) {
  if (file.isEmpty() || IsBusy() || mTextIOClosed || (QuitPending() && !mCloseAfterSave)) return false;
  if (!mTextEncoding) mTextEncoding = TextEncoding::UTF8;
  TextFileSession::SaveOrder order;
  order.file = file;
  order.currentFile = mCurrentFile;
  order.text = mDocument.Text();
  order.serial = mTextSerial;
  order.lineEnding = mPreferredLineEnding;
  order.encodingCode = TextEncodingRegistry::CodeOf(*mTextEncoding);
  order.bom = mWriteBOM;
  order.chosen = chosen;
  // Taken with the same text: the save writes nothing before text recovery holds it.
  order.hold = TextRecoveryService::Current().HoldForSave(*this);
  mTextIOStop = false;
  const bool started = StartTextIO([&](TextFileSession& session) { return session.Save(order); });
  UnshareTextSoon();
  return started;
}

void wndTextEditor::UnshareTextSoon() {
  // A save or a snapshot shares the kept text; the next keystroke would copy all of it on the
  // main thread. A worker makes that copy instead and it is swapped in while nothing changed.
  if (mDocument.Text().size() < kBackgroundViewBuild) return;
  mWork.StartCopy(mDocument.Text(), mTextSerial);
  WatchWork();
}

void wndTextEditor::RequestAppQuit() {
  if (App* app = App::Instance()) app->RequestQuit();
}

void wndTextEditor::QuitTextAfterSave() {
  if (!mTextIOClosed && !IsBusy() && !IsChanged()) RequestAppQuit();
}

void wndTextEditor::CloseTextAfterIO() {
  if (!mTextIOClosed && !IsBusy()) CloseBRV();
}

// The window as the one closing flow sees it. A view still being built does not hold the
// window: the close drops it.
class wndTextEditor::ClosingView : public ClosingState {
 public:
  explicit ClosingView(wndTextEditor& window) : w(window) {}
  bool IsBusy() const override { return w.mFileSession.Busy() || InDialog(); }
  bool IsSaving() const override { return w.IsSaving(); }
  bool InDialog() const override { return w.mTextIOModalDepth > 0 || w.mRecoveryCloseBusy; }
  bool CloseWhenStopped() const override { return w.mCloseAfterTextIO; }
  void SetCloseWhenStopped(bool) override { w.mCloseAfterTextIO = true; }
  void RequestStop() override { w.RequestStop(); }
  bool IsChanged() const override { return w.IsChanged(); }
  QString DocumentTitle() const override { return w.Title(); }
  void SetAfterSave(bool close, bool quit) override {
    w.mCloseAfterSave = close;
    w.mTextIOQuitAfterSave = quit;
  }
  bool BeginSave() override {
    QString target = w.mCurrentFile;
    bool chosen = false;
    if (target.isEmpty()) {
      target = w.InModal([this] { return w.ChooseSaveLocation(QString()); });
      chosen = true;
    }
    if (target.isEmpty() || w.mTextIOStop || w.mTextIOClosed) return false;
    return w.SaveToFile(target, chosen);
  }
  int AskStopAndClose() override { return 0; }
  int AskSaveChanges(const QString&) override {
    w.mTextIOStop = false;
    const int choice = w.InModal([this] {
      return w.Ask(2, QStringLiteral("Do you want to save changes before closing?"),
                   QStringLiteral("If you don't save, your changes will be lost."), QStringLiteral("Save"),
                   QStringLiteral("Cancel"), QStringLiteral("Don't Save"));
    });
    if (choice == -1) return -1;
    // A stop asked for while the question was up cancels the save.
    return choice == 1 && !w.mTextIOStop ? 1 : 0;
  }
  // The recovery record of a closing document is settled before the window goes.
  bool HoldsClose(bool quitting) override {
    w.mTextIOQuitAfterSave = false;
    return TextRecoveryService::Current().PrepareDocumentClose(w, quitting);
  }

 private:
  wndTextEditor& w;
};

bool wndTextEditor::RequestClose() {
  if (mTextIOClosed) return true;
  SettleHeldKeys();
  ClosingView state(*this);
  return DocumentClosing::RequestClose(state, ClosingRulesOf::kTextWindow, ClosedForSureBRV, [this] { return CloseBRV(true); });
}

bool wndTextEditor::CancelClosing(bool appQuitting) {
  if (mRecoveryCloseApproved) {
    mRecoveryCloseApproved = false;
    if (RecoveryRevision() == mRecoveryApprovedRevision) return false;
  }
  SettleHeldKeys();
  ClosingView state(*this);
  if (!state.IsBusy()) Show(QString(), false);
  const bool withoutSaving = appQuitting && App::Instance() && App::Instance()->QuitWithoutSaving;
  return DocumentClosing::CancelClosing(state, ClosingRulesOf::kTextWindow, appQuitting, withoutSaving);
}

void wndTextEditor::Closing() {
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  mWindowActionsClosed = true;
  tmrDeferredActions.stop();
  mDeferredActions.clear();
  mToolbarClosed = true;
  mToolbarReady = false;
  CoreBasicUI::CancelWindowAction(&tmrDeferredActions, mDeferredActions, QStringLiteral("PerformToolbarAction"));
  mToolbarLatch.Clear();
  TextRecoveryService::Current().DocumentClosed(*this);
  mTextIOClosed = true;
  RequestStop();
  mWork.CancelViewBuild();
  tmrUpdate.stop();
  DocumentRegistry::Unregister(this);
  MarkRecoveryEditorClosed();
  // The sheets opened over this editor go with it.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != this && widget->property("norvalkTextEditorSheetOwner").value<QObject*>() == this) widget->close();
}

// ---- menus -----------------------------------------------------------------------------------

void wndTextEditor::MenuBarSelected() {
  if (!txtEditor) return;
  MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditFindSubMenu")));
  MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("EditFind")));
  if (!IsBusy() && (IsChanged() || mCurrentFile.isEmpty()))
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSave")));
  if (!IsBusy()) MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FileSaveAs")));
  // Undo and Redo run this window's history, under the same conditions as their keys.
  if (!IsBusy() && !txtEditor->isReadOnly()) {
    if (QAction* undo = MenuBarAccess::FindItem(QStringLiteral("EditUndo")); undo && mDocument.History().CanUndo()) undo->setEnabled(true);
    if (QAction* redo = MenuBarAccess::FindItem(QStringLiteral("EditRedo")); redo && mDocument.History().CanRedo()) redo->setEnabled(true);
  }
  const bool canFind = !mFindField->text().isEmpty() || txtEditor->textCursor().hasSelection();
  if (canFind) {
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FindNext")));
    MenuBarAccess::Enable(MenuBarAccess::FindItem(QStringLiteral("FindPrevious")));
  }
}

bool wndTextEditor::HandleMenuCommand(const QString& itemName) {
  // The find command only ever shows the bar: a second one must not hide it and leave the
  // keyboard in the text, where the next typing would land.
  if (Same(itemName, "EditFind")) return ShowFindBar(), true;
  if (Same(itemName, "FindNext")) return FindNext(), true;
  if (Same(itemName, "FindPrevious")) return FindPrevious(), true;
  if (Same(itemName, "FileSave")) return PromptSave(false), true;
  if (Same(itemName, "FileSaveAs")) return PromptSave(true), true;
  if (Same(itemName, "EditUndo")) return Undo(), true;
  if (Same(itemName, "EditRedo")) return Redo(), true;
  return WindowBRV::HandleMenuCommand(itemName);
}
