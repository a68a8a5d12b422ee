/*
 * Turns typing, clicks and keys in a search field and its buttons into signals, and shows the
 * match count it is handed. Edits and clicks are connected straight to the signals, while Return
 * and Escape are caught by an event filter before the field handles them. SetMatchCount gives the
 * same text to the label and to the field's description.
 */
#include "text/editor/ui/TextEditorFindBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "windows/AccessibleNotify.h"
#include "windows/AccessibleQuiet.h"

TextEditorFindBar::TextEditorFindBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 3, 6, 3);
  mField = new QLineEdit(this);
  mField->setPlaceholderText(QStringLiteral("Find"));
  // The placeholder is gone once text is typed; a reader hears the field's name instead.
  mField->setAccessibleName(QStringLiteral("Find"));
  mField->setClearButtonEnabled(true);
  mField->installEventFilter(this);
  mCount = new QLabel(this);
  mCount->setTextFormat(Qt::PlainText);
  auto* previous = new QPushButton(QStringLiteral("\u25C0"), this);
  auto* next = new QPushButton(QStringLiteral("\u25B6"), this);
  auto* done = new QPushButton(QStringLiteral("Done"), this);
  // A reader hears what the arrows do, not the arrows.
  previous->setAccessibleName(QStringLiteral("Previous"));
  next->setAccessibleName(QStringLiteral("Next"));
  // A click leaves the keyboard focus in the field, so Return and Escape go on working after it.
  for (QPushButton* button : {previous, next, done}) button->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(mField, 1);
  layout->addWidget(mCount);
  layout->addWidget(previous);
  layout->addWidget(next);
  layout->addWidget(done);
  // Unlike textChanged, textEdited is not emitted for setText, so text put in by code sends no
  // Edited.
  connect(mField, &QLineEdit::textEdited, this, &TextEditorFindBar::Edited);
  connect(previous, &QPushButton::clicked, this, &TextEditorFindBar::PreviousWanted);
  connect(next, &QPushButton::clicked, this, &TextEditorFindBar::NextWanted);
  connect(done, &QPushButton::clicked, this, &TextEditorFindBar::DoneWanted);
}

void TextEditorFindBar::SetMatchCount(const QString& text) {
  // The label doubles as the record of the last count, so the same text twice in a row is not told
  // again.
  if (mCount->text() == text) return;
  // Told once, as the field's description, where the reader is; the label shows it untold.
  {
    const AccessibleQuiet quiet;
    mCount->setText(text);
  }
  AccessibleNotify::SetDescription(mField, text, true);
}

QString TextEditorFindBar::MatchCount() const { return mCount->text(); }

bool TextEditorFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mField && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is tested as a bit, since the keypad's Enter carries a modifier of its own.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier) Q_EMIT PreviousWanted();
      else Q_EMIT NextWanted();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      Q_EMIT DoneWanted();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
