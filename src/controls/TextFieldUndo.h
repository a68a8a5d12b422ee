#pragma once

#include <QLineEdit>
#include <QStringList>

#include <functional>

#include "controls/NumberEntry.h"
#include "controls/SnapshotHistory.h"
#include "controls/TextAreaUndo.h"
#include "windows/UndoResettable.h"

// The program's single-line text field: a history of whole-text snapshots (at most 21) that
// serves the menu bar's Undo, removal of a trailing line end, focus and double-press tracking,
// and number, currency, URL and Return-capture modes.
class TextFieldUndo : public QLineEdit, public UndoResettable {
  Q_OBJECT

 public:
  static constexpr int kHistoryLimit = 21;

  explicit TextFieldUndo(QWidget* parent = nullptr);

  void ResetHistory() override;
  virtual QString LastText() const { return sLastText; }
  const QStringList& Snapshots() const { return mHistory.All(); }
  virtual void ValidateFieldBRV();
  virtual bool Password() const;
  virtual void SetPassword(bool password);
  virtual void SetFocus();
  virtual void SetClipsToBounds(bool clip);
  bool ClipsToBounds() const { return mClipsToBounds; }
  virtual void StyleReplace(const QString& find, const QString& replacement);
  virtual void StyleReplaceAll(const QString& find, const QString& replacement);

  int SelStart() const;
  int SelLength() const;
  void SetSelection(int start, int length);

  void Event_MenuBarSelected(const TextAreaMenuBar& menuBar);
  virtual bool _EditUndo_Action();
  virtual bool _EditSelectAll_Action();
  virtual bool _SpeechStartSpeaking_Action();
  virtual bool _SpeechStopSpeaking_Action();
  // Answers true when the key is consumed.
  bool Event_KeyDown(const QString& key);
  // The URL a Command-press opens for this text.
  QUrl PressedURL() const;

  bool CaptureEnterKey = false;
  bool CurrencyField = false;
  bool HasFocus = false;
  double LastMouseDownTicks = 0;
  bool NumberField = false;
  bool NumberFieldAllowDecimal = false;
  bool NumberFieldAllowEmpty = false;
  bool NumberFieldAllowFirstPlus = false;
  bool NumberFieldAllowNegative = false;
  bool URLField = false;
  bool HasBorder = true;
  bool AllowFocusRing = true;

  // How a pressed URL is opened; the desktop's handler by default.
  static std::function<void(const QUrl& url)> OpenURL;

 Q_SIGNALS:
  void Opening();
  void TextChanged();
  void KeyDown(const QString& key, bool& handled);
  void Action();
  void MouseDown(int x, int y, bool& handled);
  void DoublePressed(int x, int y);
  void FocusReceived();
  void FocusLost();
  void MenuBarSelected();

 protected:
  void showEvent(QShowEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Event_TextChanged();
  void UndoAction();
  void ApplyClipping();
  void SetTextColour(const QColor& colour);
  NumberEntry Entry() const;

  QString sLastText;
  SnapshotHistory<QString> mHistory{kHistoryLimit};
  bool Undoing = false;
  bool mOpened = false;
  bool mPressTaken = false;
  bool mClipsToBounds = false;
};
