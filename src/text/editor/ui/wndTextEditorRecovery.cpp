// The editor's side of text recovery and the toolbar's commands that open other windows.
#include "text/editor/ui/wndTextEditor.h"

#include <QDateTime>
#include <QFileInfo>
#include <QUuid>

#include "core/GlobalHelpers.h"
#include "prefs/CoreBasicUI.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/TextRecoveryService.h"
#include "text/editor/ui/TextEditorView.h"
#include "text/editor/ui/wndTextEditorCleanup.h"
#include "text/editor/ui/wndTextEditorSettings.h"
#include "text/editor/ui/wndTextEditorStatistics.h"
#include "windows/MessageBoxes.h"

// Folds the text serial and the save format into one string. The closing steps below compare these
// strings, so an edit or a format change between two steps shows up as a mismatch.
QString wndTextEditor::RecoveryRevision() const {
  return TextEditorFormat::RevisionString(mTextSerial, mPreferredLineEnding, mTextEncoding, mWriteBOM);
}

// Gives nothing while text is being loaded, built or replaced, while a close is pending or
// approved, or when the document is unchanged. Callers must expect an empty result.
std::optional<TextRecoverySnapshot> wndTextEditor::RecoverySnapshot() {
  if (mTextIOClosed || mIgnoreTextChange || mRecoveryCloseBusy || mRecoveryCloseApproved || !IsChanged()) return std::nullopt;
  if (mFileSession.Opening() || mDocumentBuilding || !txtEditor) return std::nullopt;
  // The ID is made once and then reused, so later snapshots of this document carry the same one. A
  // restored document takes over its record's ID instead.
  if (mRecoveryID.isEmpty()) mRecoveryID = QUuid::createUuid().toString(QUuid::Id128).toUpper();
  TextRecoverySnapshot snapshot;
  snapshot.ID = mRecoveryID;
  snapshot.Revision = RecoveryRevision();
  // Milliseconds become fractional seconds: 1500 is stored as 1.5.
  snapshot.When = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
  snapshot.Title = Title();
  snapshot.Text = mDocument.Text();
  snapshot.SourcePath = mCurrentFile;
  snapshot.LoadedSignature = mFileSession.LoadedSignature();
  if (!mTextEncoding) mTextEncoding = TextEncoding::UTF8;
  snapshot.Encoding = TextEncodingRegistry::CodeOf(*mTextEncoding);
  snapshot.LineEnding = TextEditorFormat::LineEndingKey(mPreferredLineEnding);
  snapshot.BOM = mWriteBOM;
  UnshareTextSoon();
  return snapshot;
}

// A change during a pending close cancels it. If the close began as generation 5, the bump to 6
// makes RecoveryCloseFinished drop the answer for 5.
void wndTextEditor::RecoveryChanged() {
  if (mRecoveryCloseBusy || mRecoveryCloseApproved) {
    mRecoveryCloseGeneration += 1;
    mRecoveryCloseBusy = false;
    mRecoveryCloseApproved = false;
    mRecoveryQuitAfterClose = false;
  }
  TextRecoveryService::Current().RevisionChanged(*this);
}

void wndTextEditor::BeginRecoveryClose(bool quitting) {
  // RecoveryCloseFinished withholds approval while this flag is set, so a stop left from earlier
  // work must not carry over.
  mTextIOStop = false;
  mRecoveryCloseGeneration += 1;
  mRecoveryCloseBusy = true;
  mRecoveryCloseApproved = false;
  mRecoveryApprovedRevision = RecoveryRevision();
  mRecoveryQuitAfterClose = quitting;
}

void wndTextEditor::RecoveryCloseFinished(qint64 closeGeneration, const QString& closeRevision, bool deleted,
                                          const QString& message) {
  // A late answer leaves the flags alone, because they now belong to a newer close or to none.
  if (mTextIOClosed || closeGeneration != mRecoveryCloseGeneration) return;
  const bool quitAfter = mRecoveryQuitAfterClose;
  bool approved = deleted && RecoveryRevision() == closeRevision;
  // The user is asked only if the copy could not be deleted, a reason was given and the text is
  // still the same. A failure without a message simply refuses the close.
  if (!deleted && !message.isEmpty() && RecoveryRevision() == closeRevision) {
    approved = InModal([&] {
      return Ask(2, QStringLiteral("Keep the recovery copy and close ") + Title() + QStringLiteral("?"),
                     message + QStringLiteral("\nThe recovery copy will remain available. Your original file will not be changed."),
                 QStringLiteral("Close Anyway"), QStringLiteral("Keep Open"), QString()) == 1;
    });
  }
  mRecoveryCloseBusy = false;
  // The question may stay open for a while, so closing, stopping, the generation and the revision
  // are all checked again before the approval counts.
  if (approved && !mTextIOClosed && !mTextIOStop && closeGeneration == mRecoveryCloseGeneration &&
      RecoveryRevision() == closeRevision) {
    mRecoveryCloseApproved = true;
    mRecoveryApprovedRevision = closeRevision;
    mRecoveryQuitAfterClose = quitAfter;
    // The close runs as a queued action. FinishRecoveryClose compares the revision once more,
    // since the text can change before it runs.
    QueueWindowAction(1, QStringLiteral("FinishRecoveryClose"));
  } else {
    mRecoveryCloseApproved = false;
    mRecoveryQuitAfterClose = false;
  }
}

