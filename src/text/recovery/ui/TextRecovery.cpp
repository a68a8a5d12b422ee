#include "text/recovery/ui/TextRecovery.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <type_traits>
#include <utility>

#include "app/App.h"
#include "app/AppServices.h"
#include "core/RuntimeException.h"
#include "core/WorkerJob.h"
#include "files/FolderItemExtension.h"
#include "prefs/CoreBasicUI.h"
#include "prefs/CorePreferences.h"
#include "text/TextFileIO.h"
#include "text/recovery/TextRecoveryIO.h"
#include "text/recovery/ui/wndTextRecovery.h"
#include "windows/MessageBoxes.h"

using namespace TextRecoveryWork;

namespace {

TextRecovery* gInstance = nullptr;
constexpr int kRecoveryPollMilliseconds = 10;

const QString kID = QStringLiteral("ID");
const QString kScan = QStringLiteral("@SCAN");
const QString kRestorePrefix = QStringLiteral("@RESTORE:");
const QString kUserDiscard = QStringLiteral("@USER");

QString ExceptionText(const std::exception& error) { return RuntimeException::MessageOf(error); }

using WorkerDone = std::function<void(std::optional<Reply>)>;

// The worker on a thread of its own; the service's polling timer takes its result on the main
// thread.
void RunOnThread(QObject* context, const Request& request, WorkerDone done) {
  auto job = WorkerJob<Reply>::Start(0, [request] { return TextRecoveryIO::Work(request); });
  WorkerThread::PollJob(std::move(job), context, kRecoveryPollMilliseconds, std::move(done));
}

// The removal a request is; null for any other step.
const Delete* AsDelete(const std::optional<Request>& request) {
  return request ? std::get_if<Delete>(&*request) : nullptr;
}

TextRecovery::Environment Completed(TextRecovery::Environment env, QObject* context) {
  if (!env.RunWorker)
    env.RunWorker = [context](const Request& request, WorkerDone done) { RunOnThread(context, request, std::move(done)); };
  if (!env.IsQuitPending) env.IsQuitPending = [] { return App::Instance() && App::Instance()->IsQuitPending(); };
  if (!env.SetRecoveryTimer)
    env.SetRecoveryTimer = [](bool on) {
      if (App::Instance()) App::Instance()->SetRecoveryTimer(on);
    };
  if (!env.RecoveryEnabled)
    env.RecoveryEnabled = [] { return CorePreferences::GetPrefsBoolValue(QStringLiteral("TextEditorRecoveryEnabled"), QString(), false); };
  if (!env.SupportFolder)
    env.SupportFolder = [] { return FolderItemExtension::GetLocalSupportFileBRV(false, true); };
  if (!env.ShowNotice)
    env.ShowNotice = [](const QString& message) { CoreBasicUI::MsgBoxBRV(message, false, true, false, nullptr); };
  if (!env.Ask)
    env.Ask = [](const QString& message, const QString& explanation, const QString& action, const QString& cancel) {
      return CoreBasicUI::MsgDialogBRV(1, message, explanation, true, action, true, cancel, false, QStringLiteral("No"));
    };
  if (!env.PresentWindow) env.PresentWindow = [](TextRecovery& service) { return wndTextRecovery::Present(service); };
  if (!env.Now) env.Now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
  if (!env.Log) env.Log = [](const QString& line) { CoreBasicUI::DebugLogBRV(line); };
  return env;
}

// Raises the counter for the time of a modal step and lowers it (never below 0) on every way out.
class ModalStep {
 public:
  explicit ModalStep(int& depth) : mDepth(depth) { ++mDepth; }
  ~ModalStep() { mDepth = std::max(0, mDepth - 1); }

 private:
  int& mDepth;
};

}  // namespace

void TextRecoveryQueue::Set(const QString& key, Request request) {
  for (Entry& entry : mEntries)
    if (entry.Key == key) {
      entry.Request = std::move(request);
      return;
    }
  mEntries.push_back({key, std::move(request)});
}

