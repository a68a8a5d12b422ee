#include "windows/MessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "core/OpenQuestions.h"
#include "graphics/ExtensionRectControl.h"
#include "windows/AppWindows.h"
#include "windows/DesktopHelpers.h"
#include "windows/MessageBoxLayout.h"
#include "windows/SheetPlacement.h"
#include "windows/ccMsgBox.h"
#include "windows/wndMsgBox.h"
#include "windows/wndMsgBoxModal.h"
#include "windows/wndMsgBoxSheet.h"

namespace {

int BestHeight(const QLabel* label) {
  return ExtensionRectControl::GetBestHeightBRV(label);
}

void PlaceOnMainScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  window->move(area.left() + (area.width() - window->width()) / 2, area.top() + area.height() / 4);
}

// The window a free-standing box or question speaks for: the one named, else the one in use.
QWidget* OwnerOf(QWidget* named) {
  if (named) return named->window()->isVisible() ? named->window() : nullptr;
  // A prompt or box that waits for an answer is the window in use, whichever has the keyboard.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal->isVisible()) return modal;
  QWidget* active = QApplication::activeWindow();
  if (active && active->isVisible()) return active;
  // None has the keyboard (a window just shown, or one a closed box left without it): the window
  // in front.
  for (QWidget* window : AppWindows::Ordered()) {
    if (window->isVisible() && window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip)
      return window;
  }
  return nullptr;
}

// A box goes over the window it speaks for, centred on it and with it as its transient parent, so
// that the desktop keeps it above that window and nowhere near another; with no such window it
// goes where boxes always went.
void PlaceBox(QWidget* box, QWidget* owner) {
  if (!owner) {
    PlaceOnMainScreen(box);
    return;
  }
  box->winId();
  if (QWindow* handle = box->windowHandle()) handle->setTransientParent(owner->windowHandle());
  box->move(SheetPlacement::CentredOver(owner, box->size()));
}

}  // namespace

namespace CoreBasicUI {

void MsgBoxBRV_Setup(ccMsgBox* pane, const QString& message, bool quote) {
  const MessageBoxLayout::MessageText text = MessageBoxLayout::SplitMessage(message, quote);
  const bool hasHeader = !text.header.isEmpty();
  pane->lblHeader->setVisible(hasHeader);
  pane->lblHeader->setText(text.header);
  pane->lblDescription->setText(text.description);
  QWidget* window = pane->window();
  std::optional<QRect> available;
  if (QScreen* screen = ScreenBRV(window)) available = screen->availableGeometry();
  const MessageBoxLayout::Layout layout = MessageBoxLayout::Compute(
      hasHeader, hasHeader ? BestHeight(pane->lblHeader) : 0, BestHeight(pane->lblDescription), window->y(),
      available);
  if (hasHeader) pane->lblHeader->resize(pane->lblHeader->width(), layout.headerHeight);
  pane->lblDescription->setGeometry(pane->lblDescription->x(), layout.descriptionTop, pane->lblDescription->width(),
                                    layout.descriptionHeight);
  pane->btnDismiss->move(pane->btnDismiss->x(), layout.buttonTop);
  window->resize(window->width(), layout.windowHeight);
  pane->resize(pane->width(), layout.windowHeight);
}

void MsgBoxBRV(const QString& message, bool quote, bool modal, bool asSheet, WindowBRV* parent) {
  const bool sheet = asSheet && parent;
  if (sheet) {
    auto* box = new wndMsgBoxSheet;
    MsgBoxBRV_Setup(box->ctnMsgBox, message, quote);
    if (modal) {
      QPointer<wndMsgBoxSheet> guard(box);
      OpenQuestions::Scope question(box, [guard] {
        if (guard) guard->close();
      });
      box->ShowModal(parent);
    } else {
      box->Show(static_cast<QWidget*>(parent));
    }
    return;
  }
  QWidget* owner = OwnerOf(parent);
  if (modal) {
    auto* box = new wndMsgBoxModal;
    box->SetAnimationStyle(2);
    PlaceBox(box, owner);
    MsgBoxBRV_Setup(box->ctnMsgBox, message, quote);
    if (owner) box->move(SheetPlacement::CentredOver(owner, box->size()));
    QPointer<wndMsgBoxModal> guard(box);
    OpenQuestions::Scope question(box, [guard] {
      if (guard) guard->close();
    });
    box->ShowModal();
    return;
  }
  auto* box = new wndMsgBox;
  box->SetAnimationStyle(2);
  PlaceBox(box, owner);
  MsgBoxBRV_Setup(box->ctnMsgBox, message, quote);
  if (owner) box->move(SheetPlacement::CentredOver(owner, box->size()));
  box->Show(QString(), false);
}

int MsgDialogBRV(int iconType, const QString& message, const QString& explanation, bool actionVisible,
                 const QString& actionCaption, bool cancelVisible, const QString& cancelCaption,
                 bool alternateVisible, const QString& alternateCaption) {
  // The window the question was asked over: the question opens over it, and it gets the keyboard
  // back once the question is answered (without a window manager to do it, no window would be
  // active and the focus would be nowhere). The question still holds the whole application.
  const QPointer<QWidget> asker = OwnerOf(nullptr);
  // Made on the heap as the asker's child: should the asker go while the question is open, the
  // question goes with it and nothing is left to press.
  const QPointer<QMessageBox> dialog = new QMessageBox(asker.data());
  switch (iconType) {
    case 1: dialog->setIcon(QMessageBox::Information); break;
    case 2: dialog->setIcon(QMessageBox::Warning); break;
    case 3: dialog->setIcon(QMessageBox::Critical); break;
    case 4: dialog->setIcon(QMessageBox::Question); break;
    default: dialog->setIcon(QMessageBox::NoIcon); break;
  }
  QPushButton* action = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* alternate = nullptr;
  // Each button gets its underlined letter (Alt and the letter presses it), chosen over the
  // shown buttons together so that no two share one.
  QStringList captions;
  if (actionVisible) captions << actionCaption;
  if (cancelVisible) captions << cancelCaption;
  if (alternateVisible) captions << alternateCaption;
  captions = MessageBoxLayout::WithMnemonics(captions);
  qsizetype next = 0;
  if (actionVisible) action = dialog->addButton(captions.at(next++), QMessageBox::AcceptRole);
  if (cancelVisible) cancel = dialog->addButton(captions.at(next++), QMessageBox::RejectRole);
  if (alternateVisible) alternate = dialog->addButton(captions.at(next++), QMessageBox::DestructiveRole);
  if (action) dialog->setDefaultButton(action);
  if (cancel) dialog->setEscapeButton(cancel);
  dialog->setTextFormat(Qt::PlainText);
  dialog->setText(message);
  dialog->setInformativeText(explanation);
  dialog->setWindowModality(Qt::ApplicationModal);
  int answer = 0;
  {
    // Answered from outside (a quit), the question takes its cancel: nothing is destroyed.
    const QPointer<QPushButton> cancelButton = cancel;
    OpenQuestions::Scope question(dialog.data(), [dialog, cancelButton] {
      if (cancelButton) cancelButton->click();
      else if (dialog) dialog->reject();
    });
    dialog->exec();
    if (dialog) {
      QAbstractButton* pressed = dialog->clickedButton();
      if (pressed && pressed == action) answer = 1;
      else if (pressed && pressed == alternate) answer = -1;
    }
  }
  delete dialog.data();
  if (asker && asker->isVisible() && QApplication::activeWindow() != asker) asker->activateWindow();
  return answer;
}

}  // namespace CoreBasicUI
