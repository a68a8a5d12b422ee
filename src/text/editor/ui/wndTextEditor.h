#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "windows/ShellDocuments.h"
#include "core/ClosableDocument.h"
#include "core/DocumentClosing.h"
#include "core/ToolbarActionLatch.h"
#include "prefs/WindowActionEntry.h"
#include "text/TextCancelToken.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextIOSteps.h"
#include "text/editor/TextEditorDocument.h"
#include "text/editor/TextEditorWork.h"
#include "text/editor/TextFileSession.h"
#include "text/editor/TextRecoveryEditor.h"
#include "windows/WindowBRV.h"

class CrossToolbarBRV;
class QKeyEvent;
class QLabel;
class QMenu;
class QLineEdit;
class QTextDocument;
class QWidget;
class TextEditorFindBar;
class TextEditorGutter;
class TextEditorView;

// The plain-text document window. Its TextEditorDocument holds the kept text; the view shows it
// with stand-ins and every edit of the view is mirrored into it. Its file steps are a
// TextFileSession on the window's TextEditorWork; the polling timer takes each step's outcome, and
// the window shows the session's questions and passes the answers back.
class wndTextEditor : public WindowBRV, public TextRecoveryEditor, public BusyDocument, public ClosableDocument {
  Q_OBJECT
 public:
  wndTextEditor();
  ~wndTextEditor() override;

  // ---- set-up, opening and naming ----
  void ConfigureControls();
  void ConfigureNewDocument(const QString& extension);
  bool ShowIfOpen(const QString& file, FileReference grant);
  // `unseen`: the window is new and stays hidden until the file is read (or the read takes a
  // while), so a refused file shows only its message and the window goes.
  bool LoadFile(const QString& file, FileReference grant, bool unseen = false);
  void ShowOpenedUnseen();
  void OpenFile();
  QString ChooseSaveLocation(const QString& suggestedFile);

  // ---- the text ----
  const QString& GetEditorText() const { return mDocument.Text(); }
  void ReplaceEditorText(const QString& text, const QString& actionName);
  void Undo();
  void Redo();
  QString UndoName() const { return mDocument.History().UndoName(); }
  void CopySelectionOrAllToClipboard();
  QString PreferredLineEndingName() const;
  QString TextEncodingName() const;
  TextEditorView* TextView() const { return txtEditor; }

  // ---- file steps ----
  // Runs start on the session unless a step runs, the window closes, stops or quits.
  bool StartTextIO(const std::function<bool(TextFileSession&)>& start);
  void TextIOFinished(std::optional<TextIO::Reply> reply);
  bool CanApplyTextIO() const;
  bool IsBusy() override;
  void RequestStop() override;
  bool IsSaving() override { return mFileSession.Saving(); }
  void ShowTextIOError(const QString& message);

  // ---- saving and closing ----
  void PromptSave(bool saveAs);
  // `chosen`: the file was picked in the save dialog (an existing one is replaced only after a
  // question).
  bool SaveToFile(const QString& file, bool chosen = false);
  bool RequestClose() override;

  // ---- view ----
  void GoToLine();
  void ToggleFindBar();
  // Shows the find bar if hidden and gives its field the keyboard.
  void ShowFindBar();
  void FindNext();
  void FindPrevious();
  bool FindBarVisible() const;
  QLineEdit* FindField() const { return mFindField; }
  void SetLineWrap(bool wrap);
  void SetShowInvisibles(bool show);
  void SetShowLineNumbers(bool show);
  bool LineNumbersShown() const;
  void SetSmartQuotes(bool on);
  bool SmartQuotes() const;
  void UpdateEditorLayout();
  void QueueUpdate();
  void UpdateUI();
  void SelectLineAtY(int y);
  qint64 LineIndexForCharIndex(qint64 position) const { return mDocument.LineIndex().LineIndexForCharIndex(position); }
  const TextLineIndex& LineIndex() const { return mDocument.LineIndex(); }
  const TextEditorDocument& Document() const { return mDocument; }
  // The view's positions in the kept text; they differ where a long line shows in pieces.
  qint64 KeptPosition(qint64 viewPosition) const { return mDocument.Pieces().ToKept(viewPosition); }
  qint64 ViewPosition(qint64 keptPosition) const { return mDocument.Pieces().ToView(keptPosition); }
  // The view's selection in the kept text: start and length.
  std::pair<qint64, qint64> KeptSelection() const;
  // Whether the view's separator at this position only divides a long line.
  bool IsPieceBreak(qint64 viewPosition) const { return mDocument.Pieces().IsBreak(viewPosition); }
  // Whether the view's line separator at this position ends a line of the text.
  bool IsJoin(qint64 viewPosition) const { return mDocument.Pieces().IsJoin(viewPosition); }

  // ---- toolbar and deferred actions ----
  void QueueToolbarAction(const QString& identifier);
  void PerformToolbarAction();
  void ToolbarButtonEnabler();
  void ToolbarHandleClickBRV(const QString& identifier);
  void QueueWindowAction(qint64 delay, const QString& name);
  void RunDeferredAction();