const Request* TextRecoveryQueue::Value(const QString& key) const {
  for (const Entry& entry : mEntries)
    if (entry.Key == key) return &entry.Request;
  return nullptr;
}

bool TextRecoveryQueue::Remove(const QString& key) {
  for (auto it = mEntries.begin(); it != mEntries.end(); ++it)
    if (it->Key == key) {
      mEntries.erase(it);
      return true;
    }
  return false;
}

QStringList TextRecoveryQueue::Keys() const {
  QStringList keys;
  for (const Entry& entry : mEntries) keys.append(entry.Key);
  return keys;
}

TextRecovery::TextRecovery(Environment environment) : mEnv(Completed(std::move(environment), this)) {}

TextRecovery::~TextRecovery() {
  for (const SaveHold& waiting : std::as_const(mSaveHolds)) waiting.Hold->Release();
  if (gInstance == this) gInstance = nullptr;
}

std::shared_ptr<TextRecovery> TextRecovery::Install() {
  auto service = std::make_shared<TextRecovery>();
  gInstance = service.get();
  AppServices::SetTextRecovery(service.get());
  TextRecoveryService::Install(service);
  AppServices::SetCommand(QStringLiteral("WindowRecoverText"), [] {
    if (gInstance) gInstance->ShowRecovery();
  });
  return service;
}

TextRecovery* TextRecovery::Instance() { return gInstance; }

void TextRecovery::ScheduleDeferred(int milliseconds, std::function<void()> call) {
  QTimer::singleShot(milliseconds, this, [call = std::move(call)] {
    try {
      call();
    } catch (const std::exception& error) {
      CoreBasicUI::DebugLogBRV(QStringLiteral("Text Recovery: ") + ExceptionText(error));
    }
  });
}

// ---- start, tick, pump ------------------------------------------------------------------------

void TextRecovery::Startup() {
  if (mShuttingDown) return;
  if (!mPending) mPending = TextRecoveryQueue();
  if (!mRecords) mRecords = Dictionary();
  if (!mLastQueued) mLastQueued = Dictionary();
  mPaused = false;
  mEnv.SetRecoveryTimer(true);
  if (mReady) {
    for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors()) editor->RecoveryResumeAfterQuit();
    RefreshWindow();
    return;
  }
  if (mBusy || mModalDepth > 0) return;
  if (mRetryAfter > mEnv.Now() && !mShowWhenReady) return;
  const QString support = mEnv.SupportFolder();
  if (support.isEmpty()) {
    SetStatus(QStringLiteral("The application support folder could not be located."));
    return;
  }
  Init init;
  init.AppRoot = support;
  StartWork(init);
}

void TextRecovery::Tick() {
  if (mShuttingDown || mPaused) return;
  if (mEnv.IsQuitPending()) return;
  if (!mReady) {
    if (!mBusy) Startup();
    return;
  }
  if (!mEnv.RecoveryEnabled()) return;
  for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors()) CaptureEditor(*editor);
  Pump();
}

void TextRecovery::QueueScan() {
  if (!mReady || mShuttingDown) return;
  if (!mPending) mPending = TextRecoveryQueue();
  mPending->Set(kScan, Scan());
  Pump();
}

void TextRecovery::QueueRequest(const QString& key, Request request) {
  if (!mPending) mPending = TextRecoveryQueue();
  mPending->Set(key, std::move(request));
}

