// The view kept in step with the document: each edit of the view mirrored into the kept text,
// each edit of the kept text shown in the view, the long text's view built on a worker, and keys
// held while the view cannot edit.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

#include "core/CancelToken.h"
#include "core/FreedMemory.h"
#include "core/RuntimeException.h"
#include "core/WorkerJob.h"
#include "prefs/CoreBasicUI.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/ui/TextEditorGutter.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditor.h"
#include "windows/AccessibleNotify.h"
#include "windows/MessageBoxes.h"

namespace {

// Texts of at least this many units get their view document built on a worker.
constexpr qsizetype kBackgroundViewBuild = 1 << 20;
// How much of such a text the view shows while its document is built.
constexpr qsizetype kPreviewLength = 1 << 16;

// A screen reader is given a block's line separators as they are, not as the line feeds they
// stand for: while one listens, the view keeps a block for each line.
bool JoinsLines() { return !AccessibleNotify::Listening(); }

// The view's empty document for a long text, made on the main thread, its layout primed by the
// view, to be filled on a worker.
QTextDocument* NewViewDocument(TextEditorView& view) {
  auto* document = new QTextDocument;
  document->setUndoRedoEnabled(false);
  document->setDocumentLayout(new QPlainTextDocumentLayout(document));
  document->setDefaultFont(view.font());
  document->setDocumentMargin(6);
  view.PrimeLayout(document);
  return document;
}

// Fills the view's document in chunks, so a close can stop a worker's fill, each chunk with its
// joins shown (the text itself is the kept text's, shared, so it is never changed); true unless
// stopped. No line is laid out here: the view lays out the lines it shows.
bool FillViewDocument(QTextDocument* document, const QString& shown, const QList<qint64>& joins,
                      const CancelToken& cancel) {
  QTextCursor cursor(document);
  constexpr qsizetype kChunk = 262144;
  for (qsizetype at = 0; at < shown.size() && !cancel.IsCancelled(); at += kChunk) {
    qsizetype length = std::min(kChunk, shown.size() - at);
    // Never split a surrogate pair between two insertions.
    if (at + length < shown.size() && shown[at + length - 1].isHighSurrogate()) ++length;
    QString chunk = shown.mid(at, length);
    TextViewPieces::ShowJoins(chunk, at, joins);
    cursor.insertText(chunk);
    at += length - kChunk;
  }
  if (cancel.IsCancelled()) return false;
  if (!joins.isEmpty()) TextEditorView::CountJoinedLines(document);
  return true;
}

// Once a long text's document is gone, its memory is handed back, off the main thread.
void ReturnMemoryOnceGone(QTextDocument* document) {
  QObject::connect(document, &QObject::destroyed, qApp, [] {
    QTimer::singleShot(0, qApp, [] {
      try {
        WorkerThread::Start(ReturnFreedMemory);
      } catch (const RuntimeException&) {
        // kept for the next document instead
      }
    });
  });
}

}  // namespace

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
    const TextLineIndex& lines = mDocument.LineIndex();
    if (lines.LineIndexForCharIndex(keptTo) - lines.LineIndexForCharIndex(keptFrom) > TextViewPieces::kJoinLines &&
        JoinsLines()) {
      // Very many lines to show afresh: the whole view is laid out again, its lines joined.
      SetViewText();
      mIgnoreTextChange = ignored;
      return;
    }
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
  if (scroll) txtEditor->ShowCaret();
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
  // The document is laid out at the view's width from the start, and the view has its width
  // for the text once the text is counted (the gutter's width follows its lines) and a window
  // still to be shown is shown, which the open does next: the build starts after that.
  const qint64 waiting = ++mViewBuildWaiting;
  QMetaObject::invokeMethod(this, [this, waiting] { StartWaitingViewBuild(waiting); }, Qt::QueuedConnection);
  UpdateTextIOControls();
}

void wndTextEditor::StartWaitingViewBuild(qint64 waiting) {
  if (waiting != mViewBuildWaiting || !mDocumentBuilding || mTextIOClosed) return;
  ++mViewBuildWaiting;  // started: a later call for it does nothing
  try {
    StartViewDocument();
  } catch (const RuntimeException&) {
    FillViewHere();
  }
}

