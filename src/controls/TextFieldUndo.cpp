/*
 * Routes changes of the text through textChanged, where a snapshot is taken, a trailing line end
 * is cut off and the field's own TextChanged goes out; undo writes an older snapshot back along
 * the same path with Undoing set. Keys and mouse presses are offered to the owner by a signal
 * first, then to the field's modes, and reach the base editor only if neither takes them. The
 * first show sets the starting point of the history, and losing the focus normalises the entry
 * before listeners hear of it.
 */
#include "controls/TextFieldUndo.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QUrl>

#include "controls/Speech.h"
#include "controls/TextEditing.h"
#include "windows/FieldLength.h"

std::function<void(const QUrl& url)> TextFieldUndo::OpenURL = [](const QUrl& url) {
  QDesktopServices::openUrl(url);
};

TextFieldUndo::TextFieldUndo(QWidget* parent) : QLineEdit(parent) {
  // No limit unless a field sets its own.
  FieldLength::Unlimit(this);
  connect(this, &QLineEdit::textChanged, this, [this](const QString&) { Event_TextChanged(); });
}

void TextFieldUndo::ResetHistory() {
  mHistory.Reset(text());
  sLastText = text();
}

void TextFieldUndo::Event_TextChanged() {
  const QString current = text();
  // Exact comparison: a change of letter case is a change that can be undone.
  if (!Undoing && current != sLastText) {
    mHistory.Take(current);
  }
  // One line end goes per pass, so "ab\n\n" becomes "ab\n" and then "ab". The innermost pass
  // updates sLastText and emits TextChanged; the return keeps the outer passes from emitting it
  // again or putting the longer text back into sLastText.
  if (const qsizetype cut = TextEditing::TrailingLineEndLength(current)) {
    // The shortened text is a change of its own, handled by a nested pass.
    setText(current.left(current.size() - cut));
    setCursorPosition(static_cast<int>(text().size()));
    return;
  }
  sLastText = current;
  Q_EMIT TextChanged();
}

void TextFieldUndo::UndoAction() {
  if (isReadOnly()) return;
  const std::optional<QString> previous = mHistory.StepBack();
  if (!previous) return;
  // setText runs Event_TextChanged before it returns, so the flag must be up by then, or the
  // restored text would be taken as a new snapshot. sLastText still follows the restored text.
  Undoing = true;
  setText(*previous);
  setCursorPosition(static_cast<int>(text().size()));
  Undoing = false;
}

// Without a selection QLineEdit reports a start of -1, so the cursor position stands in for it.
int TextFieldUndo::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int TextFieldUndo::SelLength() const { return hasSelectedText() ? selectionLength() : 0; }

void TextFieldUndo::SetSelection(int start, int length) {
  if (length > 0)
    setSelection(start, length);
  else
    setCursorPosition(start);
}

NumberEntry TextFieldUndo::Entry() const {
  NumberEntry entry;
  entry.NumberField = NumberField;
  entry.CurrencyField = CurrencyField;
  entry.AllowNegative = NumberFieldAllowNegative;
  entry.AllowDecimal = NumberFieldAllowDecimal;
  entry.AllowEmpty = NumberFieldAllowEmpty;
  entry.AllowFirstPlus = NumberFieldAllowFirstPlus;
  return entry;
}

void TextFieldUndo::ValidateFieldBRV() {
  // No value from Normalised means the text stays as typed. A normalised text is set like any
  // other change, so it enters the history and can be undone.
  if (const std::optional<QString> normalised = Entry().Normalised(text())) setText(*normalised);
}

bool TextFieldUndo::Password() const { return echoMode() == QLineEdit::Password; }

