/*
 * Runs a text area on QTextEdit with two ways to undo: the framework's own stack, or whole-value
 * snapshots kept in mHistory. The first show prepares one of them and then announces the opening.
 * Edits come back through the textChanged signal, where a single-line area may record a snapshot,
 * drop a trailing line end and raise its action. Setting text raises that same signal at once, so
 * code that replaces the text must expect the handler to run inside it. Menu bar commands, the
 * contextual menu and keys end in the same editing methods.
 */
#include "controls/TextAreaUndo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

#include "controls/NumberEntry.h"
#include "controls/Speech.h"
#include "controls/TextEditing.h"
#include "core/UniversalExtension.h"

namespace {

bool SameCaption(const QString& a, const char* b) {
  return QString::compare(a, QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Time in sixtieths of a second since the first call: 500 ms gives 30.
double SystemTicks() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return static_cast<double>(clock.elapsed()) * 60.0 / 1000.0;
}

qint64 AlignmentCode(const QTextBlockFormat& format) {
  // An unset alignment would read as left, so the property is tested first: -1 means unset, -2 an
  // alignment without a code here, such as justified.
  if (!format.hasProperty(QTextFormat::BlockAlignment)) return -1;
  const Qt::Alignment horizontal = format.alignment() & Qt::AlignHorizontal_Mask;
  if (horizontal == Qt::AlignLeft || horizontal == Qt::AlignLeading) return 0;
  if (horizontal == Qt::AlignHCenter) return 1;
  if (horizontal == Qt::AlignRight || horizontal == Qt::AlignTrailing) return 2;
  return -2;
}

QAction* Append(QMenu& menu, const QString& caption, bool enabled) {
  QAction* action = menu.addAction(caption);
  // The caption travels as the action's data too, because HandleMenuAction picks the command by
  // it.
  action->setData(caption);
  action->setEnabled(enabled);
  return action;
}

}  // namespace

// Only switches items on, never off, and skips those the menu bar lacks. The submenu comes on as
// soon as one item inside it is usable.
void TextAreaMenuBar::EnableSpeechItems(bool speakable) const {
  if (SpeechStartSpeaking && speakable) SpeechStartSpeaking->setEnabled(true);
  if (SpeechStopSpeaking) SpeechStopSpeaking->setEnabled(true);
  if (EditSpeech && (SpeechStopSpeaking || (SpeechStartSpeaking && speakable))) EditSpeech->setEnabled(true);
}

// Event_MouseDown calls the clock without testing it, so a replacement must be callable. FindPanel
// may stay empty: the find commands then use DefaultFindPanel.
std::function<double()> TextAreaUndo::TickClock = SystemTicks;
std::function<void(TextAreaUndo& area, int action)> TextAreaUndo::FindPanel;

// Joins the paragraphs with one line feed each, so an index into this string is also a cursor
// position: in "ab" and "c" the c is at 3 in both. SetSelection relies on that.
QString TextAreaUndo::Text() const {
  QString text;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    if (block != document()->begin()) text += QLatin1Char('\n');
    text += block.text();
  }
  return text;
}

TextAreaUndo::TextAreaUndo(QWidget* parent, bool multiLine, bool useNativeTextServices)
    : QTextEdit(parent), mMultiLine(multiLine), mUseNativeTextServices(useNativeTextServices) {
  setAcceptRichText(false);
  // The framework's stack stays off until Event_Opening switches it on, so text filled in before
  // the first show is no undo step.
  setUndoRedoEnabled(false);
  if (!mMultiLine) {
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFixedHeight(fontMetrics().height() + 2 * (frameWidth() + 4));
  }
  connect(this, &QTextEdit::textChanged, this, [this] { Event_TextChanged(); });
}

// ---- Text and selection ---------------------------------------------------------------------

void TextAreaUndo::SetText(const QString& text) {
  setPlainText(text);
  FixScrollbars();
}