void TextRecovery::Pump() {
  SettleSaveHolds();
  if (mBusy || mModalDepth > 0 || !mPending) return;
  if (mPending->IsEmpty()) {
    if (mShuttingDown) ReleaseStore();
    RefreshWindow();
    return;
  }
  if (!mReady) return;
  QString chosen;
  QString firstRead;
  for (qsizetype i = 0; i < mPending->Count(); ++i) {
    const Request& waiting = mPending->At(i);
    if (Is<Delete>(waiting)) {
      chosen = mPending->Key(i);
      break;
    }
    if (firstRead.isEmpty() && Is<Read>(waiting)) firstRead = mPending->Key(i);
  }
  // A save waits for this copy before it writes.
  for (qsizetype i = 0; chosen.isEmpty() && i < mPending->Count(); ++i)
    if (Is<Write>(mPending->At(i)) && mSaveHolds.contains(mPending->Key(i))) chosen = mPending->Key(i);
  if (chosen.isEmpty()) chosen = firstRead.isEmpty() ? mPending->Key(0) : firstRead;
  Request request = *mPending->Value(chosen);
  mPending->Remove(chosen);
  if (mPaused && !Is<Delete>(request)) {
    if (mLastQueued) mLastQueued->Remove(chosen);
    ScheduleDeferred(1, [this] { Pump(); });
    return;
  }
  // A step on a record checks it against the catalog's entry unless it names its own.
  std::visit(
      [this](auto& step) {
        if constexpr (requires { step.Expected; step.ID; }) {
          if (!step.Expected && mRecords && mRecords->HasKey(step.ID))
            step.Expected = CopyMetadata(mRecords->Value(step.ID).template value<Dictionary>());
        }
      },
      request);
  mActiveUserDiscard = chosen == kUserDiscard;
  StartWork(request);
}

bool TextRecovery::IsBusy() {
  if (mBusy || mModalDepth > 0) return true;
  return mPending && !mPending->IsEmpty();
}

bool TextRecovery::HasUserWork() {
  if (IsRestoring()) return true;
  if (mPending && mPending->HasKey(kUserDiscard)) return true;
  return mBusy && mActiveUserDiscard;
}

void TextRecovery::ReleaseStore() {
  if (mBusy || (mPending && !mPending->IsEmpty())) return;
  TextRecoveryIO::ReleaseLock(mLockFD);
  mLockFD = -1;
  mReady = false;
}

void TextRecovery::Shutdown() {
  mShuttingDown = true;
  RequestStop();
  if (!IsBusy()) ReleaseStore();
}

Dictionary TextRecovery::CopyMetadata(const Dictionary& entry) { return entry; }

// ---- the worker -------------------------------------------------------------------------------

void TextRecovery::StartWork(const Request& request) {
  if (mBusy) return;
  mBusy = true;
  ++mGeneration;
  mToken = TextFileIO::NewToken();
  mActiveRequest = request;
  Request copy = request;
  std::visit(
      [this](auto& step) {
        using Step = std::decay_t<decltype(step)>;
        step.Generation = mGeneration;
        step.Token = mToken;
        if constexpr (std::is_base_of_v<StoreStep, Step>) {
          step.Root = mRootPath;
          step.RootIdentity = mRootIdentity;
          step.LockIdentity = mLockIdentity;
          step.FD = mLockFD;
        }
        // The close a removal answers stays with the service.
        if constexpr (std::is_same_v<Step, Delete>) {
          step.Owner.reset();
          step.CloseGeneration = 0;
          step.CloseRevision.clear();
        }
      },
      copy);
  try {
    mEnv.RunWorker(copy, [this](std::optional<Reply> reply) { WorkFinished(std::move(reply)); });
  } catch (const std::exception& error) {
    mBusy = false;
    mActiveUserDiscard = false;
    mToken.reset();
    mActiveRequest.reset();
    SetStatus(QStringLiteral("Recovery could not start. ") + ExceptionText(error));
    if (const auto* write = std::get_if<Write>(&request)) {
      const QString& id = write->ID;
      if (mLastQueued && mLastQueued->HasKey(id) && mLastQueued->Value(id).toString() == write->Revision)
        mLastQueued->Remove(id);
      Notice(mStatus, id);
    }
    if (Is<Init>(request)) mRetryAfter = mEnv.Now() + 30;
    CloseRequestFinished(request, false, mStatus);
    ScheduleDeferred(1, [this] { Pump(); });
    RefreshWindow();
    return;
  }
  RefreshWindow();
}

