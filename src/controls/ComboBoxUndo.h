#pragma once

#include <QComboBox>
#include <QStringList>
#include <QVariant>

#include "controls/SnapshotHistory.h"
#include "windows/UndoResettable.h"

class QMenu;

// An editable combo box with its own history of text snapshots and an edit and speech
// contextual menu. A snapshot is taken for a text that reaches focus loss (or a reset by the
// window) without having been announced as a change.
class ComboBoxUndo : public QComboBox, public UndoResettable {
  Q_OBJECT

 public:
  explicit ComboBoxUndo(QWidget* parent = nullptr);

  void ResetHistory() override;
  // A reset by the window may hide a text that was never announced: the window checks after it.
  bool NeedsTextChangeCheck() const override { return true; }
  void ForceCheckTextChanged() override;
  virtual void AddRowWithTagBRV(const QString& text, const QVariant& tag);

  const QStringList& History() const { return mHistory.All(); }
  QString Text() const { return currentText(); }
  void SetText(const QString& text);
  int SelStart() const;
  int SelLength() const;
  void SetSelection(int start, int length);

  // The contextual menu and its commands; a command is named by its caption.
  void PopulateBase(QMenu& base) const;
  void HandleItem(const QString& caption);

 Q_SIGNALS:
  void FocusLost();
  void FocusReceived();
  void TextChanged();
  void Opening();

 protected:
  virtual void Event_TextChanged();
  virtual void Event_FocusReceived();
  virtual void Event_FocusLost();

  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void UndoAction();
  void ReplaceSelection(const QString& replacement, bool selectReplacement);

  SnapshotHistory<QString> mHistory;
  bool Undoing = false;
  bool mHasFocus = false;
  bool mOpened = false;
  QString LastChangedText;
};