QString TextAreaUndo::SelectedText() const {
  // Paragraph separators come back as line feeds, as the text itself reads.
  return textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

void TextAreaUndo::SetSelectedText(const QString& text) {
  // textCursor() returns a copy, so the changed cursor has to be set back. insertText replaces the
  // selection, and an empty text just deletes it.
  QTextCursor cursor = textCursor();
  cursor.insertText(text);
  setTextCursor(cursor);
  FixScrollbars();
}

void TextAreaUndo::AddText(const QString& text) {
  // A cursor of its own appends at the end without replacing what the user has selected.
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  FixScrollbars();
}

void TextAreaUndo::Paste() {
  paste();
  FixScrollbars();
}

int TextAreaUndo::SelStart() const { return textCursor().selectionStart(); }

int TextAreaUndo::SelLength() const { return textCursor().selectionEnd() - textCursor().selectionStart(); }

void TextAreaUndo::SetSelection(int start, int length) {
  QTextCursor cursor = textCursor();
  const int end = static_cast<int>(Text().size());
  // The start is clamped before the length is added. In a text of 5, start -2 with length 3
  // selects 0 to 3, and start 3 with length 9 selects 3 to 5. A negative length counts as 0.
  start = std::clamp(start, 0, end);
  cursor.setPosition(start);
  cursor.setPosition(std::clamp(start + std::max(0, length), 0, end), QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void TextAreaUndo::SetSelStart(int start) { SetSelection(start, 0); }

void TextAreaUndo::SetSelLength(int length) { SetSelection(SelStart(), length); }

void TextAreaUndo::SaveSelectionBRV() {
  SavedSelStart = SelStart();
  SavedSelLength = SelLength();
}

void TextAreaUndo::RestoreSelectionBRV() {
  // The start must come first: setting it collapses the selection, and the length is then measured
  // from it.
  SetSelStart(SavedSelStart);
  SetSelLength(SavedSelLength);
}

// ---- History ----------------------------------------------------------------------------------

void TextAreaUndo::TakeSnapshot() {
  mHistory.Take(CurrentSnapshot());
}

// The HTML stays empty for unstyled text and UndoAction then restores from the plain text, which
// is also what Snapshots() lists.
TextAreaUndo::Snapshot TextAreaUndo::CurrentSnapshot() const {
  return {Text(), StyledText() ? toHtml() : QString(), UniversalExtension::JoinIntegerArrayBRV(ParaghraphAlignments(), ",")};
}

QStringList TextAreaUndo::Snapshots() const {
  QStringList texts;
  for (const Snapshot& snapshot : mHistory.All()) texts.append(snapshot.text);
  return texts;
}

// Makes the present text the only snapshot, so undo can return to it but not past it, and the base
// that Event_TextChanged compares with.
void TextAreaUndo::ResetHistory() {
  if (NativeUndo() || DisableUndo) return;
  mHistory.Reset(CurrentSnapshot());
  sLastText = Text();
}

void TextAreaUndo::UndoAction() {
  if (isReadOnly() || DisableUndo) return;
  if (NativeUndo()) {
    undo();
    return;
  }
  // The last snapshot is the current value, so a history of "a", "ab", "abc" drops "abc" and
  // yields "ab". With a single snapshot nothing is returned and the text stays as it is.
  const std::optional<Snapshot> previous = mHistory.StepBack();
  if (!previous) return;
  const int scroll = verticalScrollBar()->value();
  // Replacing the text raises textChanged before the call returns. Without this flag the handler
  // would record the restored value as a new snapshot.
  Undoing = true;
  if (StyledText()) {
    setHtml(previous->html);
    SetParaghraphAlignments(UniversalExtension::SplitIntegerArrayBRV(previous->alignments, ","));
  } else {
    SetText(previous->text);
  }
  SetSelStart(static_cast<int>(Text().size()));
  Undoing = false;
  // Replacing the text and moving the caret to the end can scroll the view, so the earlier
  // position is put back last.
  if (verticalScrollBar()->value() != scroll) verticalScrollBar()->setValue(scroll);
}

// ---- Paragraph alignments ----------------------------------------------------------------------

QList<qint64> TextAreaUndo::ParaghraphAlignments() const {
  // One code per paragraph, in order. Unstyled areas and those without native text services give
  // an empty list, for which SetParaghraphAlignments changes nothing.
  QList<qint64> codes;
  if (!StyledText() || !mUseNativeTextServices) return codes;
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    codes.append(AlignmentCode(block.blockFormat()));
  return codes;
}

void TextAreaUndo::SetParaghraphAlignments(const QList<qint64>& codes) {
  if (!StyledText()) return;
  int index = 0;
  // Stops at the shorter of the two: extra codes are ignored and extra paragraphs keep their
  // format.
  for (QTextBlock block = document()->begin(); block.isValid() && index < codes.size(); block = block.next(), ++index) {
    QTextBlockFormat format = block.blockFormat();
    switch (codes[index]) {
      case 0: format.setAlignment(Qt::AlignLeft); break;
      case 1: format.setAlignment(Qt::AlignHCenter); break;
      case 2: format.setAlignment(Qt::AlignRight); break;
      case -1: case -2: format.clearProperty(QTextFormat::BlockAlignment); break;
      // This continues the for loop, not the switch: a paragraph with an unknown code is left
      // alone, while block and index still advance together.
      default: continue;
    }
    QTextCursor cursor(block);
    cursor.setBlockFormat(format);
  }
}

// ---- Replacing and styles --------------------------------------------------------------------

void TextAreaUndo::StyleReplace(const QString& find, const QString& replacement) {
  if (isReadOnly()) return;
  // The replacement works through this area's own reader, selector and inserter. Inserting at a
  // selection leaves the formatting of the other text alone, which setting the whole text would
  // not.
  TextEditing::Replace([this] { return Text(); }, [this](int start, int length) { SetSelection(start, length); },
                       [this](const QString& text) { SetSelectedText(text); }, find, replacement, false);
}

void TextAreaUndo::StyleReplaceAll(const QString& find, const QString& replacement) {
  if (isReadOnly()) return;
  TextEditing::Replace([this] { return Text(); }, [this](int start, int length) { SetSelection(start, length); },
                       [this](const QString& text) { SetSelectedText(text); }, find, replacement, true);
}

// With a selection of mixed styles, the format at the cursor's end of it decides, not every
// character. Without a selection the style getters answer false, and the setters do nothing, so
// they don't change the format of text typed next.
bool TextAreaUndo::SelBold() const { return SelLength() > 0 && textCursor().charFormat().fontWeight() >= QFont::Bold; }
void TextAreaUndo::SetSelBold(bool bold) {
  if (SelLength() > 0) setFontWeight(bold ? QFont::Bold : QFont::Normal);
}
bool TextAreaUndo::SelItalic() const { return SelLength() > 0 && textCursor().charFormat().fontItalic(); }
void TextAreaUndo::SetSelItalic(bool italic) {
  if (SelLength() > 0) setFontItalic(italic);
}
bool TextAreaUndo::SelUnderline() const { return SelLength() > 0 && textCursor().charFormat().fontUnderline(); }
void TextAreaUndo::SetSelUnderline(bool underline) {
  if (SelLength() > 0) setFontUnderline(underline);
}
Qt::Alignment TextAreaUndo::SelAlignment() const { return SelLength() > 0 ? alignment() : Qt::AlignLeft; }
void TextAreaUndo::SetSelAlignment(Qt::Alignment value) {
  if (SelLength() > 0) setAlignment(value);
}

// Calls may nest, and only the outermost pair opens and closes the edit block: begin, begin, end,
// end takes the depth through 1, 2, 1, 0. The cursor is a member because the same one must close
// the block it opened.
void TextAreaUndo::CocoaBeginEditingBRV() {
  if (mEditingDepth++ == 0) {
    mEditingCursor = QTextCursor(document());
    mEditingCursor.beginEditBlock();
  }
}

void TextAreaUndo::CocoaEndEditingBRV() {
  // An end without a begin is ignored, so the depth can't go below zero.
  if (mEditingDepth == 0) return;
  if (--mEditingDepth == 0) mEditingCursor.endEditBlock();
}

void TextAreaUndo::FixScrollbars() {
  // The editor lays out again on its own; asking for a repaint brings the scroll bars along.
  if (!window() || !mMultiLine) return;
  viewport()->update();
}

// ---- Events ------------------------------------------------------------------------------------

void TextAreaUndo::Event_Opening() {
  // ResetHistory does nothing by itself where undo is native or disabled. Either choice is made
  // before Opening is emitted, so text a handler sets there comes after the starting point.
  if (mUseNativeTextServices && mMultiLine && !isReadOnly())
    setUndoRedoEnabled(true);
  else
    ResetHistory();
  Q_EMIT Opening();
}

void TextAreaUndo::Event_TextChanged() {
  // Only a single-line area outside native text services records its own changes here; an undo in
  // progress is left out.
  if (!DisableUndo && !mUseNativeTextServices && !mMultiLine && !Undoing) {
    // Exact comparison: a change of letter case is a change that can be undone.
    if (Text() != sLastText) {
      TakeSnapshot();
    }
    sLastText = Text();
  }
  if (!mMultiLine) {
    const QString text = Text();
    if (const qsizetype cut = TextEditing::TrailingLineEndLength(text)) {
      // For "12" plus a line feed, a cut of 1 keeps "12". SetText runs this handler again from
      // within, so that inner call emits TextChanged first, then follow Action and this call's own
      // TextChanged.
      SetText(text.left(text.size() - cut));
      SetSelStart(static_cast<int>(Text().size()));
      verticalScrollBar()->setValue(0);
      Q_EMIT Action();
    }
  }
  Q_EMIT TextChanged();
}

void TextAreaUndo::Event_FocusReceived() {
  HasFocus = true;
  Q_EMIT FocusReceived();
}

void TextAreaUndo::Event_FocusLost() {
  HasFocus = false;
  // Collapses to the selection's start. This and the field check come before FocusLost is emitted,
  // so its handlers read the final text.
  if (!mKeepSelectionOnLosingFocus && SelLength() > 0) SetSelection(SelStart(), 0);
  ValidateFieldBRV();
  Q_EMIT FocusLost();
}

void TextAreaUndo::showEvent(QShowEvent* event) {
  QTextEdit::showEvent(event);
  // Show events come each time the widget reappears; the opening belongs to the first alone.
  if (mOpened) return;
  mOpened = true;
  Event_Opening();
}

void TextAreaUndo::focusInEvent(QFocusEvent* event) {
  QTextEdit::focusInEvent(event);
  if (!HasFocus) Event_FocusReceived();
}

void TextAreaUndo::focusOutEvent(QFocusEvent* event) {
  // Keep the selection's look while it is collapsed below, not the editor's own.
  QTextEdit::focusOutEvent(event);
  // A popup such as the contextual menu takes the focus only for a while. HasFocus stays true, so
  // the selection survives for the menu's commands, the field is not checked yet, and the
  // returning focus is not announced again.
  if (event->reason() == Qt::PopupFocusReason) return;
  if (HasFocus) Event_FocusLost();
}

// ---- Menu bar -----------------------------------------------------------------------------------

void TextAreaUndo::Event_MenuBarSelected(const TextAreaMenuBar& menuBar) {
  const bool hasText = !Text().isEmpty();
  // A read-only area leaves the undo and find items as they were. Each item is tested, since a
  // menu bar need not have all of them.
  if (!isReadOnly() && menuBar.EditUndo) {
    if (NativeUndo()) {
      menuBar.EditUndo->setEnabled(document()->isUndoAvailable());
      for (QAction* item : {menuBar.EditFind.data(), menuBar.FindNext.data(), menuBar.FindPrevious.data(),
                            menuBar.EditFindSubMenu.data()})
        if (item) item->setEnabled(true);
    } else {
      // Two snapshots are the least that allow a step back, as the last one is the current value.
      menuBar.EditUndo->setEnabled(SnapshotCount() >= 2);
    }
  }
  // Off when the text is empty or already selected in full.
  if (menuBar.EditSelectAll) menuBar.EditSelectAll->setEnabled(hasText && SelLength() != Text().size());
  menuBar.EnableSpeechItems(hasText);
  Q_EMIT MenuBarSelected();
}

bool TextAreaUndo::_EditUndo_Action() {
  UndoAction();
  return true;
}

bool TextAreaUndo::_EditCut_Action() {
  if (mMultiLine) {
    cut();
  } else {
    QApplication::clipboard()->setText(SelectedText());
    SetSelectedText(QString());
  }
  return true;
}

bool TextAreaUndo::_EditPaste_Action() {
  if (mMultiLine)
    paste();
  else
    Paste();
  return true;
}

bool TextAreaUndo::_EditClear_Action() {
  if (mMultiLine)
    textCursor().removeSelectedText();
  else
    SetSelectedText(QString());
  return true;
}

bool TextAreaUndo::_EditSelectAll_Action() {
  selectAll();
  return true;
}

void TextAreaUndo::DefaultFindPanel(int action) {
  // Action 1 asks for a text and then searches; 2 searches forward and 3 backward for the text
  // asked for last.
  if (action == 1) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Find:"),
                                               QLineEdit::Normal, mLastFind, &ok);
    // Cancelling or entering nothing keeps the earlier search text for later searches.
    if (!ok || text.isEmpty()) return;
    mLastFind = text;
  }
  if (mLastFind.isEmpty()) return;
  // The search starts from the cursor and does not wrap round at the end of the text; a miss
  // leaves the cursor where it is.
  find(mLastFind, action == 3 ? QTextDocument::FindBackward : QTextDocument::FindFlags());
}

bool TextAreaUndo::_EditFind_Action() {
  FindPanel ? FindPanel(*this, 1) : DefaultFindPanel(1);
  return true;
}

bool TextAreaUndo::_FindNext_Action() {
  FindPanel ? FindPanel(*this, 2) : DefaultFindPanel(2);
  return true;
}

bool TextAreaUndo::_FindPrevious_Action() {
  FindPanel ? FindPanel(*this, 3) : DefaultFindPanel(3);
  return true;
}

bool TextAreaUndo::_SpeechStartSpeaking_Action() {
  // Speaks the selection if there is one, else the whole text.
  Speech::Speak(SelLength() != 0 ? SelectedText() : Text());
  return true;
}

bool TextAreaUndo::_SpeechStopSpeaking_Action() {
  Speech::Stop();
  return true;
}

// ---- Contextual menu ----------------------------------------------------------------------------

void TextAreaUndo::CreatePopup(QMenu& base) const {
  // The captions here are also the commands: each must match a comparison in HandleMenuAction, or
  // choosing the item does nothing.
  const bool writable = !isReadOnly();
  const int length = SelLength();
  const QString text = Text();
  if (!DisableUndo) Append(base, QStringLiteral("Undo"), writable && SnapshotCount() >= 2);
  base.addSeparator();
  Append(base, QStringLiteral("Cut"), writable && length != 0);
  Append(base, QStringLiteral("Copy"), length != 0);
  Append(base, QStringLiteral("Paste"), writable && !QApplication::clipboard()->text().isEmpty());
  Append(base, QStringLiteral("Delete"), writable && length != 0);
  base.addSeparator();
  // Offered only while some text is still unselected.
  Append(base, QStringLiteral("Select All"), length != text.size() && !text.isEmpty());
  base.addSeparator();
  QMenu* speech = base.addMenu(QStringLiteral("Speech"));
  Append(*speech, QStringLiteral("Start Speaking"), !text.isEmpty());
  Append(*speech, QStringLiteral("Stop Speaking"), true);
}

void TextAreaUndo::HandleMenuAction(const QString& tag) {
  QClipboard* clipboard = QApplication::clipboard();
  // QTextEdit's cut() and paste() refuse to change a read-only area by themselves. Edits made
  // through a cursor do not, so those branches test this first.
  const bool readOnly = isReadOnly();
  if (SameCaption(tag, "Undo")) {
    UndoAction();
  } else if (SameCaption(tag, "Cut")) {
    if (mMultiLine) {
      cut();
    } else if (!readOnly) {
      clipboard->setText(SelectedText());
      SetSelectedText(QString());
    }
  } else if (SameCaption(tag, "Copy")) {
    if (mMultiLine)
      copy();
    else
      clipboard->setText(SelectedText());
  } else if (SameCaption(tag, "Paste")) {
    if (mMultiLine)
      paste();
    else if (!readOnly)
      SetSelectedText(clipboard->text());
  } else if (SameCaption(tag, "Delete")) {
    if (mMultiLine) {
      if (!readOnly) textCursor().removeSelectedText();
    } else if (!readOnly) {
      SetSelectedText(QString());
    }
  } else if (SameCaption(tag, "Select All")) {
    selectAll();
  } else if (SameCaption(tag, "Start Speaking")) {
    _SpeechStartSpeaking_Action();
  } else if (SameCaption(tag, "Stop Speaking")) {
    _SpeechStopSpeaking_Action();
  }
}

void TextAreaUndo::contextMenuEvent(QContextMenuEvent* event) {
  // With native text services the framework's own menu appears, and CreatePopup is not used.
  if (mUseNativeTextServices) {
    QTextEdit::contextMenuEvent(event);
    return;
  }
  QMenu menu;
  CreatePopup(menu);
  // exec() waits for the choice and returns null when the menu is dismissed. The chosen action
  // belongs to the local menu, so its data is read while that still exists.
  if (QAction* chosen = menu.exec(event->globalPos())) HandleMenuAction(chosen->data().toString());
  event->accept();
}

// ---- Keys, mouse and numbers ---------------------------------------------------------------------

bool TextAreaUndo::Event_KeyDown(const QString& key) {
  bool handled = false;
  // Handlers go first and can take the key, which then raises no Action and skips the entry rules.
  Q_EMIT KeyDown(key, handled);
  if (handled) return true;
  // Keys that carry no text, such as the arrows, count as 0.
  const int code = key.isEmpty() ? 0 : key.at(0).unicode();
  // Comes before the entry rules, so Return raises Action whether or not they swallow it.
  if (!mMultiLine && (code == 3 || code == 13)) Q_EMIT Action();
  return Entry().Swallows(key, Text(), SelStart());
}

void TextAreaUndo::keyPressEvent(QKeyEvent* event) {
  if (mMultiLine && !tabChangesFocus() && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
      (event->modifiers() & Qt::ControlModifier)) {
    // Where Tab is text, Ctrl+Tab and Ctrl+Shift+Tab leave the area, as in the text editor.
    event->accept();
    // QTextEdit's own version refuses to move on while Tab is text, so the QWidget one is called
    // by name. Shift+Tab may arrive as Backtab or as Tab with Shift; both go backward.
    QWidget::focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  if (Event_KeyDown(event->text())) {
    event->accept();
    return;
  }
  // A single-line area takes no line end from the keyboard: Return and Enter are its Action.
  if (!mMultiLine && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

bool TextAreaUndo::Event_MouseDown(int x, int y) {
  // The earlier time is kept before it is overwritten. A press that a handler takes still stores
  // its time, so it can be the first of a pair.
  const double previous = LastMouseDownTicks;
  LastMouseDownTicks = TickClock();
  bool handled = false;
  Q_EMIT MouseDown(x, y, handled);
  if (handled) return true;
  // Presses at ticks 100 and 150 are 50 apart, within the 60 that make one second, and raise
  // DoubleClick. The time then becomes -1, so a third press at 170 starts a new pair instead of
  // doubling again.
  if (previous >= 0 && LastMouseDownTicks - previous <= 60) {
    Q_EMIT DoubleClick(x, y);
    LastMouseDownTicks = -1;
  }
  return false;
}

void TextAreaUndo::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (Event_MouseDown(at.x(), at.y())) {
    event->accept();
    return;
  }
  QTextEdit::mousePressEvent(event);
}

// Built anew for each use, so a changed field setting applies from the next key or check.
NumberEntry TextAreaUndo::Entry() const {
  NumberEntry entry;
  entry.NumberField = NumberField;
  entry.CurrencyField = CurrencyField;
  entry.AllowNegative = NumberFieldAllowNegative;
  entry.AllowDecimal = NumberFieldAllowDecimal;
  entry.AllowEmpty = NumberFieldAllowEmpty;
  return entry;
}

void TextAreaUndo::ValidateFieldBRV() {
  // Without a normalised value the text stays untouched; otherwise SetText passes through
  // Event_TextChanged like any other edit.
  if (const std::optional<QString> text = Entry().Normalised(Text())) SetText(*text);
}