void TextRecovery::WorkFinished(std::optional<Reply> reply) {
  const std::optional<Request> active = std::exchange(mActiveRequest, std::nullopt);
  const bool hadActive = mBusy || active.has_value();
  mBusy = false;
  mActiveUserDiscard = false;
  mToken.reset();
  bool offer = false;
  {
    ModalStep step(mModalDepth);
    try {
      // The reply must answer the request that ran, in the generation it ran in.
      const bool usable = hadActive && active && reply && reply->index() == active->index() &&
                          std::visit([](const Outcome& outcome) { return outcome.Generation; }, *reply) == mGeneration;
      if (!usable) {
        if (hadActive) {
          SetStatus(QStringLiteral("Recovery returned no usable result. Existing records were preserved."));
          if (active) CloseRequestFinished(*active, false, mStatus);
        }
      } else {
        ApplyResult(*active, *reply, offer);
      }
    } catch (const std::exception& error) {
      SetStatus(QStringLiteral("Recovery could not apply its result. ") + ExceptionText(error));
      if (hadActive && active) CloseRequestFinished(*active, false, mStatus);
    }
  }
  RefreshWindow();
  Pump();
  ShowWaitingNotices();
  if (!offer) return;
  if (mNoticeOpen)
    mOfferAfterNotices = true;
  else
    PresentWindow();
}

void TextRecovery::ApplyResult(const Request& active, Reply& reply, bool& offer) {
  std::visit(
      [&](const auto& step) {
        using Step = std::decay_t<decltype(step)>;
        auto& result = std::get<typename Step::Result>(reply);
        if (!result.Diagnostic.isEmpty()) Log(QStringLiteral("Text Recovery: ") + result.Diagnostic);
        if constexpr (std::is_same_v<Step, Init>) {
          ApplyInit(result);
        } else if constexpr (std::is_same_v<Step, Scan>) {
          ApplyScan(result, offer);
        } else if constexpr (std::is_same_v<Step, Write>) {
          ApplyWrite(step, result);
        } else if constexpr (std::is_same_v<Step, Delete>) {
          ApplyDelete(step, result);
        } else if constexpr (std::is_same_v<Step, Read>) {
          ApplyRead(step, result);
        } else {
          static_assert(sizeof(Step) == 0, "a recovery step without its result");
        }

        if (result.Error && !result.Cancelled) {
          SetStatus(*result.Error);
          if constexpr (std::is_same_v<Step, Write>) {
            Notice(QStringLiteral("Unsaved text recovery could not be updated. ") + mStatus, step.ID);
          } else if constexpr (std::is_same_v<Step, Init> || std::is_same_v<Step, Read>) {
            Notice(mStatus);
          } else if constexpr (std::is_same_v<Step, Delete>) {
            if (!step.Owner) Notice(mStatus, step.ID);
          }
        }

        if (result.StoreLost) {
          mReady = false;
          if (mLastQueued) mLastQueued->Clear();
          ReleaseFailedRequests();
          ReleaseStore();
        }
      },
      active);
}

void TextRecovery::ApplyInit(const InitResult& result) {
  if (result.FD) {
    mLockFD = *result.FD;
    mRootPath = result.Root;
    mRootIdentity = result.RootIdentity;
    mLockIdentity = result.LockIdentity;
    mReady = true;
    mRetryAfter = 0;
    mStatus.clear();
    QueueScan();
  } else if (result.Locked) {
    SetStatus(QStringLiteral("Another copy of Norvalk is using text recovery. Quit the other copy, then choose "
                             "Recover to retry. Existing recovery files were preserved."));
    Notice(mStatus);
  }
  if (!mReady) {
    mRetryAfter = mEnv.Now() + 30;
    mShowWhenReady = false;
  }
}