  // ---- text recovery ----
  std::optional<TextRecoverySnapshot> RecoverySnapshot() override;
  QString RecoveryRevision() const override;
  QString RecoveryID() const override { return mRecoveryID; }
  qint64 RecoveryCloseGeneration() const override { return mRecoveryCloseGeneration; }
  void BeginRecoveryClose(bool quitting) override;
  void RecoveryCloseFinished(qint64 closeGeneration, const QString& closeRevision, bool deleted,
                             const QString& message) override;
  void RecoveryResumeAfterQuit() override;
  void RestoreRecovery(const TextRecoveryRecord& record) override;
  void RecoveryChanged();
  void FinishRecoveryClose();

  bool HandleMenuCommand(const QString& itemName) override;

  // ---- state other parts and tests read ----
  bool IsChanged() const { return isWindowModified(); }
  // Marks the document changed or, after an open or a save, unchanged at this point of its history.
  void SetChanged(bool changed) {
    setWindowModified(changed);
    if (changed) mDocument.LoseClean();
    else mDocument.MarkClean();
  }
  QString Title() const;
  QString CurrentFile() const { return mCurrentFile; }
  FileReference Grant() const { return DocumentGrant; }
  qint64 TextSerial() const { return mTextSerial; }
  qint64 TextIOGeneration() const { return mFileSession.Generation(); }
  bool TextIOClosed() const { return mTextIOClosed; }
  bool WrapWanted() const { return mWrapWanted; }
  void SetWrapWanted(bool wrap) { mWrapWanted = wrap; }
  bool InvisiblesShown() const;
  qint64 CaretLine() const { return mCaretLine; }
  QString DocCountsText() const;
  QString SelCountsText() const;
  QString CaretLabelText() const;
  int GutterWidth() const;
  QWidget* Gutter() const;
  CrossToolbarBRV* Toolbar() const { return xToolbar; }
  bool ButtonEnabled(const QString& identifier) const;
  // The window's own menu: the toolbar's commands that no shared menu holds.
  QMenu* TextMenu() const { return mTextMenu; }

  // The document's save format, read and set by the sheets.
  QString mPreferredLineEnding;
  std::optional<TextEncoding> mTextEncoding;
  bool mWriteBOM = false;
  // The opened file mixes line breaks; the strip says so until a save writes one kind.
  bool mMixedLineEndings = false;

  // How the window asks (tests answer). Each returns what the platform dialog would.
  std::function<int(int icon, const QString& message, const QString& explanation, const QString& action,
                    const QString& cancel, const QString& alternate)>
      Question;  // 1 action, -1 alternate, 0 cancel
  std::function<QString(const QString& title, const QString& suggestedName)> SaveLocationChooser;
  std::function<QString()> OpenLocationChooser;
  std::function<std::pair<bool, QString>(const QString& defaultValue)> LineNumberAsker;
  std::function<void(const QString& message)> MessageShower;

  // Every open editor, oldest first.
  static QList<wndTextEditor*> OpenEditors();
  // The text's font: the system's fixed-pitch font at 13 points.
  static QFont EditorFont();
  // Loads the fonts a first window draws with (the text's, its marks', the statistics'), so that
  // the window's set-up and first paint find them ready. Main thread: the loaded fonts are its own.
  static void PrepareFonts();
  // Draws the toolbar's images, which every window shares. Main thread, as the fonts.
  static void PrepareToolbarImages();