void wndTextEditor::StartViewDocument() {
  if (cnvLineNumbers->isVisible()) UpdateGutter();
  // The worker alone touches the document until it hands it back; one never handed back is
  // deleted on the main thread, where it lives.
  auto document = std::make_shared<std::unique_ptr<QTextDocument, TextEditorWork::LaterDelete>>(NewViewDocument(*txtEditor));
  // Read here once the build is taken; each build has its own.
  auto joins = std::make_shared<QList<qint64>>();
  const bool join = JoinsLines();
  mDocumentBuildGeneration = mWork.StartViewBuild(mDocument.Text(), [document, joins, join](const QString& view, const CancelToken& cancel) -> QObject* {
    if (join) *joins = TextViewPieces::JoinLines(view);
    return FillViewDocument(document->get(), view, *joins, cancel) ? document->release() : nullptr;
  });
  mViewBuildJoins = std::move(joins);
  WatchWork();
}

void wndTextEditor::FillViewHere() {
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  SetViewText();
  mIgnoreTextChange = ignored;
  mDocumentBuilding = false;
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
      QList<qint64> joins = mViewBuildJoins ? std::move(*mViewBuildJoins) : QList<qint64>();
      mViewBuildJoins.reset();
      DocumentBuilt(document, std::move(build->breaks), std::move(joins), build->generation);
    } else if (build->generation == mDocumentBuildGeneration && mDocumentBuilding && !mTextIOClosed) {
      // The worker could not build it: the view is filled here, as for a short text.
      FillViewHere();
    }
  }
  // An ended step's answer goes to the completion handler; one that ended without an answer is
  // reported there as one that gave no usable result.
  std::optional<TextIO::Reply> reply;
  if (mWork.TakeFileResult(reply)) TextIOFinished(std::move(reply));
  if (!mWork.Running()) tmrWork.stop();
}

void wndTextEditor::SetViewText() {
  const QString shown = mDocument.LayOutView(JoinsLines());
  const QList<qint64>& joins = mDocument.Pieces().Joins();
  if (joins.isEmpty()) {
    txtEditor->setPlainText(shown);
    return;
  }
  QTextDocument* document = NewViewDocument(*txtEditor);
  FillViewDocument(document, shown, joins, CancelToken());
  // Where setting the text leaves them: at the start.
  ShowViewDocument(document, 0, 0, 0);
}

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

void wndTextEditor::DocumentBuilt(QTextDocument* document, QList<qint64> breaks, QList<qint64> joins,
                                  qint64 buildGeneration) {
  if (mTextIOClosed || buildGeneration != mDocumentBuildGeneration) {
    document->deleteLater();
    return;
  }
  // The first lines were shown meanwhile: the caret, the selection and the scroll stay.
  const QTextCursor was = txtEditor->textCursor();
  // The pieces first: laying the document out afresh counts its joined lines.
  mDocument.Pieces().Reset(std::move(breaks), std::move(joins));
  ShowViewDocument(document, was.anchor(), was.position(), txtEditor->verticalScrollBar()->value());
  mDocumentBuilding = false;
  UpdateTextIOControls();
  QueueUpdate();
}

void wndTextEditor::ShowViewDocument(QTextDocument* document, int anchor, int position, int scrolledTo) {
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  // The view deletes a document of its own when it is replaced; one built here is ours to delete.
  QPointer<QTextDocument> old = txtEditor->document();
  const bool ours = old && old->parent() == txtEditor;
  document->setParent(txtEditor);
  ReturnMemoryOnceGone(document);
  txtEditor->TakeDocument(document);
  if (ours && old && old != document) old->deleteLater();
  QTextCursor cursor(document);
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  txtEditor->setTextCursor(cursor);
  txtEditor->verticalScrollBar()->setValue(scrolledTo);
  mIgnoreTextChange = ignored;
  ConnectDocument();
  SetShowInvisibles(txtEditor->ShowInvisibles);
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

void wndTextEditor::UnshareTextSoon() {
  // A save or a snapshot shares the kept text; the next keystroke would copy all of it on the
  // main thread. A worker makes that copy instead and it is swapped in while nothing changed.
  if (mDocument.Text().size() < kBackgroundViewBuild) return;
  mWork.StartCopy(mDocument.Text(), mTextSerial);
  WatchWork();
}