void TextRecovery::ApplyScan(const ScanResult& result, bool& offer) {
  if (result.Cancelled || !result.Records) return;
  Dictionary catalog;
  const qint64 issues = result.Issues;
  if (issues > 0 && mRecords) {
    for (qsizetype i = 0; i < mRecords->Count(); ++i) {
      Dictionary kept = CopyMetadata(mRecords->ValueAt(i).value<Dictionary>());
      kept.SetValue(QStringLiteral("Fresh"), false);
      catalog.SetValue(mRecords->Key(i), kept.ToVariant());
    }
  }
  for (Dictionary entry : *result.Records) {
    entry.SetValue(QStringLiteral("Fresh"), true);
    catalog.SetValue(entry.Value(kID).toString(), entry.ToVariant());
  }
  // A record whose text its file already holds is not offered: it goes, unless an open editor
  // still owns it.
  for (Dictionary entry : result.Saved) {
    const QString id = entry.Value(kID).toString();
    if (EditorForID(id)) {
      entry.SetValue(QStringLiteral("Fresh"), true);
      catalog.SetValue(id, entry.ToVariant());
      continue;
    }
    catalog.Remove(id);
    if (!mPending) mPending = TextRecoveryQueue();
    if (mPending->HasKey(id)) continue;
    Delete removal;
    removal.ID = id;
    removal.Expected = CopyMetadata(entry);
    mPending->Set(id, std::move(removal));
  }
  mRecords = catalog;
  InvalidateCatalog();
  if (issues <= 0)
    mStatus.clear();
  else
    SetStatus(QString::number(issues) + QStringLiteral(" recovery records could not be read and were preserved."));
  if (CatalogUpdatesAllowed() && ((!mStartupShown && (!catalog.IsEmpty() || !mStatus.isEmpty())) || mShowWhenReady)) {
    mStartupShown = true;
    mShowWhenReady = false;
    offer = true;
  }
}

void TextRecovery::ApplyWrite(const Write& active, const WriteResult& result) {
  const QString& id = active.ID;
  if (result.Committed && result.Metadata) {
    Dictionary entry = *result.Metadata;
    entry.SetValue(QStringLiteral("Fresh"), true);
    if (!mRecords) mRecords = Dictionary();
    const QString entryID = entry.Value(kID).toString();
    mRecords->SetValue(entryID, entry.ToVariant());
    if (!EditorForID(entryID)) InvalidateCatalog();
    return;
  }
  // A revision that can never be written waits for the next change instead of coming back at
  // every tick.
  if (result.Refusal != WriteRefusal::Content && mLastQueued && mLastQueued->HasKey(id) &&
      mLastQueued->Value(id).toString() == active.Revision)
    mLastQueued->Remove(id);
  // The file at the record path stands in the way and would refuse every later write: the
  // document goes on under a fresh ID, and the old file stays listed.
  if (result.Refusal == WriteRefusal::File) {
    if (TextRecoveryEditor* editor = EditorForID(id)) {
      mFreshIDs.insert(editor->RecoveryEditorID(),
                       QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toUpper());
      InvalidateCatalog();
    }
  }
}

void TextRecovery::ApplyDelete(const Delete& active, const DeleteResult& result) {
  const QString& id = active.ID;
  if (result.Deleted && mRecords && mRecords->HasKey(id)) {
    mRecords->Remove(id);
    if (!EditorForID(id)) InvalidateCatalog();
  }
  QString message;
  if (!result.Cancelled) message = result.Error ? *result.Error : QStringLiteral("The recovery record could not be discarded.");
  CloseRequestFinished(active, result.Deleted, message);
}

void TextRecovery::ApplyRead(const Read& active, ReadResult& result) {
  if (result.Cancelled) return;
  if (result.Record) {
    Restore(active, result);
  } else if (!result.Error) {
    result.Error = QStringLiteral("Could not restore ") +
                   (active.Expected ? active.Expected->Value(QStringLiteral("Title")).toString() : QString()) +
                   QStringLiteral(". Its recovery copy may have moved or changed.");
  }
}

