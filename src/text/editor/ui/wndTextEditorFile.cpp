// Opening and the file steps: the window starts the session's steps, shows their outcomes and
// questions, applies an opened text and records a saved file.
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

#include "windows/AppShell.h"
#include "windows/CoreFileTypes.h"
#include "core/RuntimeException.h"
#include "files/FolderItemExtension.h"
#include "files/ui/FolderItemExtensionUI.h"
#include "prefs/CoreBasicUI.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/TextRecoveryService.h"
#include "text/editor/ui/wndTextEditor.h"
#include "windows/MessageBoxes.h"
#include "windows/wndPrompt.h"

namespace {

QString FileName(const QString& file) { return QFileInfo(file).fileName(); }

}  // namespace

int wndTextEditor::Ask(int icon, const QString& message, const QString& explanation, const QString& action,
                       const QString& cancel, const QString& alternate) {
  // A Question hook, when set, answers in place of the dialog. In the dialog, an empty alternate
  // means no third button.
  if (Question) return Question(icon, message, explanation, action, cancel, alternate);
  return CoreBasicUI::MsgDialogBRV(icon, message, explanation, true, action, true, cancel, !alternate.isEmpty(),
                                   alternate);
}

void wndTextEditor::ShowTextIOError(const QString& message) {
  if (message.isEmpty() || mTextIOClosed) return;
  CoreBasicUI::DebugLogBRV(QStringLiteral("Text Editor: ") + message);
  InModal([&] {
    if (MessageShower) MessageShower(message);
    else CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr);
  });
}

QString wndTextEditor::ChooseSaveLocation(const QString& suggestedFile) {
  // An untitled document has no file to suggest, so its window title serves as the base for the
  // name. The suggestion also decides which file type the dialog filters by.
  const TextEditorFormat::SaveSuggestion suggestion =
      TextEditorFormat::SuggestSave(suggestedFile.isEmpty() ? Title() : FileName(suggestedFile));
  if (SaveLocationChooser) return SaveLocationChooser(QStringLiteral("Save File"), suggestion.name);
  const FileType* type = suggestion.type == TextEditorFormat::SaveType::JSON  ? CoreFileTypes::JSONFile()
                         : suggestion.type == TextEditorFormat::SaveType::XML ? CoreFileTypes::XMLFile()
                                                                               : CoreFileTypes::PlainText();
  FolderDialogOptionsBRV options;
  options.Title = QStringLiteral("Save File");
  options.SaveFileName = suggestion.name;
  options.AllowFolderSelection = false;
  options.FilterExtensions = {DialogFileType{type->Name, type->Extensions}};
  options.StartDirectory = FolderItemExtension::Parent(mCurrentFile);
  // The save's preparation asks before another file is replaced, once.
  options.ConfirmReplace = false;
  return FolderItemExtension::GetSaveMasterDialogBRV(options);
}

// ---- opening ---------------------------------------------------------------------------------

bool wndTextEditor::ShowIfOpen(const QString& file, FileReference grant) {
  if (file.isEmpty() || mTextIOClosed) return false;
  // A file still being read counts as open here, so asking for it twice shows this window instead
  // of starting a second read. The first grant wins; a later one only fills a gap.
  if (FolderItemExtension::SameFile(mPendingOpenFile, file)) {
    if (!mPendingOpenGrant) mPendingOpenGrant = grant;
    Show(QString(), false);
    return true;
  }
  if (!FolderItemExtension::SameFile(mCurrentFile, file)) return false;
  // The same rule for the loaded document: a grant it already holds is not replaced. Remember
  // comes afterwards so that it gets the grant just adopted.
  if (!DocumentGrant) DocumentGrant = grant;
  Show(QString(), false);
  AppShell::Remember(mCurrentFile, DocumentGrant);
  return true;
}

