/*
 * Runs one dialog class in two roles: a prompt that asks for values, and a sheet that shows
 * running work with a Stop button. The static Ask functions create a prompt, configure it, run its
 * event loop and read the answer that btnOK_Pressed stored. TrackWork keeps one shared entry per
 * owner window, and PresentWork shows a sheet for it after a delay if the work is still active.
 * Such a sheet is not modal to Qt; it filters the application's events to block the owner's
 * content while leaving its menu bar usable. Cancel, Escape and Stop meet in btnCancel_Pressed,
 * which tells the two roles apart.
 */
#include "windows/wndPrompt.h"
#include "windows/SheetPlacement.h"

#include "core/OpenQuestions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "core/NumericText.h"
#include "windows/AccessibleNotify.h"
#include "windows/FieldLength.h"
#include "windows/MenuBarAccess.h"
#include "windows/MessageBoxes.h"

namespace {

constexpr int kWidth = 400;

// Heard, not shown, when the number field puts a key back.
const QString kNumberRefusal = QStringLiteral("Only a number can be typed here.");

wndPrompt::Scheduler& SchedulerSlot() {
  // Created on first use, so it can be set at any point of start-up. While it is empty, Schedule
  // falls back to a Qt timer.
  static wndPrompt::Scheduler scheduler;
  return scheduler;
}

bool IsKind(const QString& kind, const char* name) {
  return kind.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

int Bottom(QWidget* control) { return control->y() + control->height(); }

// A sheet, dialog or message box already shows over the owner.
bool HasAttachedSheet(QWidget* owner) {
  for (QObject* child : owner->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // A child that is a window but not modal, such as a tool palette or a work sheet, does not
    // count.
    if (widget && widget->isWindow() && widget->isVisible() && widget->windowModality() != Qt::NonModal) return true;
  }
  // An application-modal window blocks the owner too, whoever its parent is.
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal->isVisible() && modal->windowModality() == Qt::ApplicationModal;
}

}  // namespace

wndPrompt::wndPrompt(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Prompt"));
  setModal(true);
  setFixedWidth(kWidth);
  setMinimumHeight(102);
  setMaximumHeight(160);
  resize(kWidth, 102);

  txtValue = new QLineEdit(this);
  txtValue->setObjectName(QStringLiteral("txtValue"));
  txtValue->setGeometry(20, 20, 360, 22);
  txtValue->setMaxLength(256);

  lblFieldName = new QLabel(this);
  lblFieldName->setObjectName(QStringLiteral("lblFieldName"));
  lblFieldName->setGeometry(20, 20, 360, 17);
  lblFieldName->setTextFormat(Qt::PlainText);
  lblFieldName->hide();

  lblFieldValue = new QLabel(this);
  lblFieldValue->setObjectName(QStringLiteral("lblFieldValue"));
  lblFieldValue->setGeometry(20, 76, 360, 17);
  lblFieldValue->setTextFormat(Qt::PlainText);
  lblFieldValue->hide();

  txtFieldValue = new QPlainTextEdit(this);
  txtFieldValue->setObjectName(QStringLiteral("txtFieldValue"));
  txtFieldValue->setGeometry(20, 98, 360, 72);
  txtFieldValue->setTabChangesFocus(true);
  txtFieldValue->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtFieldValue->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtFieldValue->hide();
  // Return is a line end in the value: Ctrl+Return applies, as the platform's multi-line fields do.
  txtFieldValue->installEventFilter(this);

  txtNumberValue = new QLineEdit(this);
  txtNumberValue->setObjectName(QStringLiteral("txtNumberValue"));
  txtNumberValue->setGeometry(20, 20, 360, 22);
  FieldLength::Unlimit(txtNumberValue);
  txtNumberValue->hide();

  chkBooleanValue = new QCheckBox(QStringLiteral("True"), this);
  chkBooleanValue->setObjectName(QStringLiteral("chkBooleanValue"));
  chkBooleanValue->setGeometry(20, 20, 100, 20);
  chkBooleanValue->setChecked(true);
  chkBooleanValue->hide();

  popFieldChoice = new QComboBox(this);
  popFieldChoice->setObjectName(QStringLiteral("popFieldChoice"));
  popFieldChoice->setGeometry(20, 20, 360, 22);
  popFieldChoice->hide();

  arwWork = new QProgressBar(this);
  arwWork->setObjectName(QStringLiteral("arwWork"));
  arwWork->setGeometry(20, 22, 16, 16);
  arwWork->setRange(0, 0);  // busy: it turns without a known end
  arwWork->setTextVisible(false);
  arwWork->setFocusPolicy(Qt::NoFocus);
  arwWork->hide();

  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(208, 62, 80, 20);
  // An auto-default Cancel would become the default button on gaining focus; without it Return
  // keeps meaning OK.
  btnCancel->setAutoDefault(false);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setGeometry(300, 62, 80, 20);
  btnOK->setDefault(true);

  setTabOrder(txtValue, txtNumberValue);
  connect(txtNumberValue, &QLineEdit::textChanged, this, [this] { txtNumberValue_TextChanged(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Pressed(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Pressed(); });
}

wndPrompt::~wndPrompt() = default;

// ---- value prompts ----

std::pair<bool, QString> wndPrompt::Ask(QWidget* owner, const QString& title, const QString& prompt,
                                        const QString& defaultText) {
  // The owner may be destroyed while the prompt's event loop runs and would take the prompt with
  // it. The guarded pointer turns null then, and both the callback and the code after exec check
  // it.
  QPointer<wndPrompt> window = new wndPrompt(owner);
  window->setWindowTitle(title);
  window->PromptText = prompt;
  window->DefaultValue = defaultText;
  window->Accepted = false;
  {
    OpenQuestions::Scope question(window, [window] {
      if (window) window->reject();
    });
    window->exec();
  }
  if (!window) return {false, QString()};
  // The answer is copied out before the window is deleted. A cancelled prompt gives false and an
  // empty string, while an accepted empty answer gives true and an empty string.
  std::pair<bool, QString> answer{window->Accepted, window->Accepted ? window->FinalValue : QString()};
  delete window.data();
  return answer;
}

std::optional<PromptFields> wndPrompt::AskFields(QWidget* owner, const QString& title, const QString& nameLabel,
                                                 const QString& nameValue, const QString& valueLabel,
                                                 const QString& value, const QString& okCaption,
                                                 const QString& kind, AnswerCheck check) {
  QPointer<wndPrompt> window = new wndPrompt(owner);
  window->setWindowTitle(title);
  window->Check = std::move(check);
  // The check is stored first and the fields are laid out before ShowFields starts the event loop.
  window->ConfigureFields(nameLabel, nameValue, valueLabel, value, okCaption, kind);
  std::optional<PromptFields> answer = window->ShowFields(owner);
  delete window.data();
  return answer;
}

std::optional<PromptFields> wndPrompt::AskChoiceFields(QWidget* owner, const QString& title,
                                                       const QString& nameLabel, const QString& nameValue,
                                                       const QString& valueLabel,
                                                       const QString& preselectedValue,
                                                       const QString& okCaption, const QStringList& choices,
                                                       bool chooseName, AnswerCheck check) {
  // With nothing to choose from, no prompt is shown and the result is the same as for Cancel.
  if (choices.isEmpty()) return std::nullopt;
  QPointer<wndPrompt> window = new wndPrompt(owner);
  window->setWindowTitle(title);
  window->Check = std::move(check);
  window->mChooseName = chooseName;
  const QString preselection = chooseName ? nameValue : preselectedValue;
  // The match ignores case. Without a match the first choice is selected; if several match, the
  // last of them is.
  int selected = 0;
  for (int i = 0; i < choices.size(); ++i) {
    window->popFieldChoice->addItem(choices.at(i));
    if (choices.at(i).compare(preselection, Qt::CaseInsensitive) == 0) selected = i;
  }
  window->popFieldChoice->setCurrentIndex(selected);
  // The choices must be in place by now, because ConfigureFields decides from their count whether
  // the popup is shown. The popup also replaces the field for the name or the value, depending on
  // mChooseName.
  window->ConfigureFields(nameLabel, nameValue, valueLabel, preselectedValue, okCaption, QString());
  std::optional<PromptFields> answer = window->ShowFields(owner);
  delete window.data();
  return answer;
}

void wndPrompt::ConfigureFields(const QString& nameLabel, const QString& nameValue, const QString& valueLabel,
                                const QString& value, const QString& okCaption, const QString& kind) {
  // An empty label means that its field is not asked for. The steps below first settle which
  // controls show, then stack those from top to bottom, and last place the buttons under them.
  mAskingFields = true;
  mFieldKind = kind;
  const bool askName = !nameLabel.isEmpty();
  const bool askValue = !valueLabel.isEmpty();
  const bool hasChoices = popFieldChoice->count() > 0;
  const bool popupChoosesName = hasChoices && mChooseName && askName;
  const bool popupChoosesValue = hasChoices && !mChooseName && askValue;
  const bool isBoolean = IsKind(kind, "Boolean");
  const bool isNumber = IsKind(kind, "Number");

  popFieldChoice->setVisible(popupChoosesName || popupChoosesValue);
  lblFieldName->setVisible(askName);
  txtValue->setVisible(askName && !popupChoosesName);
  chkBooleanValue->setVisible(askValue && isBoolean);
  txtNumberValue->setVisible(askValue && isNumber);
  // The tests use isHidden because the dialog itself is not on screen yet: isVisible would be
  // false for every child at this point, whatever was just set.
  lblFieldValue->setVisible(askValue && chkBooleanValue->isHidden());
  txtFieldValue->setVisible(askValue && !popupChoosesValue && chkBooleanValue->isHidden() &&
                            txtNumberValue->isHidden());

  // y is the top of the next free row. With a name and a text value, the name label is at 20 and
  // its field at 41 to 63, the value label at 77 and its field at 98 to 170, the buttons at 186,
  // and the dialog becomes 226 high.
  int y = 20;
  if (askName) {
    lblFieldName->setText(nameLabel);
    lblFieldName->move(lblFieldName->x(), y);
    QWidget* nameControl = nullptr;
    if (popupChoosesName) {
      popFieldChoice->move(popFieldChoice->x(), y + 21);
      nameControl = popFieldChoice;
    } else {
      txtValue->move(txtValue->x(), y + 21);
      FieldLength::Unlimit(txtValue);  // field prompts lift the 256 limit
      txtValue->setText(nameValue);
      nameControl = txtValue;
    }
    // A screen reader names each field after the label above it.
    lblFieldName->setBuddy(nameControl);
    y = Bottom(nameControl) + 14;
  }
  if (popupChoosesValue) {
    lblFieldValue->move(lblFieldValue->x(), y);
    lblFieldValue->setText(valueLabel);
    lblFieldValue->setBuddy(popFieldChoice);
    popFieldChoice->move(popFieldChoice->x(), y + 21);
    y = Bottom(popFieldChoice) + 16;
  } else if (!chkBooleanValue->isHidden()) {
    chkBooleanValue->move(chkBooleanValue->x(), y);
    // Any text other than "true", in whatever case, leaves the box unchecked.
    chkBooleanValue->setChecked(value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0);
    y = Bottom(chkBooleanValue) + 16;
  } else if (!txtNumberValue->isHidden()) {
    lblFieldValue->move(lblFieldValue->x(), y);
    lblFieldValue->setText(valueLabel);
    lblFieldValue->setBuddy(txtNumberValue);
    txtNumberValue->move(txtNumberValue->x(), y + 21);
    // Must be set before the text: setText runs txtNumberValue_TextChanged, which falls back to
    // this value if it refuses the new one.
    mLastNumberInput = value;
    txtNumberValue->setText(value);
    // Setting an empty value on an empty field emits no change signal, so the state of OK is
    // worked out here as well.
    btnOK->setEnabled(NumericText::ValidJSONNumber(value, false));
    y = Bottom(txtNumberValue) + 16;
  } else if (askValue) {
    lblFieldValue->move(lblFieldValue->x(), y);
    lblFieldValue->setText(valueLabel);
    lblFieldValue->setBuddy(txtFieldValue);
    txtFieldValue->move(txtFieldValue->x(), y + 21);
    txtFieldValue->setPlainText(value);
    y = Bottom(txtFieldValue) + 16;
  }
  // The constructor's limit of 160 would cut off a prompt with two fields, so it is raised before
  // the resize.
  setMaximumHeight(280);
  setMinimumHeight(102);
  resize(kWidth, y + 40);
  btnCancel->move(btnCancel->x(), y);
  btnOK->move(btnOK->x(), y);
  btnOK->setText(okCaption);
}

std::optional<PromptFields> wndPrompt::ShowFields(QWidget* owner) {
  // The window flags are passed along because setParent without them would make the dialog an
  // ordinary child widget inside the owner.
  if (owner && parentWidget() != owner) setParent(owner, windowFlags());
  {
    OpenQuestions::Scope question(this, [this] { reject(); });
    exec();
  }
  // Accepted is set only in btnOK_Pressed, so values left behind by a refused attempt are not
  // returned after a cancel.
  if (!Accepted) return std::nullopt;
  return PromptFields{FinalValue, mFieldValue};
}

void wndPrompt::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The opening step fills in the default text and sets the focus; running it on a later show
  // would overwrite what was typed.
  if (mHasOpened) return;
  mHasOpened = true;
  Event_Opening();
}

void wndPrompt::Event_Opening() {
  // A work sheet is laid out by ConfigureWork and has no input field to prepare.
  if (IsWorkSheet()) return;
  // Focus goes to the name when it is asked for, whether typed or chosen, and otherwise to the
  // value control. Text in the name and number fields is selected so that typing replaces it.
  if (mAskingFields) {
    if (!txtValue->isHidden()) {
      txtValue->setFocus();
      txtValue->selectAll();
    } else if (!popFieldChoice->isHidden() && mChooseName) {
      popFieldChoice->setFocus();
    } else if (!txtNumberValue->isHidden()) {
      txtNumberValue->setFocus();
      txtNumberValue->selectAll();
    } else if (!chkBooleanValue->isHidden()) {
      chkBooleanValue->setFocus();
    } else {
      txtFieldValue->setFocus();
    }
    return;
  }
  txtValue->setPlaceholderText(PromptText);
  // The placeholder is gone as soon as the field holds the default answer: the prompt is shown
  // as a label above the field as well.
  if (!PromptText.isEmpty()) {
    lblFieldName->setText(PromptText);
    lblFieldName->setBuddy(txtValue);
    lblFieldName->move(20, 20);
    lblFieldName->show();
    // With the label 17 high at 20, the field moves to 41 and ends at 63, the buttons go to 83,
    // and the dialog becomes 123 high, within the limits set by the constructor.
    txtValue->move(txtValue->x(), Bottom(lblFieldName) + 4);
    const int buttons = Bottom(txtValue) + 20;
    btnCancel->move(btnCancel->x(), buttons);
    btnOK->move(btnOK->x(), buttons);
    resize(kWidth, buttons + btnOK->height() + 20);
  }
  txtValue->setText(DefaultValue);
  txtValue->setFocus();
}

void wndPrompt::txtNumberValue_TextChanged() {
  // The revert below changes the text and so re-enters this handler; the flag makes that inner
  // call return at once.
  if (!IsKind(mFieldKind, "Number") || mRevertingNumberInput) return;
  const QString text = txtNumberValue->text();
  bool refused = false;
  // The two checks differ in their second argument: text that fails the one with true is put back,
  // while the one with false decides whether OK is enabled.
  if (NumericText::ValidJSONNumber(text, true)) {
    mLastNumberInput = text;
  } else {
    // Works out where the caret stood before the refused input. With "12" accepted and an x typed
    // after the 1, the field holds "1x2" with the caret at 2; it grew by 1, so the caret returns
    // to 1. Text that did not grow leaves the caret where it is.
    const qsizetype grown = std::max<qsizetype>(0, text.size() - mLastNumberInput.size());
    const qsizetype start =
        txtNumberValue->hasSelectedText() ? txtNumberValue->selectionStart() : txtNumberValue->cursorPosition();
    const qsizetype caret = std::max<qsizetype>(0, start - grown);
    mRevertingNumberInput = true;
    // The destructor lowers the flag at the end of this block on every way out, so a throwing call
    // cannot leave the field ignoring later input.
    struct Clear {
      bool& flag;
      ~Clear() { flag = false; }
    } clear{mRevertingNumberInput};
    txtNumberValue->setText(mLastNumberInput);
    // The caret is kept within the restored text, which may be shorter than the position
    // calculated.
    txtNumberValue->setCursorPosition(int(std::min<qsizetype>(caret, mLastNumberInput.size())));
    // Only a key is refused: a given value that is no number is put back as it is set.
    refused = txtNumberValue->hasFocus();
  }
  // The prompt shows no message for a key it puts back; a reader on the field is told why, each
  // time, and the reason goes once a key is taken.
  AccessibleNotify::SetDescription(txtNumberValue, refused ? kNumberRefusal : QString(), refused);
  // The field is read again because the text may have been put back since it was first read.
  btnOK->setEnabled(NumericText::ValidJSONNumber(txtNumberValue->text(), false));
}

void wndPrompt::btnOK_Pressed() {
  if (IsWorkSheet()) return;
  // An index below 0 means that the popup has no selection, so there is no answer to take yet.
  if (!popFieldChoice->isHidden() && popFieldChoice->currentIndex() < 0) return;
  // The name comes from the popup when that chooses names; in every other case it is the text of
  // txtValue, even if that field is hidden.
  FinalValue = (!popFieldChoice->isHidden() && mChooseName) ? popFieldChoice->currentText() : txtValue->text();
  if (mAskingFields) {
    // The order follows which control stands for the value: the popup, the check box, the number
    // field, and last the text field. A boolean is returned as the text "true" or "false".
    if (!popFieldChoice->isHidden() && !mChooseName) {
      mFieldValue = popFieldChoice->currentText();
    } else if (!chkBooleanValue->isHidden()) {
      mFieldValue = chkBooleanValue->isChecked() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (!txtNumberValue->isHidden()) {
      // Validates again on its own account, so that no number is stored on the strength of the
      // button state alone.
      if (!NumericText::ValidJSONNumber(txtNumberValue->text(), false)) return;
      mFieldValue = txtNumberValue->text();
    } else {
      mFieldValue = txtFieldValue->toPlainText();
    }
    QString reason;
    // The check sees the complete pair and may fill in a reason. A refusal leaves the prompt open
    // with Accepted unchanged.
    if (Check && !Check(PromptFields{FinalValue, mFieldValue}, reason)) {
      const QPointer<wndPrompt> self(this);
      CoreBasicUI::MsgBoxBRV(reason, false, true, false, nullptr);
      // The prompt may have been destroyed or closed by the time the message call returns; the
      // guarded pointer must be tested before any member is touched.
      if (!self || !isVisible()) return;
      // Back where the answer is typed, with what was typed, ready to be mended.
      activateWindow();
      if (!txtValue->isHidden()) {
        txtValue->setFocus();
        txtValue->selectAll();
      }
      return;
    }
  }
  Accepted = true;
  // Ends the event loop started by exec, so the values and Accepted have to be stored first.
  done(QDialog::Accepted);
}

void wndPrompt::btnCancel_Pressed() {
  if (IsWorkSheet()) {
    // An empty callback means that a stop was already requested or that none was given; either way
    // there is nothing to run.
    if (!mWorkStop) return;
    // Moved into a local before it runs. The callback may end the work, which leads to DismissWork
    // clearing mWorkStop, and that must not destroy a function while it executes. The emptied
    // member also makes a second press do nothing.
    std::function<void()> stop = std::move(mWorkStop);
    mWorkStop = nullptr;
    btnCancel->setEnabled(false);
    lblFieldName->setText(QStringLiteral("Stopping…"));
    stop();
    return;
  }
  Accepted = false;
  done(QDialog::Rejected);
}

bool wndPrompt::eventFilter(QObject* watched, QEvent* event) {
  // A work sheet is installed as a filter on the whole application, so events for every object
  // pass here; returning true keeps a blocked one from its target.
  if (BlocksOwnerInput(watched, event)) return true;
  if (watched == txtFieldValue && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
      // The key is consumed even if OK is disabled, so Ctrl+Return never adds a line to the value.
      if (btnOK->isEnabled()) btnOK_Pressed();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool wndPrompt::BlocksOwnerInput(QObject* watched, QEvent* event) const {
  // Ordinary prompts block nothing here, and a sheet being dismissed gives the owner its input
  // back at once.
  if (!mIsWork || mDismissing) return false;
  // Only user input is held back. Painting, resizing, timers and the like pass, so the owner keeps
  // drawing while the work runs.
  switch (event->type()) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ContextMenu:
    case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop: case QEvent::TouchBegin:
    case QEvent::TabletPress:
      break;
    default:
      return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  QWidget* owner = mWorkOwner.data();
  // Limited to widgets whose window is the owner; other windows, and this sheet itself, still
  // receive their input.
  if (!widget || !owner || widget->window() != owner) return false;
  // The menu bar stays live, as beside a sheet elsewhere: Close and Quit reach their question.
  if (auto* main = qobject_cast<QMainWindow*>(owner))
    if (QWidget* bar = main->menuWidget(); bar && (widget == bar || bar->isAncestorOf(widget))) return false;
  return true;
}

bool wndPrompt::ForwardOwnerShortcut(QKeyEvent* event) {
  // Keys without Ctrl, Meta or Alt stay with the sheet, so Escape, Tab and Return work as in any
  // dialog.
  if (!mIsWork || mDismissing || !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)))
    return false;
  auto* owner = qobject_cast<QMainWindow*>(mWorkOwner.data());
  QWidget* bar = owner ? owner->menuWidget() : nullptr;
  if (!bar) return false;
  const QKeySequence pressed(event->keyCombination());
  // Searches the menus depth first and returns the first action that has the pressed keys among
  // its shortcuts. An action that opens a submenu is searched through, not matched itself.
  std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& actions) -> QAction* {
    for (QAction* action : actions) {
      if (QMenu* menu = action->menu()) {
        if (QAction* found = find(menu->actions())) return found;
      } else if (action->shortcuts().contains(pressed)) {
        return action;
      }
    }
    return nullptr;
  };
  QAction* command = find(bar->actions());
  if (!command) return false;
  event->accept();
  // The command goes to the active window, as from the owner's own bar, and the commands'
  // enabling is brought up to date for it (as for a shortcut typed there) before it runs.
  QApplication::setActiveWindow(owner);
  QKeyEvent probe(QEvent::ShortcutOverride, event->key(), event->modifiers(), event->text());
  QCoreApplication::sendEvent(owner, &probe);
  // Tested only after the probe event, which can change the enabled state. A disabled command
  // still counts as handled, so its key does not go on to the dialog.
  if (command->isEnabled()) command->trigger();
  return true;
}

void wndPrompt::keyPressEvent(QKeyEvent* event) {
  if (IsWorkSheet() && ForwardOwnerShortcut(event)) return;
  QDialog::keyPressEvent(event);
}

void wndPrompt::reject() {
  // Escape and the window manager's close reach here: Cancel for a prompt, Stop for a work sheet.
  btnCancel_Pressed();
}

void wndPrompt::closeEvent(QCloseEvent* event) {
  // While the work runs, a close request leaves the sheet up. DismissWork raises mDismissing first
  // and so gets past this test.
  if (IsWorkSheet() && !mDismissing) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// ---- work tracking ----

QHash<const QObject*, std::shared_ptr<WorkSheetEntry>>& wndPrompt::ActiveWork() {
  // Keyed by the owner's address, with at most one entry per window. The entries are shared, so a
  // scheduled callback can hold one after it has left the table.
  static QHash<const QObject*, std::shared_ptr<WorkSheetEntry>> work;
  return work;
}

void wndPrompt::SetScheduler(Scheduler scheduler) { SchedulerSlot() = std::move(scheduler); }

void wndPrompt::Schedule(int delayMs, std::function<void()> callback) {
  if (SchedulerSlot()) {
    SchedulerSlot()(delayMs, std::move(callback));
    return;
  }
  // Tied to the application object, so a callback still waiting when that object is destroyed is
  // not run.
  QTimer::singleShot(delayMs, qApp, std::move(callback));
}

void wndPrompt::TrackWork(QWidget* owner, bool active, const QString& caption, std::function<void()> stop) {
  // The same call starts, updates and ends work: inactive ends it, active for an unknown owner
  // starts it, and active for a known one only renews the caption.
  if (!owner) return;
  auto& work = ActiveWork();
  const auto found = work.constFind(owner);
  if (!active) {
    // Reporting the end twice, or for work that was never tracked, does nothing.
    if (found == work.constEnd()) return;
    // A copy of the shared pointer is needed, since removing the table entry invalidates the
    // iterator. Clearing active also tells a PresentWork call still waiting to give up.
    const std::shared_ptr<WorkSheetEntry> entry = found.value();
    entry->active = false;
    work.remove(owner);
    if (entry->sheet) entry->sheet->DismissWork();
    // A load or save has ended: what the window's commands can do has changed with it.
    MenuBarAccess::StateChanged();
    return;
  }
  if (found != work.constEnd()) {
    const std::shared_ptr<WorkSheetEntry>& entry = found.value();
    entry->caption = caption;
    // After Stop was pressed mWorkStop is empty, and a progress caption must not replace the
    // "Stopping…" text.
    if (entry->sheet && entry->sheet->mWorkStop) entry->sheet->lblFieldName->setText(caption);
    // The stop callback passed with an update is not used; the one given at the start stays in
    // force.
    return;
  }
  auto entry = std::make_shared<WorkSheetEntry>();
  entry->active = true;
  entry->owner = owner;
  entry->caption = caption;
  entry->stop = std::move(stop);
  work.insert(owner, entry);
  // The table holds its owners weakly: a window destroyed without reporting the end of its work
  // must not leave an entry that a later window at the same address would inherit.
  const QObject* key = owner;
  QObject::connect(owner, &QObject::destroyed, qApp, [key, weak = std::weak_ptr<WorkSheetEntry>(entry)] {
    auto& table = ActiveWork();
    const auto it = table.constFind(key);
    // The entry is compared as well as the address. If the work ended and new work was tracked for
    // the same owner, the older connection finds a different entry and leaves it alone.
    if (it == table.constEnd() || it.value() != weak.lock()) return;
    it.value()->active = false;
    table.remove(key);
  });
  // Work that ends within two seconds shows no sheet: its entry is inactive by the time the
  // callback runs.
  Schedule(2000, [entry] { PresentWork(entry); });
}

void wndPrompt::PresentWork(std::shared_ptr<WorkSheetEntry> entry) {
  // Ends the chain of retries once the work is over; the callback's reference to the entry then
  // goes with it.
  if (!entry || !entry->active) return;
  QWidget* owner = entry->owner.data();
  if (!owner) return;
  // A sheet cannot sensibly appear over a hidden window or on top of another question, so the
  // attempt is repeated every 200 ms until the owner is free.
  if (!owner->isVisible() || HasAttachedSheet(owner)) {
    Schedule(200, [entry] { PresentWork(entry); });
    return;
  }
  auto* sheet = new wndPrompt(owner);
  sheet->ConfigureWork(entry->owner, entry->caption, entry->stop);
  // Recorded in the entry so that TrackWork can renew the caption and dismiss the sheet later. The
  // entry keeps a guarded pointer, as the owner may delete the sheet with its other children.
  entry->sheet = sheet;
  // Modal to the owner's content only (the filter below): its menu bar and shortcuts stay live,
  // so Close and Quit reach their stop question while the sheet shows.
  sheet->setWindowModality(Qt::NonModal);
  qApp->installEventFilter(sheet);
  SheetPlacement::FollowParent(sheet);
  sheet->show();
}

void wndPrompt::ConfigureWork(const QPointer<QWidget>& ownerRef, const QString& caption,
                              std::function<void()> stop) {
  mWorkOwner = ownerRef;
  // From here on the event filter, the shortcuts and the Cancel button follow the rules for a work
  // sheet, so this has to be set before the sheet is shown.
  mIsWork = true;
  mWorkStop = std::move(stop);
  txtValue->hide();
  txtFieldValue->hide();
  lblFieldValue->hide();
  lblFieldName->show();
  lblFieldName->setText(caption);
  // The label starts right of the busy indicator: at a width of 400 it runs from 48 to 380,
  // leaving a margin of 20.
  lblFieldName->setGeometry(48, 18, width() - 68, lblFieldName->height());
  arwWork->show();
  btnOK->hide();
  btnCancel->setText(QStringLiteral("Stop"));
  btnCancel->move(width() - btnCancel->width() - 20, 56);
  // The constructor's minimum of 102 would keep the sheet from shrinking to 96.
  setMinimumHeight(96);
  resize(width(), 96);
  btnCancel->move(btnCancel->x(), 56);
}

void wndPrompt::DismissWork() {
  // Cleared first, so a late press of Stop cannot call into work that has already ended.
  mWorkStop = nullptr;
  // Has to be set before close, because closeEvent ignores the request for a work sheet otherwise.
  mDismissing = true;
  hide();  // ends the sheet on its owner
  close();
  // Deletion waits for the event loop: this can run inside the sheet's own Stop click, when the
  // callback ends the work directly, and that handler still has to return.
  deleteLater();
}