void wndTextEditor::FinishRecoveryClose() {
  if (mTextIOClosed || IsBusy() || !mRecoveryCloseApproved) return;
  if (RecoveryRevision() != mRecoveryApprovedRevision) {
    // The approval must be cleared before the capture, because RecoverySnapshot returns nothing
    // while it is set.
    mRecoveryCloseApproved = false;
    mRecoveryQuitAfterClose = false;
    TextRecoveryService::Current().CaptureEditor(*this);
    return;
  }
  if (mRecoveryQuitAfterClose) {
    RequestAppQuit();
    // No quit is pending and the window is still open, so the approval is withdrawn and snapshots
    // can be taken again.
    if (!QuitPending() && !mTextIOClosed) mRecoveryCloseApproved = false;
    return;
  }
  CloseBRV();
}

void wndTextEditor::RecoveryResumeAfterQuit() {
  // A close still in progress owns these flags, so they are left to it.
  if (mTextIOClosed || mRecoveryCloseBusy) return;
  mRecoveryCloseApproved = false;
  mRecoveryQuitAfterClose = false;
}

void wndTextEditor::RestoreRecovery(const TextRecoveryRecord& record) {
  if (IsBusy() || mTextIOClosed) return;
  // The earlier value is put back on both the normal and the throwing path, so a restore inside
  // another guarded change does not lift that guard.
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  try {
    if (txtEditor) {
      SetChanged(true);
      SetKeptText(record.DecodedText);
      mTextEncoding = TextEncodingRegistry::EncodingForCode(record.Encoding);
      mWriteBOM = record.BOM;
      mPreferredLineEnding = TextEditorFormat::LineEndingForKey(record.LineEnding);
      mMixedLineEndings = false;
      mFileSession.SetLoadedSignature(record.LoadedSignature);
      mRecoveryID = record.ID;
      QString file;
      if (!record.SourcePath.isEmpty()) {
        // Only an absolute path is taken: "/tmp/a.txt" stays attached, while "a.txt" is logged and
        // the text is restored without a file.
        if (record.SourcePath.startsWith(QLatin1Char('/')))
          file = record.SourcePath;
        else
          CoreBasicUI::DebugLogBRV(QStringLiteral("Text recovery original path unavailable: ") + record.SourcePath);
      }
      mCurrentFile = file;
      SetWindowFileBRV(file);
      if (!file.isEmpty()) {
        // Qt shows its modified marker where "[*]" stands in the title.
        setWindowTitle(QFileInfo(file).fileName() + QStringLiteral("[*]"));
      } else {
        // With no file attached, the signature set above has nothing to be compared with and is
        // cleared again.
        mFileSession.SetLoadedSignature(QString());
        setWindowTitle(record.Title + QStringLiteral("[*]"));
      }
      // The new serial gives the restored text a revision of its own.
      mTextSerial += 1;
    }
  } catch (...) {
    mIgnoreTextChange = ignored;
    throw;
  }
  mIgnoreTextChange = ignored;
  QueueUpdate();
  // This has to follow the reset of mIgnoreTextChange, since RecoverySnapshot gives nothing while
  // that flag is set.
  TextRecoveryService::Current().CaptureEditor(*this);
}

void wndTextEditor::ToolbarHandleClickBRV(const QString& identifier) {
  if (IsBusy()) return;
  const auto is = [&](const char* id) { return GlobalMethods::Same(identifier, id); };
  if (is("btnRecoverText")) {
    TextRecoveryService::Current().ShowRecovery();
  } else if (is("btnOpen")) {
    OpenFile();
  } else if (is("btnSave")) {
    PromptSave(false);
  } else if (is("btnSaveAs")) {
    PromptSave(true);
  } else if (is("btnCleanup")) {
    auto* sheet = new wndTextEditorCleanup(this);
    sheet->Show(this);
  } else if (is("btnStatistics")) {
    auto* sheet = new wndTextEditorStatistics(this);
    // The labels are filled before the sheet appears, from the text and selection at that moment.
    sheet->ConfigureControls(this);
    sheet->Show(this);
  } else if (is("btnSettings")) {
    auto* sheet = new wndTextEditorSettings(this);
    sheet->ConfigureControls(this);
    sheet->Show(this);
  } else if (is("btnGoToLine")) {
    GoToLine();
  } else if (is("btnFind")) {
    ToggleFindBar();
  }
  // Reached for an unknown identifier too, which then does nothing but refresh the buttons.
  ToolbarButtonEnabler();
  QueueUpdate();
}