 protected:
  void Opening() override;
  void Activated() override;
  void showEvent(QShowEvent* event) override;
  bool CancelClosing(bool appQuitting) override;
  void Closing() override;
  void MenuBarSelected() override;
  void Resized() override;
  void OnAppearanceChanged() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TextEditorGutter;
  void SetupToolbar();
  void SetupTextMenu();
  void UpdateTextMenu();
  void SetupTextView();
  void UpdateCaretInfo();
  void UpdateGutter();
  void UpdateTextIOControls();
  void UpdateLabelColors();
  class ClosingView;
  void QuitTextAfterSave();
  void CloseTextAfterIO();
  // Shows the session's outcome of a step: its questions, its message, the opened text, the
  // saved file; then starts the step that follows or ends the chain.
  void FileStepEnded(TextFileSession::Outcome outcome);
  void ApplyTextOpen(const TextFileSession::Opened& opened);
  // Records a written file; true when the document is unchanged since the save was asked.
  bool RecordSave(const TextFileSession::Saved& saved);
  void ShowKeptText();
  // Starts the build of a long text's view document on a worker; throws RuntimeException when
  // no worker can be made.
  void StartViewDocument();
  // Starts the build ShowKeptText left waiting, unless it started or another text came since.
  void StartWaitingViewBuild(qint64 waiting);
  // Fills the view with the kept text on the main thread, as for a short text, ending a build.
  void FillViewHere();
  void DocumentBuilt(QTextDocument* document, QList<qint64> breaks, QList<qint64> joins, qint64 buildGeneration);
  // Puts a filled document of the pieces' view in the view's place, with the caret, the
  // selection's anchor and the scroll given.
  void ShowViewDocument(QTextDocument* document, int anchor, int position, int scrolledTo);
  // Takes what the workers finished; runs on tmrWork while any step is out.
  void PollWork();
  void WatchWork();
  void OnViewContentsChange(int position, int removed, int added);
  // Shows an edit already made to the kept text in the view.
  void ShowEdit(const TextEdit& edit);
  void TextChanged();
  void InsertFromUser(const QString& text);
  void SelectRange(qint64 start, qint64 length, bool scroll);
  void Find(bool backwards, bool fromSearchField);
  // The find bar's count of the field's text in the kept text, counted again only when either
  // changed.
  void UpdateFindCount();
  void ConnectDocument();
  void LayoutControls();
  // The width a one-line label needs for its present text.
  static int TextWidth(const QLabel* label);
  int Ask(int icon, const QString& message, const QString& explanation, const QString& action, const QString& cancel,
          const QString& alternate);
  void RequestAppQuit();
  // Runs a modal interaction of the editor with the modal depth raised, lowered again however
  // it ends.
  template <typename F>
  auto InModal(F&& interaction) {
    mTextIOModalDepth += 1;
    struct Lower {
      qint64& depth;
      ~Lower() { depth = std::max<qint64>(0, depth - 1); }
    } lower{mTextIOModalDepth};
    return interaction();
  }
  // Keys typed while the text is read or its view built are kept and typed once it can edit.
  bool HoldKey(const QKeyEvent& event);
  void TypeHeldKeys();
  // A close with keys kept finishes the view here, so what was typed counts as an edit.
  void SettleHeldKeys();
  void SetKeptText(const QString& text);
  // Lays the whole view out afresh, as setting its text does; a text of very many lines gets a
  // document of joined lines, filled here as a worker fills one.
  void SetViewText();
  void SplitPiecesAround(qint64 keptFrom, qint64 length);
  void UnshareTextSoon();
  bool QuitPending() const;

  // The kept text and what follows it edit by edit.
  TextEditorDocument mDocument;
  // The file step, the long view's build and the unsharing copy, taken back by tmrWork.
  TextEditorWork mWork;
  // The open, decode, prepare-save and write chain, and the baseline a save is checked against.
  TextFileSession mFileSession{mWork};

  qint64 mCaretColumn = 1;
  qint64 mCaretLine = 1;
  // What follows the running save, set by the closing flow.
  AfterSave mAfterSave;
  bool mCloseAfterTextIO = false;
  QString mCurrentFile;
  bool mIgnoreTextChange = false;
  QString mRecoveryApprovedRevision;
  bool mRecoveryCloseApproved = false;
  bool mRecoveryCloseBusy = false;
  qint64 mRecoveryCloseGeneration = 0;
  QString mRecoveryID;
  bool mRecoveryQuitAfterClose = false;
  bool mTextIOClosed = false;
  qint64 mTextIOModalDepth = 0;
  bool mTextIOStop = false;
  qint64 mTextSerial = 0;
  bool mToolbarClosed = false;
  bool mToolbarReady = false;
  ToolbarActionLatch mToolbarLatch;
  bool mWrapWanted = true;
  WindowActionQueue mDeferredActions;
  bool mWindowActionsClosed = false;
  FileReference DocumentGrant;
  QString mPendingOpenFile;
  bool mOpeningUnseen = false;
  static constexpr int kUnseenOpenMilliseconds = 500;
  FileReference mPendingOpenGrant;
  // The view's document being built on a worker for a long text; the editor is busy meanwhile.
  bool mDocumentBuilding = false;
  std::vector<std::unique_ptr<QKeyEvent>> mHeldKeys;
  bool mTypingHeldKeys = false;
  qint64 mDocumentBuildGeneration = 0;
  std::shared_ptr<QList<qint64>> mViewBuildJoins;  // where the build joins the view's lines
  qint64 mViewBuildWaiting = 0;  // the latest long text shown, whose build may wait for the window's show
  QString mSearchString;
  QString mCountedSearch;
  qint64 mCountedSerial = -1;
  QHash<QString, bool> mButtonStates;
  QMetaObject::Connection mDocumentConnection;

  QTimer tmrUpdate;
  QTimer tmrWork;
  QTimer tmrDeferredActions;
  CrossToolbarBRV* xToolbar = nullptr;
  QMenu* mTextMenu = nullptr;
  TextEditorView* txtEditor = nullptr;
  TextEditorGutter* cnvLineNumbers = nullptr;
  QWidget* cvsStats = nullptr;
  TextEditorFindBar* mFindBar = nullptr;
  QLineEdit* mFindField = nullptr;
  QLabel* lblDocCounts = nullptr;
  QLabel* lblSelCounts = nullptr;
  QLabel* lblCaret = nullptr;
  QLabel* lblStatsSelectionLabel = nullptr;
  QLabel* lblStatsEntireDocumentLabel = nullptr;
};
