// The editors the service keeps: their snapshots, the saves that wait for a write, their closing.
#include "text/recovery/ui/TextRecovery.h"

#include <utility>

#include "text/TextFileIO.h"
#include "text/recovery/ui/TextRecoveryKeys.h"

using namespace TextRecoveryWork;
using namespace TextRecoveryKeys;

// Turns what happens in open editors into requests for the store: changed text becomes a Write, a
// save or a close becomes a Delete. Both wait in mPending under the store ID, which is the fresh
// ID where one was given after a refused write and the editor's own recovery ID otherwise.
// mLastQueued holds the revision last queued for an ID, so unchanged text is not queued twice;
// whoever drops or replaces a write must forget that entry too. Save holds let a save wait until
// the write of its text has settled.
QString TextRecovery::StoreIDOf(const TextRecoveryEditor& editor) const {
  const auto fresh = mFreshIDs.constFind(editor.RecoveryEditorID());
  return fresh != mFreshIDs.constEnd() ? *fresh : editor.RecoveryID();
}

TextRecoveryEditor* TextRecovery::EditorForID(const QString& id) const {
  for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors())
    if (StoreIDOf(*editor) == id) return editor;
  return nullptr;
}

// The revision is compared before the snapshot to spare the cost of taking one, and again with the
// revision the snapshot itself carries.
void TextRecovery::CaptureEditor(TextRecoveryEditor& editor) {
  if (!mReady || mPaused || mShuttingDown) return;
  if (!mEnv.RecoveryEnabled()) return;
  if (!mLastQueued) mLastQueued = Dictionary();
  if (!mPending) mPending = TextRecoveryQueue();
  QString id = StoreIDOf(editor);
  if (!id.isEmpty() && editor.RecoveryRevision() == mLastQueued->Value(id).toString()) return;
  const std::optional<TextRecoverySnapshot> snapshot = editor.RecoverySnapshot();
  if (!snapshot) return;
  // The first lookup may have given an empty ID, so it is repeated after the snapshot and the
  // request is queued under the ID that holds now.
  id = StoreIDOf(editor);
  if (snapshot->Revision == mLastQueued->Value(id).toString()) return;
  Write request;
  request.ID = id;
  request.Revision = snapshot->Revision;
  request.When = snapshot->When;
  request.Title = snapshot->Title;
  request.Text = snapshot->Text;
  request.SourcePath = snapshot->SourcePath;
  request.LoadedSignature = snapshot->LoadedSignature;
  request.Encoding = snapshot->Encoding;
  request.LineEnding = snapshot->LineEnding;
  request.BOM = snapshot->BOM;
  mPending->Set(id, std::move(request));
  mLastQueued->SetValue(id, snapshot->Revision);
  Pump();
}

// Text edited after a save or during a close needs its record again, so a Delete that waits or
// runs is called off and the editor is captured anew. Without forgetting the last revision,
// CaptureEditor could skip it as already queued.
void TextRecovery::RevisionChanged(TextRecoveryEditor& editor) {
  const QString id = StoreIDOf(editor);
  if (id.isEmpty() || !mPending) return;
  const Request* waiting = mPending->Value(id);
  const bool pending = waiting && Is<Delete>(*waiting);
  bool running = false;
  if (const Delete* active = AsDelete(mActiveRequest); mBusy && active && active->ID == id) {
    running = true;
    TextFileIO::Cancel(mToken);
  }
  if (!pending && !running) return;
  mPending->Remove(id);
  if (mLastQueued) mLastQueued->Remove(id);
  CaptureEditor(editor);
}

// Null means there is no write to wait for and the save can go ahead.
TextSaveHoldRef TextRecovery::HoldForSave(TextRecoveryEditor& editor) {
  if (!mReady || mPaused || mShuttingDown || !mEnv.RecoveryEnabled()) return nullptr;
  const QString revision = editor.RecoveryRevision();
  // The tick may not have come since the last keystroke: the copy is taken now.
  CaptureEditor(editor);
  const QString id = StoreIDOf(editor);
  if (id.isEmpty() || !WriteWaitsFor(id)) return nullptr;
  SaveHold& waiting = mSaveHolds[id];
  // Only one hold is kept for an ID; the earlier one is released so that its save does not wait
  // for good.
  if (waiting.Hold) waiting.Hold->Release();
  waiting.Revision = revision;
  waiting.Hold = std::make_shared<TextSaveHold>();
  // Copied before Pump, because erasing the entry in SettleSaveHolds would leave the reference
  // dangling.
  const TextSaveHoldRef hold = waiting.Hold;
  Pump();
  return hold;
}