// True means that the read has started, or that there was nothing to load; the text itself arrives
// later through FileStepEnded and ApplyTextOpen. False means that nothing was started.
bool wndTextEditor::LoadFile(const QString& file, FileReference grant, bool unseen) {
  if (file.isEmpty()) return true;
  if (IsBusy() || mTextIOClosed || QuitPending()) return false;
  // A stop left from an earlier step would make StartTextIO refuse this one.
  mTextIOStop = false;
  // Set before the start, so ShowIfOpen can recognize the file during the read and ApplyTextOpen
  // can take over the grant. Both are withdrawn if the start fails.
  mPendingOpenFile = file;
  mPendingOpenGrant = grant;
  if (!StartTextIO([&](TextFileSession& session) { return session.Open(file, mTextSerial); })) {
    mPendingOpenFile.clear();
    mPendingOpenGrant.reset();
    return false;
  }
  if (unseen && !isVisible()) {
    // Stays up until ShowOpenedUnseen shows the window or FileStepEnded finds that the open ended
    // without a document.
    mOpeningUnseen = true;
    // Only a read still running shows the window: a refusal or question already up keeps it hidden.
    QTimer::singleShot(kUnseenOpenMilliseconds, this, [this] {
      if (mFileSession.Busy()) ShowOpenedUnseen();
    });
  }
  return true;
}

void wndTextEditor::ShowOpenedUnseen() {
  // Reached both from the timer and from ApplyTextOpen; the flag lets the first one show the
  // window and turns the second into a no-op.
  if (!mOpeningUnseen || mTextIOClosed) return;
  mOpeningUnseen = false;
  Show(QString(), false);
}

void wndTextEditor::OpenFile() {
  if (IsBusy() || mTextIOClosed || QuitPending()) return;
  mTextIOStop = false;
  const QString file = InModal([&] {
    return OpenLocationChooser ? OpenLocationChooser()
                               : FolderItemExtension::GetOpenFileBRV(QStringLiteral("Open Text File"), QString(),
                                                                     QString(), nullptr);
  });
  // Checked again after the dialog, during which the window may have been stopped or closed. The
  // file goes to the shell and not to LoadFile.
  if (!file.isEmpty() && CanApplyTextIO())
    if (AppShell* shell = AppShell::Current()) shell->OpenFile(file, nullptr);
}

void wndTextEditor::ApplyTextOpen(const TextFileSession::Opened& opened) {
  // The former value is put back on both ways out, so an outer caller that was already ignoring
  // changes goes on doing so, and an exception cannot leave the window ignoring edits.
  const bool ignored = mIgnoreTextChange;
  mIgnoreTextChange = true;
  try {
    if (txtEditor) {
      SetKeptText(opened.text);
      mPreferredLineEnding = opened.lineEnding;
      mMixedLineEndings = opened.mixedLineEndings;
      mTextEncoding = TextEncodingRegistry::EncodingForCode(opened.encodingCode);
      mWriteBOM = opened.bom;
      mFileSession.SetLoadedSignature(opened.signature);
      mCurrentFile = opened.file;
      // Taken over here because FileStepEnded clears the pending grant as soon as the open is
      // over.
      DocumentGrant = mPendingOpenGrant;
      SetWindowFileBRV(mCurrentFile);
      setWindowTitle(FileName(mCurrentFile) + QStringLiteral("[*]"));
      AppShell::Remember(mCurrentFile, DocumentGrant);
      SetChanged(false);
      // The loaded text counts as a new state: a result still carrying the former serial no longer
      // matches.
      mTextSerial += 1;
      ShowOpenedUnseen();
      // Counted and shown, the view has its width: the view's build need not wait any longer.
      StartWaitingViewBuild(mViewBuildWaiting);
    }
  } catch (...) {
    mIgnoreTextChange = ignored;
    throw;
  }
  mIgnoreTextChange = ignored;
  QueueUpdate();
}

// ---- file steps ------------------------------------------------------------------------------

bool wndTextEditor::IsBusy() {
  // Wider than ClosingView::IsBusy: a document still being built blocks file steps and toolbar
  // commands, but not the close.
  return mFileSession.Busy() || mTextIOModalDepth > 0 || mRecoveryCloseBusy || mDocumentBuilding;
}

bool wndTextEditor::CanApplyTextIO() const {
  // A pending quit blocks results unless a save made for closing is under way, because the quit
  // waits for that save. With a quit pending, mAfterSave.close true lets the step go on and false
  // drops it.
  return !mTextIOClosed && !mTextIOStop && !mCloseAfterTextIO && !(QuitPending() && !mAfterSave.close);
}

