#include "text/editor/TextEditorWork.h"

#include <QObject>

#include "core/CancelToken.h"
#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"
#include "text/editor/TextEditorFormat.h"
#include "text/editor/TextViewPieces.h"

// Starts body on a worker of its own for a new job; the job's result is what body returns. The
// slot then holds the new job: an earlier one is cancelled and its result dropped.
template <typename Result>
template <typename Body>
qint64 TextEditorWork::Slot<Result>::Start(Body body, WorkerThread::Kept* kept) {
  Cancel();
  CancelTokenRef token = CancelToken::New();
  job = WorkerJob<Result>::Start(++generation, [token, body = std::move(body)]() mutable { return body(*token); }, kept);
  cancel = std::move(token);
  return generation;
}

template <typename Result>
bool TextEditorWork::Slot<Result>::Take(std::optional<Result>& result) {
  if (!job || !job->IsFinished()) return false;
  result = job->Take();
  const bool current = job->Generation() == generation;
  job.reset();
  cancel.reset();
  return current;
}

template <typename Result>
void TextEditorWork::Slot<Result>::Cancel() {
  CancelToken::Cancel(cancel);
  job.reset();
  cancel.reset();
}

TextEditorWork::~TextEditorWork() { CancelAll(); }

void TextEditorWork::LaterDelete::operator()(QObject* object) const {
  if (object) object->deleteLater();
}

void TextEditorWork::StartFileStep(std::shared_ptr<const TextIORequest> request) {
  DropFileStep();
  // The worker owns the request: the document bytes stay alive as long as it reads them.
  mFile.Start([request](const CancelToken&) {
    return TextFileIO::Work(*request);
  });
  mFileRequest = std::move(request);
}

bool TextEditorWork::TakeFileResult(std::optional<TextIO::Reply>& reply) {
  std::optional<TextIO::Reply> answer;
  if (!mFile.Take(answer)) return false;
  mFileRequest.reset();
  reply = std::move(answer);
  return true;
}

void TextEditorWork::DropFileStep() {
  // TextFileIO reads its request's token between chunks, not the job's.
  if (mFile.job && mFileRequest && mFileRequest->Token) TextFileIO::Cancel(mFileRequest->Token);
  mFile.Cancel();
  mFileRequest.reset();
}

WorkerThread::Kept& TextEditorWork::ViewThread() {
  // Never destroyed: a build may still run on it while the process ends.
  static auto* thread = new WorkerThread::Kept;
  return *thread;
}

qint64 TextEditorWork::StartViewBuild(QString kept, ViewBuilder build) {
  // A view's document is made of a block for each line and lives as long as its window, far
  // beyond its worker: the builds share one kept thread, so that a closed window's document
  // leaves its memory where the next build takes it.
  return mView.Start([kept = std::move(kept), build = std::move(build),
                      generation = mView.generation + 1](const CancelToken& cancel) mutable {
    ViewBuild done;
    done.generation = generation;
    done.document.reset(build(TextViewPieces::Split(TextEditorFormat::ForView(kept), done.breaks), cancel));
    // Let go of the kept text before the result is out: a keystroke after it must not find the
    // text still shared and copy all of it.
    kept = QString();
    return done;
  }, &ViewThread());
}

std::optional<TextEditorWork::ViewBuild> TextEditorWork::TakeViewBuild() {
  const qint64 generation = mView.generation;
  std::optional<ViewBuild> build;
  if (!mView.Take(build)) return std::nullopt;
  if (!build) {
    build.emplace();
    build->generation = generation;
  }
  return build;
}

void TextEditorWork::CancelViewBuild() { mView.Cancel(); }

void TextEditorWork::StartCopy(QString text, qint64 serial) {
  mCopy.Start([text = std::move(text), serial](const CancelToken&) {
    // A copy of the units, not another share of the same buffer.
    return TextCopy{QString(text.constData(), text.size()), serial};
  });
}

std::optional<TextEditorWork::TextCopy> TextEditorWork::TakeCopy() {
  std::optional<TextCopy> copy;
  return mCopy.Take(copy) ? copy : std::nullopt;
}

bool TextEditorWork::Running() const { return mFile.job || mView.job || mCopy.job; }

void TextEditorWork::CancelAll() {
  DropFileStep();
  mView.Cancel();
  mCopy.Cancel();
}