bool TextRecovery::WriteWaitsFor(const QString& id) const {
  if (mPending)
    if (const Request* waiting = mPending->Value(id); waiting && Is<Write>(*waiting)) return true;
  if (!mBusy || !mActiveRequest) return false;
  const auto* running = std::get_if<Write>(&*mActiveRequest);
  return running && running->ID == id;
}

// A hold for revision A ends when the catalog shows A, when writing has stopped, or when no write
// is left for the ID. If the catalog shows B and a write still waits, it stays.
void TextRecovery::SettleSaveHolds() {
  const bool writing = mReady && !mPaused && !mShuttingDown && mEnv.RecoveryEnabled();
  for (auto it = mSaveHolds.begin(); it != mSaveHolds.end();) {
    const QString& id = it.key();
    const bool stored = mRecords && mRecords->HasKey(id) &&
                        mRecords->Value(id).value<Dictionary>().Value(QStringLiteral("Revision")).toString() == it->Revision;
    if (stored || !writing || !WriteWaitsFor(id)) {
      it->Hold->Release();
      it = mSaveHolds.erase(it);
    } else {
      ++it;
    }
  }
}

void TextRecovery::DocumentSaved(TextRecoveryEditor& editor) {
  const QString id = StoreIDOf(editor);
  if (id.isEmpty() || !mReady) return;
  if (!mPending) mPending = TextRecoveryQueue();
  Delete removal;
  removal.ID = id;
  // Taking the same key replaces a Write that still waits, so it cannot bring the record back.
  mPending->Set(id, std::move(removal));
  if (mLastQueued) mLastQueued->Remove(id);
  Pump();
}

void TextRecovery::DocumentClosed(TextRecoveryEditor& editor) {
  // Read before the fresh ID is dropped, or the editor's old ID would be used.
  const QString id = StoreIDOf(editor);
  mFreshIDs.remove(editor.RecoveryEditorID());
  if (id.isEmpty()) return;
  if (mLastQueued) mLastQueued->Remove(id);
  ScheduleDeferred(1, [this] { RefreshCatalogAfterClose(); });
}

bool TextRecovery::PrepareDocumentClose(TextRecoveryEditor& editor, bool quitting) {
  const QString id = StoreIDOf(editor);
  if (id.isEmpty() || !mReady) return false;
  // The close begins first, so that the generation and revision read below belong to it.
  // CloseRequestFinished hands both back with the answer.
  editor.BeginRecoveryClose(quitting);
  if (!mPending) mPending = TextRecoveryQueue();
  Delete removal;
  removal.ID = id;
  removal.Owner = editor.RecoveryEditorID();
  removal.CloseGeneration = editor.RecoveryCloseGeneration();
  removal.CloseRevision = editor.RecoveryRevision();
  mPending->Set(id, std::move(removal));
  if (mLastQueued) mLastQueued->Remove(id);
  Pump();
  return true;
}

void TextRecovery::CloseRequestFinished(const Request& request, bool deleted, const QString& message) {
  const auto* removal = std::get_if<Delete>(&request);
  if (!removal || !removal->Owner) return;
  TextRecoveryEditor* editor = TextRecoveryEditor::Find(*removal->Owner);
  if (!editor) return;
  editor->RecoveryCloseFinished(removal->CloseGeneration, removal->CloseRevision, deleted, message);
}

void TextRecovery::SettingChanged() {
  if (mEnv.RecoveryEnabled()) {
    Startup();
    for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors()) CaptureEditor(*editor);
    RefreshWindow();
    return;
  }
  if (mPending) {
    // Keys are collected first: removing entry 0 while counting would move entry 1 into its place
    // and skip it. Waiting removals stay queued.
    QStringList writes;
    for (qsizetype i = 0; i < mPending->Count(); ++i)
      if (Is<Write>(mPending->At(i))) writes.append(mPending->Key(i));
    for (const QString& key : writes) mPending->Remove(key);
  }
  if (mLastQueued) mLastQueued->Clear();
  if (mBusy && mActiveRequest && Is<Write>(*mActiveRequest)) TextFileIO::Cancel(mToken);
  SettleSaveHolds();
  RefreshWindow();
}
