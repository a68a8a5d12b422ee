#include "text/recovery/ui/TextRecovery.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <exception>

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

namespace {

TextRecovery* gInstance = nullptr;
constexpr int kRecoveryPollMilliseconds = 10;

const QString kKind = QStringLiteral("Kind");
const QString kID = QStringLiteral("ID");
const QString kExpected = QStringLiteral("Expected");
const QString kOwner = QStringLiteral("Owner");
const QString kError = QStringLiteral("Error");
const QString kRestorePrefix = QStringLiteral("@RESTORE:");
const QString kUserDiscard = QStringLiteral("@USER");

QString ExceptionText(const std::exception& error) { return RuntimeException::MessageOf(error); }

QString KindOf(const QVariant& request) {
  return request.value<Dictionary>().Value(kKind).toString();
}

// The worker on a thread of its own; the service's polling timer takes its result on the main
// thread.
void RunOnThread(QObject* context, const QVariant& request, std::function<void(const QVariant&)> done) {
  auto job = WorkerJob<QVariant>::Start(0, [request] { return TextRecoveryIO::Work(request); });
  WorkerThread::PollJob(std::move(job), context, kRecoveryPollMilliseconds, [done = std::move(done)](std::optional<QVariant> result) {
    done(result.value_or(QVariant()));
  });
}

TextRecovery::Environment Completed(TextRecovery::Environment env, QObject* context) {
  if (!env.RunWorker)
    env.RunWorker = [context](const QVariant& request, std::function<void(const QVariant&)> done) {
      RunOnThread(context, request, std::move(done));
    };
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

TextRecovery::TextRecovery(Environment environment) : mEnv(Completed(std::move(environment), this)) {}

TextRecovery::~TextRecovery() {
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
  if (!mPending) mPending = Dictionary();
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
  StartWork(Dictionary{{kKind, QStringLiteral("INIT")}, {QStringLiteral("AppRoot"), support}});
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
  if (!mPending) mPending = Dictionary();
  mPending->SetValue(QStringLiteral("@SCAN"), Dictionary{{kKind, QStringLiteral("SCAN")}}.ToVariant());
  Pump();
}

void TextRecovery::QueueRequest(const QString& key, const Dictionary& request) {
  if (!mPending) mPending = Dictionary();
  mPending->SetValue(key, request.ToVariant());
}

void TextRecovery::Pump() {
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
    const QString kind = KindOf(mPending->ValueAt(i));
    if (kind == QLatin1String("DELETE")) {
      chosen = mPending->Key(i);
      break;
    }
    if (firstRead.isEmpty() && kind == QLatin1String("READ")) firstRead = mPending->Key(i);
  }
  if (chosen.isEmpty()) chosen = firstRead.isEmpty() ? mPending->Key(0) : firstRead;
  Dictionary request = mPending->Value(chosen).value<Dictionary>();
  mPending->Remove(chosen);
  if (mPaused && request.Value(kKind).toString() != QLatin1String("DELETE")) {
    if (mLastQueued) mLastQueued->Remove(chosen);
    ScheduleDeferred(1, [this] { Pump(); });
    return;
  }
  const QString id = request.Value(kID).toString();
  if (!request.HasKey(kExpected) && request.HasKey(kID) && mRecords && mRecords->HasKey(id))
    request.SetValue(kExpected, CopyMetadata(mRecords->Value(id).value<Dictionary>()).ToVariant());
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

void TextRecovery::StartWork(const Dictionary& request) {
  if (mBusy) return;
  mBusy = true;
  ++mGeneration;
  mToken = TextFileIO::NewToken();
  mActiveRequest = request;
  Dictionary copy;
  for (qsizetype i = 0; i < request.Count(); ++i) {
    const QString& key = request.Key(i);
    if (key == kOwner || key == QLatin1String("CloseGeneration") || key == QLatin1String("CloseRevision")) continue;
    copy.SetValue(key, request.ValueAt(i));
  }
  copy.SetValue(QStringLiteral("Generation"), mGeneration);
  copy.SetValue(QStringLiteral("Token"), QVariant::fromValue(mToken));
  const QString kind = request.Value(kKind).toString();
  if (kind != QLatin1String("INIT")) {
    copy.SetValue(QStringLiteral("Root"), mRootPath);
    copy.SetValue(QStringLiteral("RootIdentity"), mRootIdentity);
    copy.SetValue(QStringLiteral("LockIdentity"), mLockIdentity);
    copy.SetValue(QStringLiteral("FD"), mLockFD);
  }
  try {
    mEnv.RunWorker(copy.ToVariant(), [this](const QVariant& result) { WorkFinished(result); });
  } catch (const std::exception& error) {
    mBusy = false;
    mActiveUserDiscard = false;
    mToken.reset();
    mActiveRequest = Dictionary();
    SetStatus(QStringLiteral("Recovery could not start. ") + ExceptionText(error));
    if (kind == QLatin1String("WRITE")) {
      const QString id = request.Value(kID).toString();
      if (mLastQueued && mLastQueued->HasKey(id) &&
          mLastQueued->Value(id).toString() == request.Value(QStringLiteral("Revision")).toString())
        mLastQueued->Remove(id);
      Notice(mStatus, id);
    }
    if (kind == QLatin1String("INIT")) mRetryAfter = mEnv.Now() + 30;
    CloseRequestFinished(request, false, mStatus);
    ScheduleDeferred(1, [this] { Pump(); });
    RefreshWindow();
    return;
  }
  RefreshWindow();
}

void TextRecovery::WorkFinished(const QVariant& value) {
  const Dictionary active = mActiveRequest;
  const bool hadActive = mBusy || !active.IsEmpty();
  mBusy = false;
  mActiveUserDiscard = false;
  mToken.reset();
  mActiveRequest = Dictionary();
  bool offer = false;
  {
    ModalStep step(mModalDepth);
    try {
      const bool isDictionary = Dictionary::IsDictionary(value);
      Dictionary result = isDictionary ? value.value<Dictionary>() : Dictionary();
      const bool usable = hadActive && isDictionary &&
                          result.Value(QStringLiteral("Generation"), -1).toLongLong() == mGeneration;
      if (!usable) {
        if (hadActive) {
          SetStatus(QStringLiteral("Recovery returned no usable result. Existing records were preserved."));
          CloseRequestFinished(active, false, mStatus);
        }
      } else {
        ApplyResult(active, result, offer);
      }
    } catch (const std::exception& error) {
      SetStatus(QStringLiteral("Recovery could not apply its result. ") + ExceptionText(error));
      if (hadActive) CloseRequestFinished(active, false, mStatus);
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

void TextRecovery::ApplyResult(const Dictionary& active, Dictionary& result, bool& offer) {
  if (result.HasKey(QStringLiteral("Diagnostic")))
    Log(QStringLiteral("Text Recovery: ") + result.Value(QStringLiteral("Diagnostic")).toString());
  const QString kind = active.Value(kKind).toString();
  const bool cancelled = result.Value(QStringLiteral("Cancelled")).toBool();
  const QString id = active.Value(kID).toString();

  if (kind == QLatin1String("INIT")) {
    if (result.HasKey(QStringLiteral("FD"))) {
      mLockFD = result.Value(QStringLiteral("FD")).toInt();
      mRootPath = result.Value(QStringLiteral("Root")).toString();
      mRootIdentity = result.Value(QStringLiteral("RootIdentity")).toString();
      mLockIdentity = result.Value(QStringLiteral("LockIdentity")).toString();
      mReady = true;
      mRetryAfter = 0;
      mStatus.clear();
      QueueScan();
    } else if (result.Value(QStringLiteral("Locked")).toBool()) {
      SetStatus(QStringLiteral("Another copy of Norvalk is using text recovery. Quit the other copy, then choose "
                               "Recover to retry. Existing recovery files were preserved."));
      Notice(mStatus);
    }
    if (!mReady) {
      mRetryAfter = mEnv.Now() + 30;
      mShowWhenReady = false;
    }
  } else if (kind == QLatin1String("SCAN")) {
    if (!cancelled && result.HasKey(QStringLiteral("Records"))) {
      Dictionary catalog;
      const qint64 issues = result.Value(QStringLiteral("Issues")).toLongLong();
      if (issues > 0 && mRecords) {
        for (qsizetype i = 0; i < mRecords->Count(); ++i) {
          Dictionary kept = CopyMetadata(mRecords->ValueAt(i).value<Dictionary>());
          kept.SetValue(QStringLiteral("Fresh"), false);
          catalog.SetValue(mRecords->Key(i), kept.ToVariant());
        }
      }
      for (const QVariant& element : result.Value(QStringLiteral("Records")).toList()) {
        Dictionary entry = element.value<Dictionary>();
        entry.SetValue(QStringLiteral("Fresh"), true);
        catalog.SetValue(entry.Value(kID).toString(), entry.ToVariant());
      }
      mRecords = catalog;
      InvalidateCatalog();
      if (issues <= 0)
        mStatus.clear();
      else
        SetStatus(QString::number(issues) + QStringLiteral(" recovery records could not be read and were preserved."));
      if (CatalogUpdatesAllowed() &&
          ((!mStartupShown && (!catalog.IsEmpty() || !mStatus.isEmpty())) || mShowWhenReady)) {
        mStartupShown = true;
        mShowWhenReady = false;
        offer = true;
      }
    }
  } else if (kind == QLatin1String("WRITE")) {
    if (result.Value(QStringLiteral("Committed")).toBool() && result.HasKey(QStringLiteral("Metadata"))) {
      Dictionary entry = result.Value(QStringLiteral("Metadata")).value<Dictionary>();
      entry.SetValue(QStringLiteral("Fresh"), true);
      if (!mRecords) mRecords = Dictionary();
      const QString entryID = entry.Value(kID).toString();
      mRecords->SetValue(entryID, entry.ToVariant());
      if (!EditorForID(entryID)) InvalidateCatalog();
    } else {
      const QString refusal = result.Value(QStringLiteral("Refusal")).toString();
      // A revision that can never be written waits for the next change instead of coming back
      // at every tick.
      if (refusal != QLatin1String("Content") && mLastQueued && mLastQueued->HasKey(id) &&
          mLastQueued->Value(id).toString() == active.Value(QStringLiteral("Revision")).toString())
        mLastQueued->Remove(id);
      // The file at the record path stands in the way and would refuse every later write: the
      // document goes on under a fresh ID, and the old file stays listed.
      if (refusal == QLatin1String("File")) {
        if (TextRecoveryEditor* editor = EditorForID(id)) {
          mFreshIDs.insert(editor->RecoveryEditorID(),
                           QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-')).toUpper());
          InvalidateCatalog();
        }
      }
    }
  } else if (kind == QLatin1String("DELETE")) {
    const bool deleted = result.Value(QStringLiteral("Deleted")).toBool();
    if (deleted && mRecords && mRecords->HasKey(id)) {
      mRecords->Remove(id);
      if (!EditorForID(id)) InvalidateCatalog();
    }
    QString message;
    if (!cancelled)
      message = result.HasKey(kError) ? result.Value(kError).toString()
                                      : QStringLiteral("The recovery record could not be discarded.");
    CloseRequestFinished(active, deleted, message);
  } else if (kind == QLatin1String("READ") && !cancelled) {
    if (result.HasKey(QStringLiteral("Record"))) {
      Restore(active, result);
    } else if (!result.HasKey(kError)) {
      result.SetValue(kError, QStringLiteral("Could not restore ") +
                                  active.Value(kExpected).value<Dictionary>().Value(QStringLiteral("Title")).toString() +
                                  QStringLiteral(". Its recovery copy may have moved or changed."));
    }
  }

  if (result.HasKey(kError) && !cancelled) {
    SetStatus(result.Value(kError).toString());
    if (kind == QLatin1String("WRITE"))
      Notice(QStringLiteral("Unsaved text recovery could not be updated. ") + mStatus, id);
    else if (kind == QLatin1String("INIT") || kind == QLatin1String("READ"))
      Notice(mStatus);
    else if (kind == QLatin1String("DELETE") && !active.HasKey(kOwner))
      Notice(mStatus, id);
  }

  if (result.Value(QStringLiteral("StoreLost")).toBool()) {
    mReady = false;
    if (mLastQueued) mLastQueued->Clear();
    ReleaseFailedRequests();
    ReleaseStore();
  }
}

void TextRecovery::Restore(const Dictionary& active, const Dictionary& result) {
  const Dictionary record = result.Value(QStringLiteral("Record")).value<Dictionary>();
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
  if (!CanRestoreRequest(active) || result.Value(QStringLiteral("Generation")).toLongLong() != mGeneration ||
      record.Value(kID).toString() != active.Value(kID).toString())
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
      if (KindOf(mPending->ValueAt(i)) != QLatin1String("DELETE")) dropped.append(mPending->Key(i));
    for (const QString& key : dropped) {
      mPending->Remove(key);
      if (mLastQueued) mLastQueued->Remove(key);
    }
  }
  if (mBusy && mActiveRequest.Value(kKind).toString() != QLatin1String("DELETE")) TextFileIO::Cancel(mToken);
  Pump();
}

void TextRecovery::ReleaseFailedRequests() {
  if (!mPending) return;
  const QVariantList requests = mPending->Values();
  mPending->Clear();
  for (const QVariant& request : requests)
    CloseRequestFinished(request.value<Dictionary>(), false,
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
  if (!mPending) mPending = Dictionary();
  QString id = StoreIDOf(editor);
  if (!id.isEmpty() && editor.RecoveryRevision() == mLastQueued->Value(id).toString()) return;
  const std::optional<TextRecoverySnapshot> snapshot = editor.RecoverySnapshot();
  if (!snapshot) return;
  id = StoreIDOf(editor);
  if (snapshot->Revision == mLastQueued->Value(id).toString()) return;
  Dictionary request{{kID, id},
                     {QStringLiteral("Revision"), snapshot->Revision},
                     {QStringLiteral("When"), snapshot->When},
                     {QStringLiteral("Title"), snapshot->Title},
                     {QStringLiteral("Text"), snapshot->Text},
                     {QStringLiteral("SourcePath"), snapshot->SourcePath},
                     {QStringLiteral("LoadedSignature"), snapshot->LoadedSignature},
                     {QStringLiteral("Encoding"), snapshot->Encoding},
                     {QStringLiteral("LineEnding"), snapshot->LineEnding},
                     {QStringLiteral("BOM"), snapshot->BOM},
                     {kKind, QStringLiteral("WRITE")}};
  mPending->SetValue(id, request.ToVariant());
  mLastQueued->SetValue(id, snapshot->Revision);
  Pump();
}

void TextRecovery::RevisionChanged(TextRecoveryEditor& editor) {
  const QString id = StoreIDOf(editor);
  if (id.isEmpty() || !mPending) return;
  const bool pending = mPending->HasKey(id) && KindOf(mPending->Value(id)) == QLatin1String("DELETE");
  bool running = false;
  if (mBusy && mActiveRequest.Value(kID).toString() == id &&
      mActiveRequest.Value(kKind).toString() == QLatin1String("DELETE")) {
    running = true;
    TextFileIO::Cancel(mToken);
  }
  if (!pending && !running) return;
  mPending->Remove(id);
  if (mLastQueued) mLastQueued->Remove(id);
  CaptureEditor(editor);
}

void TextRecovery::DocumentSaved(TextRecoveryEditor& editor) {
  const QString id = StoreIDOf(editor);
  if (id.isEmpty() || !mReady) return;
  if (!mPending) mPending = Dictionary();
  mPending->SetValue(id, Dictionary{{kKind, QStringLiteral("DELETE")}, {kID, id}}.ToVariant());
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
  if (!mPending) mPending = Dictionary();
  mPending->SetValue(id, Dictionary{{kKind, QStringLiteral("DELETE")},
                                    {kID, id},
                                    {kOwner, QVariant::fromValue(editor.RecoveryEditorID())},
                                    {QStringLiteral("CloseGeneration"), editor.RecoveryCloseGeneration()},
                                    {QStringLiteral("CloseRevision"), editor.RecoveryRevision()}}
                             .ToVariant());
  if (mLastQueued) mLastQueued->Remove(id);
  Pump();
  return true;
}

void TextRecovery::CloseRequestFinished(const Dictionary& request, bool deleted, const QString& message) {
  if (!request.HasKey(kOwner)) return;
  TextRecoveryEditor* editor = TextRecoveryEditor::Find(request.Value(kOwner).toULongLong());
  if (!editor) return;
  editor->RecoveryCloseFinished(request.Value(QStringLiteral("CloseGeneration")).toLongLong(),
                                request.Value(QStringLiteral("CloseRevision")).toString(), deleted, message);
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
      if (KindOf(mPending->ValueAt(i)) == QLatin1String("WRITE")) writes.append(mPending->Key(i));
    for (const QString& key : writes) mPending->Remove(key);
  }
  if (mLastQueued) mLastQueued->Clear();
  if (mBusy && mActiveRequest.Value(kKind).toString() == QLatin1String("WRITE")) TextFileIO::Cancel(mToken);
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
  if (!mPending) mPending = Dictionary();
  for (const Dictionary& row : chosen) {
    const QString id = row.Value(kID).toString();
    mPending->SetValue(kRestorePrefix + id, Dictionary{{kKind, QStringLiteral("READ")},
                                                       {kID, id},
                                                       {kExpected, CopyMetadata(row).ToVariant()}}
                                                .ToVariant());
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
  if (mBusy && mActiveRequest.Value(kKind).toString() == QLatin1String("READ")) return true;
  if (mPending)
    for (const QString& key : mPending->Keys())
      if (key.startsWith(kRestorePrefix)) return true;
  return false;
}

bool TextRecovery::CanRestoreRequest(const Dictionary& request) const {
  if (request.IsEmpty() || mWindow) return false;
  if (!mReady || !CatalogUpdatesAllowed()) return false;
  const QString id = request.Value(kID).toString();
  if (!mRecords || !mRecords->HasKey(id)) return false;
  if (EditorForID(id)) return false;
  const Dictionary entry = mRecords->Value(id).value<Dictionary>();
  if (!entry.Value(QStringLiteral("Fresh")).toBool()) return false;
  return TextRecoveryIO::MatchesExpected(&entry, request);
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
      if (!mPending) mPending = Dictionary();
      mPending->SetValue(kUserDiscard, Dictionary{{kKind, QStringLiteral("DELETE")},
                                                  {kID, id},
                                                  {kExpected, CopyMetadata(row).ToVariant()}}
                                           .ToVariant());
    }
  }
  ShowWaitingNotices();
  Pump();
}