void wndTextEditor::RequestStop() {
  // The flag stays up after the session has stopped, so a result that still arrives is not
  // applied. Each new step the user starts clears it first.
  mTextIOStop = true;
  mFileSession.Stop();
  UpdateTextIOControls();
}

// Reports whether a step is now running. An exception from the start is shown to the user and not
// passed on, so callers only need to handle false.
bool wndTextEditor::StartTextIO(const std::function<bool(TextFileSession&)>& start) {
  if (mFileSession.Busy() || mTextIOClosed || mTextIOStop || (QuitPending() && !mAfterSave.close)) return false;
  bool started = false;
  try {
    started = start(mFileSession);
    if (started) WatchWork();
  } catch (const std::exception& error) {
    const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
    ShowTextIOError(QStringLiteral("The file operation could not start. ") +
                    (runtime ? runtime->Message() : QString::fromLocal8Bit(error.what())));
  }
  UpdateTextIOControls();
  return started;
}

void wndTextEditor::TextIOFinished(std::optional<TextIO::Reply> reply) {
  FileStepEnded(mFileSession.Finish(std::move(reply)));
}

void wndTextEditor::FileStepEnded(TextFileSession::Outcome outcome) {
  wndPrompt::TrackWork(this, false, QString(), nullptr);
  // Keeps IsBusy() true while messages and questions are up, so no other command can start a file
  // step from inside them.
  mTextIOModalDepth += 1;
  bool next = false;
  bool saved = false;
  bool saveLeftClean = false;
  try {
    for (;;) {
      if (const auto* written = std::get_if<TextFileSession::Saved>(&outcome)) {
        // Recorded even after a stop, so the file and the window agree.
        saved = true;
        saveLeftClean = RecordSave(*written);
        break;
      }
      if (!CanApplyTextIO()) break;
      if (const auto* failed = std::get_if<TextFileSession::Failed>(&outcome)) {
        ShowTextIOError(failed->message);
      } else if (const auto* question = std::get_if<TextFileSession::Question>(&outcome)) {
        // An answer can lead to a further outcome, even another question, so the loop goes round
        // again; other outcomes leave it after one pass.
        const int answer = Ask(question->icon, question->message, question->explanation, question->action,
                               question->cancel, question->alternate);
        // The question may have been up for long; if the window was stopped or closed meanwhile,
        // the answer is dropped.
        if (!CanApplyTextIO()) break;
        outcome = mFileSession.Answer(answer);
        continue;
      } else if (const auto* opened = std::get_if<TextFileSession::Opened>(&outcome)) {
        // The read belongs to the text it was started over: begun at serial 4 with the text now at
        // 5, it is discarded and the newer text stays.
        if (opened->serial == mTextSerial) ApplyTextOpen(*opened);
      } else {
        next = std::holds_alternative<TextFileSession::Next>(outcome);
      }
      break;
    }
  } catch (const RuntimeException& error) {
    next = false;
    ShowTextIOError(QStringLiteral("The file result could not be applied. ") + error.Message());
  } catch (const std::exception& error) {
    next = false;
    ShowTextIOError(QStringLiteral("The file result could not be applied. ") + QString::fromLocal8Bit(error.what()));
  }
  mTextIOModalDepth = std::max<qint64>(0, mTextIOModalDepth - 1);

  // More steps belong to this operation, so the pending file, its grant and mAfterSave are kept;
  // the settling below waits for the last step.
  if (next && CanApplyTextIO()) {
    if (!StartTextIO([](TextFileSession& session) { return session.StartNext(); })) {
      mPendingOpenFile.clear();
      mPendingOpenGrant.reset();
      mAfterSave.close = false;
    }
    return;
  }
  // The operation is over, whatever its outcome, and nothing of it may reach the next one.
  mFileSession.Abandon();
  mPendingOpenFile.clear();
  mPendingOpenGrant.reset();
  if (mOpeningUnseen) {
    // The open ended without a document (refused, cancelled, declined): the unseen window goes.
    mOpeningUnseen = false;
    mCloseAfterTextIO = true;
  }
  const AfterSave after = mAfterSave.Take();
  const bool savedForClose = after.close && saved;
  // Quitting needs a save that left nothing unsaved. If the text moved on while the file was
  // written, saveLeftClean is false and IsChanged() is true, so a save made for closing neither
  // quits nor closes the window.
  const bool quit = after.quit && savedForClose && saveLeftClean && !mTextIOStop;
  UpdateTextIOControls();
  if (quit) {
    // Queued and not called directly, so this function has returned before the window goes.
    QueueWindowAction(1, QStringLiteral("QuitTextAfterSave"));
  } else if (mCloseAfterTextIO || (savedForClose && !IsChanged())) {
    mCloseAfterTextIO = false;
    QueueWindowAction(1, QStringLiteral("CloseTextAfterIO"));
  }
}