void TextRecovery::Restore(const Read& active, const ReadResult& result) {
  const Dictionary& record = *result.Record;
  if (!CanRestoreRequest(active)) return;
  if (record.Value(QStringLiteral("TextBytes")).toDouble() >= 10485760.0) {
    int answer = 0;
    {
      ModalStep step(mModalDepth);
      answer = mEnv.Ask(QStringLiteral("Restore this large document?"),
                        QStringLiteral("Displaying this text may take a moment."), QStringLiteral("Restore"),
                        QStringLiteral("Cancel"));
    }
    if (answer != 1) return;
  }
  if (!CanRestoreRequest(active) || result.Generation != mGeneration || record.Value(kID).toString() != active.ID)
    return;
  TextRecoveryEditor* editor = TextRecoveryEditor::CreateEditor();
  if (!editor) return;
  TextRecoveryRecord restored;
  restored.ID = record.Value(kID).toString();
  restored.Revision = record.Value(QStringLiteral("Revision")).toString();
  restored.When = record.Value(QStringLiteral("When")).toDouble();
  restored.Title = record.Value(QStringLiteral("Title")).toString();
  restored.SourcePath = record.Value(QStringLiteral("SourcePath")).toString();
  restored.LoadedSignature = record.Value(QStringLiteral("LoadedSignature")).toString();
  restored.Encoding = qint64(record.Value(QStringLiteral("Encoding")).toDouble());
  restored.LineEnding = record.Value(QStringLiteral("LineEnding")).toString();
  restored.BOM = record.Value(QStringLiteral("BOM")).toBool();
  restored.DecodedText = record.Value(QStringLiteral("DecodedText")).toString();
  editor->RestoreRecovery(restored);
  InvalidateCatalog();
}

// ---- notices, catalog, window refresh ------------------------------------------------------------

void TextRecovery::Notice(const QString& message, const QString& recoveryID) {
  if (message.isEmpty() || mPaused || mShuttingDown || mEnv.IsQuitPending()) return;
  const QString key = recoveryID + QLatin1Char('\n') + message;
  if (mShownNotices.contains(key)) return;
  mShownNotices.insert(key);
  mWaitingNotices.append({key, message});
  ShowWaitingNotices();
}

// One box at a time, and never while a result is applied or a recovery question is open: the
// box holds nothing else up, so the tick, the snapshots and the pump go on while it waits.
void TextRecovery::ShowWaitingNotices() {
  if (mNoticeOpen || mModalDepth > 0) return;
  mNoticeOpen = true;
  try {
    while (!mWaitingNotices.isEmpty()) {
      const WaitingNotice notice = mWaitingNotices.takeFirst();
      if (mPaused || mShuttingDown || mEnv.IsQuitPending()) {
        mShownNotices.remove(notice.Key);
        continue;
      }
      mEnv.ShowNotice(notice.Message);
    }
  } catch (...) {
    mNoticeOpen = false;
    throw;
  }
  mNoticeOpen = false;
  if (mOfferAfterNotices) {
    mOfferAfterNotices = false;
    PresentWindow();
  }
}

void TextRecovery::Log(const QString& line) {
  if (mLoggedLines.contains(line)) return;
  mLoggedLines.insert(line);
  mEnv.Log(line);
}

bool TextRecovery::CatalogUpdatesAllowed() const {
  return !mPaused && !mShuttingDown && !mEnv.IsQuitPending();
}

void TextRecovery::RefreshWindow() {
  if (mWindow) mWindow->RefreshRecords();
}

void TextRecovery::RefreshCatalogAfterClose() {
  InvalidateCatalog();
  RefreshWindow();
}

// ---- quit -------------------------------------------------------------------------------------

void TextRecovery::RequestStop() {
  mPaused = true;
  if (mWindow) mWindow->StopRefresh();
  mEnv.SetRecoveryTimer(false);
  if (mPending) {
    QStringList dropped;
    for (qsizetype i = 0; i < mPending->Count(); ++i)
      if (!Is<Delete>(mPending->At(i))) dropped.append(mPending->Key(i));
    for (const QString& key : dropped) {
      mPending->Remove(key);
      if (mLastQueued) mLastQueued->Remove(key);
    }
  }
  if (mBusy && !AsDelete(mActiveRequest)) TextFileIO::Cancel(mToken);
  Pump();
}

