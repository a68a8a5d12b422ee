#pragma once

#include <QPointer>
#include <QStringList>
#include <QTextCursor>
#include <QTextEdit>

#include <functional>

#include "controls/NumberEntry.h"
#include "controls/SnapshotHistory.h"
#include "windows/UndoResettable.h"

class QAction;
class QMenu;

// The menu-bar items a text area enables while it has the focus; any may be missing.
struct TextAreaMenuBar {
  QPointer<QAction> EditUndo;
  QPointer<QAction> EditSelectAll;
  QPointer<QAction> EditFind;
  QPointer<QAction> EditFindSubMenu;
  QPointer<QAction> FindNext;
  QPointer<QAction> FindPrevious;
  QPointer<QAction> EditSpeech;
  QPointer<QAction> SpeechStartSpeaking;
  QPointer<QAction> SpeechStopSpeaking;

  // Enables Start Speaking when there is something to speak, Stop Speaking always, and the
  // Speech submenu when either applies; items it does not enable keep their state.
  void EnableSpeechItems(bool speakable) const;
};

// The program's text area, single- or multi-line, with a snapshot history of at most 21 states,
// focus and selection bookkeeping, paragraph alignments as codes, replace operations, and
// number and currency entry. A writable multi-line area with native text services undoes
// through the editor's own undo stack and shows the editor's standard contextual menu.
class TextAreaUndo : public QTextEdit, public UndoResettable {
  Q_OBJECT

 public:
  static constexpr bool kUseNativeTextServices = true;
  static constexpr int kHistoryLimit = 21;

  explicit TextAreaUndo(QWidget* parent = nullptr, bool multiLine = true,
                        bool useNativeTextServices = kUseNativeTextServices);

  bool MultiLine() const { return mMultiLine; }
  bool UseNativeTextServices() const { return mUseNativeTextServices; }
  bool StyledText() const { return acceptRichText(); }
  void SetStyledText(bool styled) { setAcceptRichText(styled); }

  // Text and selection.
  // The stored text, blocks joined by LF. Unlike toPlainText it keeps U+00A0 and U+2028 as
  // they were typed, so a statement or a specification is never changed by showing it.
  QString Text() const;
  virtual void SetText(const QString& text);
  QString SelectedText() const;
  virtual void SetSelectedText(const QString& text);
  virtual void AddText(const QString& text);
  virtual void Paste();
  int SelStart() const;
  int SelLength() const;
  void SetSelStart(int start);
  void SetSelLength(int length);
  virtual void SaveSelectionBRV();
  virtual void RestoreSelectionBRV();
  bool KeepSelectionOnLosingFocus() const { return mKeepSelectionOnLosingFocus; }
  void SetKeepSelectionOnLosingFocus(bool keep) { mKeepSelectionOnLosingFocus = keep; }

  // History.
  void ResetHistory() override;
  virtual QString LastText() const { return sLastText; }
  int SnapshotCount() const { return static_cast<int>(mHistory.Size()); }
  QStringList Snapshots() const;
  void UndoAction();

  // Paragraph alignment codes: 0 left, 1 centre, 2 right, -1 default, -2 any other.
  virtual QList<qint64> ParaghraphAlignments() const;
  virtual void SetParaghraphAlignments(const QList<qint64>& codes);

  virtual void StyleReplace(const QString& find, const QString& replacement);
  virtual void StyleReplaceAll(const QString& find, const QString& replacement);

  bool SelBold() const;
  void SetSelBold(bool bold);
  bool SelItalic() const;
  void SetSelItalic(bool italic);
  bool SelUnderline() const;
  void SetSelUnderline(bool underline);
  Qt::Alignment SelAlignment() const;
  void SetSelAlignment(Qt::Alignment alignment);

  // One batch of edits on the text, undone as one step.
  virtual void CocoaBeginEditingBRV();
  virtual void CocoaEndEditingBRV();

  // Menus and commands.
  virtual void Event_MenuBarSelected(const TextAreaMenuBar& menuBar);
  bool _EditUndo_Action();
  bool _EditCut_Action();
  bool _EditPaste_Action();
  bool _EditClear_Action();
  bool _EditSelectAll_Action();
  bool _EditFind_Action();
  bool _FindNext_Action();
  bool _FindPrevious_Action();
  bool _SpeechStartSpeaking_Action();
  bool _SpeechStopSpeaking_Action();
  // The own contextual menu, used when native text services are off.
  void CreatePopup(QMenu& base) const;
  void HandleMenuAction(const QString& tag);

  // Keys and numbers. Answers true when the key is swallowed.
  virtual bool Event_KeyDown(const QString& key);
  virtual void ValidateFieldBRV();

  bool DisableUndo = false;
  bool HasFocus = false;
  double LastMouseDownTicks = 0;
  bool NumberField = false;
  bool NumberFieldAllowNegative = false;
  bool NumberFieldAllowDecimal = false;
  bool NumberFieldAllowEmpty = false;
  bool CurrencyField = false;

  // Ticks of 1/60 s; tests install their own clock.
  static std::function<double()> TickClock;
  // The find panel's actions: 1 show, 2 find next, 3 find previous.
  static std::function<void(TextAreaUndo& area, int action)> FindPanel;

 Q_SIGNALS:
  void Action();
  void TextChanged();
  void Opening();
  // The owner answers through a handler; true swallows the key or the click.
  void KeyDown(const QString& key, bool& handled);
  void FocusReceived();
  void FocusLost();
  void MenuBarSelected();
  void DoubleClick(int x, int y);
  void MouseDown(int x, int y, bool& handled);

 protected:
  virtual void Event_Opening();
  virtual void Event_TextChanged();
  virtual void Event_FocusReceived();
  virtual void Event_FocusLost();
  virtual bool Event_MouseDown(int x, int y);

  void showEvent(QShowEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool NativeUndo() const { return mUseNativeTextServices && mMultiLine; }
  void TakeSnapshot();
  void FixScrollbars();
  void SetSelection(int start, int length);
  void DefaultFindPanel(int action);
  NumberEntry Entry() const;

  const bool mMultiLine;
  const bool mUseNativeTextServices;
  QString sLastText;
  // The plain text, and for styled text its HTML and paragraph alignment codes.
  struct Snapshot {
    QString text;
    QString html;
    QString alignments;
  };
  Snapshot CurrentSnapshot() const;
  SnapshotHistory<Snapshot> mHistory{kHistoryLimit};
  bool mKeepSelectionOnLosingFocus = false;
  bool Undoing = false;
  bool mOpened = false;
  int SavedSelStart = 0;
  int SavedSelLength = 0;
  QTextCursor mEditingCursor;
  int mEditingDepth = 0;
  QString mLastFind;
};
