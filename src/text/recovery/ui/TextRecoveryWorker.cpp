// The worker's side of the service: a request started with the store and a generation, and its
// result applied on the main thread, step by step.
#include "text/recovery/ui/TextRecovery.h"

#include <QUuid>

#include <exception>
#include <type_traits>
#include <utility>

#include "text/TextFileIO.h"
#include "text/recovery/ui/TextRecoveryKeys.h"

using namespace TextRecoveryWork;
using namespace TextRecoveryKeys;

// Runs one request at a time and applies its reply. StartWork raises the generation, keeps the
// request as the active one and gives the worker a copy stamped with the generation, the cancel
// token and, for store steps, the root and lock. WorkFinished accepts a reply only if its kind and
// generation fit, and ApplyResult passes it to the function for that step before it reports errors
// or gives up a lost store. Then the window is refreshed and Pump may start the next request.
void TextRecovery::StartWork(const Request& request) {
  if (mBusy) return;
  mBusy = true;
  ++mGeneration;
  mToken = TextFileIO::NewToken();
  // The unstamped request stays here with its owner and close fields, which CloseRequestFinished
  // needs when the reply comes.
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
    // No reply will follow a failed start, so the running state is taken back here, as
    // WorkFinished would do.
    mBusy = false;
    mActiveUserDiscard = false;
    mToken.reset();
    mActiveRequest.reset();
    SetStatus(QStringLiteral("Recovery could not start. ") + ExceptionText(error));
    if (const auto* write = std::get_if<Write>(&request)) {
      const QString& id = write->ID;
      // Forgetting the failed revision lets the next capture queue it again; an entry for another
      // revision is left alone.
      if (mLastQueued && mLastQueued->HasKey(id) && mLastQueued->Value(id).toString() == write->Revision)
        mLastQueued->Remove(id);
      Notice(mStatus, id);
    }
    if (Is<Init>(request)) mRetryAfter = mEnv.Now() + 30;
    CloseRequestFinished(request, false, mStatus);
    // Deferred, because a direct call could enter StartWork again while this one is still on the
    // stack.
    ScheduleDeferred(1, [this] { Pump(); });
    RefreshWindow();
    return;
  }
  RefreshWindow();
}

void TextRecovery::WorkFinished(std::optional<Reply> reply) {
  // The request is taken out and the busy state cleared before anything is applied, so code
  // reached from the result already sees the worker as free.
  const std::optional<Request> active = std::exchange(mActiveRequest, std::nullopt);
  const bool hadActive = mBusy || active.has_value();
  mBusy = false;
  mActiveUserDiscard = false;
  mToken.reset();
  bool offer = false;
  {
    // The inner scope lowers the counter before the window is refreshed and the queue pumped.
    ModalStep step(mModalDepth);
    try {
      // The reply must answer the request that ran, in the generation it ran in.
      const bool usable = hadActive && active && reply && reply->index() == active->index() &&
                          std::visit([](const Outcome& outcome) { return outcome.Generation; }, *reply) == mGeneration;
      // Equal indexes prove the right kind only while Request and Reply list their alternatives in
      // the same order, and std::get in ApplyResult relies on it. A reply of generation 4 is
      // refused once mGeneration is 5. A reply that comes with nothing active is dropped without a
      // message.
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
      // A close that waits for this removal must get an answer even when applying failed.
      if (hadActive && active) CloseRequestFinished(*active, false, mStatus);
    }
  }
  RefreshWindow();
  Pump();
  ShowWaitingNotices();
  // With a notice still open the offer is only remembered, so that the window does not come up
  // over it.
  if (!offer) return;
  if (mNoticeOpen)
    mOfferAfterNotices = true;
  else
    PresentWindow();
}

// The reply is not const because ApplyRead may add an error of its own, which the common error
// block then reports. That is why the step is applied before errors are looked at.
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
          // The condition depends on Step, so it fails the build only when a new step type has no
          // branch above.
          static_assert(sizeof(Step) == 0, "a recovery step without its result");
        }

        if (result.Error && !result.Cancelled) {
          SetStatus(*result.Error);
          if constexpr (std::is_same_v<Step, Write>) {
            Notice(QStringLiteral("Unsaved text recovery could not be updated. ") + mStatus, step.ID);
          } else if constexpr (std::is_same_v<Step, Init> || std::is_same_v<Step, Read>) {
            Notice(mStatus);
          } else if constexpr (std::is_same_v<Step, Delete>) {
            // A removal with an owner reports through the closing editor, so a notice here would
            // tell the user twice.
            if (!step.Owner) Notice(mStatus, step.ID);
          }
        }

        if (result.StoreLost) {
          // Cleared first, so that captures and holds stop while the store is let go. The
          // forgotten revisions let open documents be queued again once a store is ready.
          mReady = false;
          if (mLastQueued) mLastQueued->Clear();
          ReleaseFailedRequests();
          ReleaseStore();
        }
      },
      active);
}

// A descriptor in the result means the lock is held. Root and identities are kept with it because
// StartWork stamps them into later store steps.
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
  // Reached both when another copy holds the lock and when the start failed: the next try is put
  // off and a pending wish to show the window is dropped.
  if (!mReady) {
    mRetryAfter = mEnv.Now() + 30;
    mShowWhenReady = false;
  }
}

void TextRecovery::ApplyScan(const ScanResult& result, bool& offer) {
  if (result.Cancelled || !result.Records) return;
  Dictionary catalog;
  const qint64 issues = result.Issues;
  // After an incomplete scan the known records stay listed but not fresh, and those that were read
  // then replace them. With A and B known and only A read, A is fresh and B is not. After a
  // complete scan the catalog starts empty, so vanished records drop out.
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
    // A request already waiting for this ID wins over the automatic removal.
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
  // The window is offered once by itself, when there are records or a status to show, or whenever
  // it was asked for before the store was ready.
  if (CatalogUpdatesAllowed() && ((!mStartupShown && (!catalog.IsEmpty() || !mStatus.isEmpty())) || mShowWhenReady)) {
    mStartupShown = true;
    mShowWhenReady = false;
    offer = true;
  }
}

// A failed write of revision A forgets A in mLastQueued so that it is tried again. If B was queued
// meanwhile, the entry says B and stays.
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
      // From here StoreIDOf returns the new ID, 32 hex digits once the four hyphens are gone. It
      // has no last revision yet, so the next capture writes the text there.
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
  // Stays empty for a cancelled removal, so the editor gets no error text for it.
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
  // The limit is 10 * 1024 * 1024 bytes; a text of exactly that size already asks.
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
  // Checked again because the question may have been open for a while and the service may have
  // moved on. The record must also carry the ID that was asked for.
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