void TextFieldUndo::SetPassword(bool password) {
  // Other echo modes count as no password, so SetPassword(false) leaves them alone rather than
  // forcing the normal mode.
  if (password == Password()) return;
  setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

void TextFieldUndo::ApplyClipping() {
  if (!HasBorder && !AllowFocusRing) SetClipsToBounds(true);
}

void TextFieldUndo::SetClipsToBounds(bool clip) {
  // Child widgets never draw outside their parent here; the flag only records the request.
  mClipsToBounds = clip;
  setFrame(HasBorder);
}

void TextFieldUndo::SetFocus() {
  setFocus(Qt::OtherFocusReason);
  ApplyClipping();
}

void TextFieldUndo::StyleReplace(const QString& find, const QString& replacement) {
  if (isReadOnly()) return;
  TextEditing::Replace([this] { return text(); }, [this](int start, int length) { setSelection(start, length); },
                       [this](const QString& value) { insert(value); }, find, replacement, false);
}

// Each insert raises textChanged on its own, so three replacements reach the history as three
// changes, not as one step.
void TextFieldUndo::StyleReplaceAll(const QString& find, const QString& replacement) {
  if (isReadOnly()) return;
  TextEditing::Replace([this] { return text(); }, [this](int start, int length) { setSelection(start, length); },
                       [this](const QString& value) { insert(value); }, find, replacement, true);
}

void TextFieldUndo::Event_MenuBarSelected(const TextAreaMenuBar& menuBar) {
  const bool hasText = !text().isEmpty();
  const bool speakable = hasText && !Password();
  // Items are only switched on here, never off, so the menu must start from a disabled state for
  // these conditions to show.
  if (menuBar.EditUndo && !isReadOnly() && mHistory.CanUndo()) menuBar.EditUndo->setEnabled(true);
  if (menuBar.EditSelectAll && hasText && SelLength() != text().size()) menuBar.EditSelectAll->setEnabled(true);
  menuBar.EnableSpeechItems(speakable);
  Q_EMIT MenuBarSelected();
}

bool TextFieldUndo::_EditUndo_Action() {
  UndoAction();
  return true;
}

bool TextFieldUndo::_EditSelectAll_Action() {
  selectAll();
  return true;
}

bool TextFieldUndo::_SpeechStartSpeaking_Action() {
  if (!Password()) Speech::Speak(SelLength() > 0 ? selectedText() : text());
  return true;
}

bool TextFieldUndo::_SpeechStopSpeaking_Action() {
  Speech::Stop();
  return true;
}

bool TextFieldUndo::Event_KeyDown(const QString& key) {
  bool handled = false;
  Q_EMIT KeyDown(key, handled);
  if (handled) return true;
  // Keys that produce no text, such as the arrows, get code 0; they pass the Enter test and still
  // go to the number entry filter.
  const int code = key.isEmpty() ? 0 : key.at(0).unicode();
  if (CaptureEnterKey && (code == 13 || code == 3)) {
    Q_EMIT Action();
    return true;
  }
  return Entry().Swallows(key, text(), SelStart());
}

void TextFieldUndo::keyPressEvent(QKeyEvent* event) {
  // One history: the editor's own undo key goes to the field's snapshots.
  if (event->matches(QKeySequence::Undo)) {
    _EditUndo_Action();
    event->accept();
    return;
  }
  // The undo key has returned by now, so the owner's KeyDown handlers are not asked about it.
  if (Event_KeyDown(event->text())) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

QUrl TextFieldUndo::PressedURL() const {
  const QString current = text();
  // Percent-encoding turns a space into %20 but leaves the @ as it is, because the mail address
  // needs it as its separator.
  if (current.contains(u'@'))
    return QUrl(QStringLiteral("mailto:") + QString::fromUtf8(QUrl::toPercentEncoding(current, "@")));
  if (current.contains(QLatin1String("://"))) return QUrl(current);
  return QUrl(QStringLiteral("http://") + current);
}

void TextFieldUndo::SetTextColour(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Text, colour);
  setPalette(colours);
}

void TextFieldUndo::mousePressEvent(QMouseEvent* event) {
  const double previous = LastMouseDownTicks;
  LastMouseDownTicks = TextAreaUndo::TickClock();
  const QPoint at = event->position().toPoint();
  bool handled = false;
  Q_EMIT MouseDown(at.x(), at.y(), handled);
  // Remembered until the release, so that the base editor sees both halves of a click or neither.
  mPressTaken = handled;
  if (!handled) {
    // Ticks are 1/60 s, so two presses at most one second apart make a pair. Presses at 100 and
    // 150 emit DoublePressed and store -1; a third at 170 then finds a negative previous time and
    // starts a new pair instead of completing a second one.
    if (previous >= 0 && LastMouseDownTicks - previous <= 60) {
      Q_EMIT DoublePressed(at.x(), at.y());
      LastMouseDownTicks = -1;
    }
    // Qt reports the Command key as ControlModifier on macOS. The press only colours the text; the
    // URL is opened on release.
    if (URLField && !text().isEmpty() && (event->modifiers() & Qt::ControlModifier)) {
      SetTextColour(QColor(255, 0, 0));
      mPressTaken = true;
    }
  }
  if (mPressTaken) {
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void TextFieldUndo::mouseReleaseEvent(QMouseEvent* event) {
  if (!mPressTaken) {
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  mPressTaken = false;
  if (URLField) {
    SetTextColour(QColor(0, 0, 255));
    if (!text().isEmpty()) OpenURL(PressedURL());
  }
  event->accept();
}

void TextFieldUndo::contextMenuEvent(QContextMenuEvent* event) {
  // No menu of its own: the editor's standard one.
  QLineEdit::contextMenuEvent(event);
}

void TextFieldUndo::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  if (mOpened) return;
  mOpened = true;
  if (URLField) {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    SetTextColour(QColor(0, 0, 255));
  }
  // Text set before the first show becomes the base that undo cannot go behind. Handlers of
  // Opening run afterwards, so a text they set counts as a change.
  ResetHistory();
  Q_EMIT Opening();
  ApplyClipping();
}

void TextFieldUndo::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  HasFocus = true;
  Q_EMIT FocusReceived();
  ApplyClipping();
}

void TextFieldUndo::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A popup such as the contextual menu takes the focus only for a while; the field keeps HasFocus
  // and its selection, and a half-typed number is not normalised yet.
  if (event->reason() == Qt::PopupFocusReason) return;
  HasFocus = false;
  // The selection collapses to its start before validation, and FocusLost comes last so that
  // listeners read the normalised text.
  if (SelLength() > 0) setCursorPosition(SelStart());
  ValidateFieldBRV();
  Q_EMIT FocusLost();
  ApplyClipping();
}