void TextRecovery::ReleaseFailedRequests() {
  if (!mPending) return;
  const TextRecoveryQueue requests = std::exchange(*mPending, TextRecoveryQueue());
  for (qsizetype i = 0; i < requests.Count(); ++i)
    CloseRequestFinished(requests.At(i), false,
                         QStringLiteral("The recovery folder is unavailable. Existing records were preserved."));
}

// ---- editors ----------------------------------------------------------------------------------

QString TextRecovery::StoreIDOf(const TextRecoveryEditor& editor) const {
  const auto fresh = mFreshIDs.constFind(editor.RecoveryEditorID());
  return fresh != mFreshIDs.constEnd() ? *fresh : editor.RecoveryID();
}

TextRecoveryEditor* TextRecovery::EditorForID(const QString& id) const {
  for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors())
    if (StoreIDOf(*editor) == id) return editor;
  return nullptr;
}

void TextRecovery::CaptureEditor(TextRecoveryEditor& editor) {
  if (!mReady || mPaused || mShuttingDown) return;
  if (!mEnv.RecoveryEnabled()) return;
  if (!mLastQueued) mLastQueued = Dictionary();
  if (!mPending) mPending = TextRecoveryQueue();
  QString id = StoreIDOf(editor);
  if (!id.isEmpty() && editor.RecoveryRevision() == mLastQueued->Value(id).toString()) return;
  const std::optional<TextRecoverySnapshot> snapshot = editor.RecoverySnapshot();
  if (!snapshot) return;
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

TextSaveHoldRef TextRecovery::HoldForSave(TextRecoveryEditor& editor) {
  if (!mReady || mPaused || mShuttingDown || !mEnv.RecoveryEnabled()) return nullptr;
  const QString revision = editor.RecoveryRevision();
  // The tick may not have come since the last keystroke: the copy is taken now.
  CaptureEditor(editor);
  const QString id = StoreIDOf(editor);
  if (id.isEmpty() || !WriteWaitsFor(id)) return nullptr;
  SaveHold& waiting = mSaveHolds[id];
  if (waiting.Hold) waiting.Hold->Release();
  waiting.Revision = revision;
  waiting.Hold = std::make_shared<TextSaveHold>();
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
  mPending->Set(id, std::move(removal));
  if (mLastQueued) mLastQueued->Remove(id);
  Pump();
}

void TextRecovery::DocumentClosed(TextRecoveryEditor& editor) {
  const QString id = StoreIDOf(editor);
  mFreshIDs.remove(editor.RecoveryEditorID());
  if (id.isEmpty()) return;
  if (mLastQueued) mLastQueued->Remove(id);
  ScheduleDeferred(1, [this] { RefreshCatalogAfterClose(); });
}

bool TextRecovery::PrepareDocumentClose(TextRecoveryEditor& editor, bool quitting) {
  const QString id = StoreIDOf(editor);
  if (id.isEmpty() || !mReady) return false;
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

// ---- the window's side ------------------------------------------------------------------------

void TextRecovery::ShowRecovery() {
  if (mShuttingDown || mEnv.IsQuitPending() || mWindow || mModalDepth > 0 || IsRestoring()) return;
  mShowWhenReady = true;
  Startup();
  if (mReady) QueueScan();
  PresentWindow();
}

void TextRecovery::PresentWindow() {
  if (mWindow || mModalDepth > 0) return;
  if (!CatalogUpdatesAllowed() || IsRestoring()) return;
  QList<Dictionary> chosen;
  try {
    chosen = mEnv.PresentWindow(*this);
  } catch (...) {
    mWindow = nullptr;
    mShowWhenReady = false;
    mStartupShown = true;
    throw;
  }
  mWindow = nullptr;
  mShowWhenReady = false;
  mStartupShown = true;
  if (!mReady || !CatalogUpdatesAllowed()) return;
  if (!mPending) mPending = TextRecoveryQueue();
  for (const Dictionary& row : chosen) {
    const QString id = row.Value(kID).toString();
    Read read;
    read.ID = id;
    read.Expected = CopyMetadata(row);
    mPending->Set(kRestorePrefix + id, std::move(read));
  }
  Pump();
}

QList<Dictionary> TextRecovery::Rows() const {
  QSet<QString> open;
  for (TextRecoveryEditor* editor : TextRecoveryEditor::OpenEditors()) {
    const QString id = StoreIDOf(*editor);
    if (!id.isEmpty()) open.insert(id);
  }
  QList<Dictionary> rows;
  if (mRecords)
    for (qsizetype i = 0; i < mRecords->Count(); ++i) {
      const Dictionary entry = mRecords->ValueAt(i).value<Dictionary>();
      if (!open.contains(entry.Value(kID).toString())) rows.append(CopyMetadata(entry));
    }
  std::stable_sort(rows.begin(), rows.end(), [](const Dictionary& a, const Dictionary& b) {
    return QString::localeAwareCompare(a.Value(QStringLiteral("Title")).toString(),
                                       b.Value(QStringLiteral("Title")).toString()) < 0;
  });
  return rows;
}

QString TextRecovery::StatusText(qint64 count, bool rendering) const {
  if (!mStatus.isEmpty()) return mStatus;
  if (mBusy) return QStringLiteral("Working\u2026");
  if (rendering) return QStringLiteral("Loading recovered documents\u2026");
  if (count < 0) count = Rows().size();
  if (count == 0) return QStringLiteral("No unsaved text to recover.");
  if (count == 1) return QStringLiteral("1 unsaved document");
  return QString::number(count) + QStringLiteral(" unsaved documents");
}

void TextRecovery::SetStatus(const QString& text) {
  mStatus = text;
  // A failure that comes back at every tick is logged once.
  if (!text.isEmpty()) Log(QStringLiteral("Text Recovery: ") + text);
  RefreshWindow();
}

bool TextRecovery::IsRestoring() const {
  if (mBusy && mActiveRequest && Is<Read>(*mActiveRequest)) return true;
  if (mPending)
    for (const QString& key : mPending->Keys())
      if (key.startsWith(kRestorePrefix)) return true;
  return false;
}

bool TextRecovery::CanRestoreRequest(const Read& request) const {
  if (mWindow) return false;
  if (!mReady || !CatalogUpdatesAllowed()) return false;
  const QString& id = request.ID;
  if (!mRecords || !mRecords->HasKey(id)) return false;
  if (EditorForID(id)) return false;
  const Dictionary entry = mRecords->Value(id).value<Dictionary>();
  if (!entry.Value(QStringLiteral("Fresh")).toBool()) return false;
  return TextRecoveryIO::MatchesExpected(&entry, request.Expected);
}

void TextRecovery::DiscardChecked() {
  if (!mWindow || IsBusy() || !mReady || !CatalogUpdatesAllowed()) return;
  const QPointer<wndTextRecovery> window = mWindow;
  const qint64 revision = CatalogRevision();
  const QList<Dictionary> checked = window->CheckedRecords();
  if (checked.size() != 1) return;
  const Dictionary row = checked.first();
  const QString id = row.Value(kID).toString();
  if (EditorForID(id)) return;
  int answer = 0;
  {
    ModalStep step(mModalDepth);
    answer = mEnv.Ask(QStringLiteral("Discard ") + row.Value(QStringLiteral("Title")).toString() + QStringLiteral("?"),
                      QStringLiteral("This unsaved recovery copy will be deleted."), QStringLiteral("Discard"),
                      QStringLiteral("Cancel"));
  }
  if (answer == 1 && window && mWindow == window && CatalogRevision() == revision && CatalogUpdatesAllowed() &&
      !EditorForID(id)) {
    const QList<Dictionary> again = window->CheckedRecords();
    if (again.size() == 1 && again.first().Value(kID).toString() == id) {
      if (!mPending) mPending = TextRecoveryQueue();
      Delete discard;
      discard.ID = id;
      discard.Expected = CopyMetadata(row);
      mPending->Set(kUserDiscard, std::move(discard));
    }
  }
  ShowWaitingNotices();
  Pump();
}