// Returns whether the window now matches the file, which FileStepEnded needs before it may quit.
bool wndTextEditor::RecordSave(const TextFileSession::Saved& saved) {
  const QString& file = saved.file;
  // A grant belongs to the file it was given for; after a save under another name it no longer
  // applies.
  if (mCurrentFile.isEmpty() || mCurrentFile != file) DocumentGrant.reset();
  mCurrentFile = file;
  // What was written has one kind of line break.
  mMixedLineEndings = false;
  SetWindowFileBRV(file);
  setWindowTitle(FileName(file) + QStringLiteral("[*]"));
  AppShell::Remember(file, DocumentGrant);
  // The save ran while the window stayed usable, so what was written is compared with what is
  // there now. Written at serial 12 with the text at 13, or with LF when CRLF has since been
  // chosen, the document stays marked as changed.
  const bool clean = saved.serial == mTextSerial && mPreferredLineEnding == saved.lineEnding && mTextEncoding.has_value() &&
                     TextEncodingRegistry::CodeOf(*mTextEncoding) == saved.encodingCode && saved.bom == mWriteBOM;
  SetChanged(!clean);
  // Recovery is told only about a clean save; otherwise the window still holds something the file
  // lacks.
  if (clean) TextRecoveryService::Current().DocumentSaved(*this);
  mDocument.BreakCoalescing();
  return clean;
}

// ---- saving and closing ------------------------------------------------------------------

void wndTextEditor::PromptSave(bool saveAs) {
  if (IsBusy() || mTextIOClosed || QuitPending()) return;
  mTextIOStop = false;
  QString target = mCurrentFile;
  // For an untitled document plain Save acts as Save As. The flag travels with the order, telling
  // the session that the location was just picked.
  const bool chosen = saveAs || mCurrentFile.isEmpty();
  InModal([&] {
    if (chosen) target = ChooseSaveLocation(target);
  });
  if (!target.isEmpty() && CanApplyTextIO()) SaveToFile(target, chosen);
}

bool wndTextEditor::SaveToFile(const QString& file, bool chosen) {
  // During a pending quit only the save made for closing gets through.
  if (file.isEmpty() || IsBusy() || mTextIOClosed || (QuitPending() && !mAfterSave.close)) return false;
  // Stored in the window and not just in the order, so RecordSave finds an encoding to compare
  // with.
  if (!mTextEncoding) mTextEncoding = TextEncoding::UTF8;
  TextFileSession::SaveOrder order;
  order.file = file;
  order.currentFile = mCurrentFile;
  order.text = mDocument.Text();
  // Read together with the text and its settings: RecordSave compares these values with the
  // window's to learn whether anything changed during the save.
  order.serial = mTextSerial;
  order.lineEnding = mPreferredLineEnding;
  order.encodingCode = TextEncodingRegistry::CodeOf(*mTextEncoding);
  order.bom = mWriteBOM;
  order.chosen = chosen;
  // Taken with the same text: the save writes nothing before text recovery holds it.
  order.hold = TextRecoveryService::Current().HoldForSave(*this);
  mTextIOStop = false;
  const bool started = StartTextIO([&](TextFileSession& session) { return session.Save(order); });
  UnshareTextSoon();
  return started;
}
