#include "text/editor/TextEditorWork.h"

#include <QObject>

#include <thread>

#include "text/TextFileIO.h"
#include "text/editor/TextViewPieces.h"

namespace {

// Starts body on a worker of its own for a new job of slot; the job's result is what body
// returns. The slot then holds the new job: an earlier one is cancelled and its result dropped.
template <typename Slot, typename Body>
qint64 Launch(Slot& slot, Body body) {
  slot.Cancel();
  using JobType = typename decltype(slot.job)::element_type;
  auto job = std::make_shared<JobType>();
  job->generation = ++slot.generation;
  std::thread([job, body = std::move(body)]() mutable {
    auto result = body(job->cancel);
    QMutexLocker lock(&job->lock);
    job->result = std::move(result);
  }).detach();
  slot.job = std::move(job);
  return slot.generation;
}

}  // namespace

template <typename Result>
std::optional<Result> TextEditorWork::Slot<Result>::Take() {
  if (!job) return std::nullopt;
  std::optional<Result> result;
  {
    QMutexLocker lock(&job->lock);
    if (!job->result) return std::nullopt;
    result = std::move(job->result);
  }
  const bool current = job->generation == generation;
  job.reset();
  if (!current) return std::nullopt;
  return result;
}

template <typename Result>
void TextEditorWork::Slot<Result>::Cancel() {
  if (!job) return;
  job->cancel.store(true);
  job.reset();
}

TextEditorWork::~TextEditorWork() { CancelAll(); }

void TextEditorWork::LaterDelete::operator()(QObject* object) const {
  if (object) object->deleteLater();
}

void TextEditorWork::StartFileStep(std::shared_ptr<const TextIORequest> request) {
  DropFileStep();
  // The worker owns the request: the document bytes stay alive as long as it reads them.
  Launch(mFile, [request](const std::atomic_bool&) {
    return std::shared_ptr<const TextIOResult>(std::make_shared<const TextIOResult>(TextFileIO::Work(request)));
  });
  mFileRequest = std::move(request);
}

std::shared_ptr<const TextIOResult> TextEditorWork::TakeFileResult() {
  std::optional<std::shared_ptr<const TextIOResult>> result = mFile.Take();
  if (!result) return nullptr;
  mFileRequest.reset();
  return *result;
}

void TextEditorWork::DropFileStep() {
  // TextFileIO reads its token between chunks, not the job's flag.
  if (mFile.job && mFileRequest && mFileRequest->Token) TextFileIO::Cancel(mFileRequest->Token);
  mFile.Cancel();
  mFileRequest.reset();
}

qint64 TextEditorWork::StartViewBuild(QString shown, ViewBuilder build) {
  return Launch(mView, [shown = std::move(shown), build = std::move(build),
                        generation = mView.generation + 1](const std::atomic_bool& cancel) {
    ViewBuild done;
    done.generation = generation;
    done.document.reset(build(TextViewPieces::Split(shown, done.breaks), cancel));
    return done;
  });
}

std::optional<TextEditorWork::ViewBuild> TextEditorWork::TakeViewBuild() { return mView.Take(); }

void TextEditorWork::CancelViewBuild() { mView.Cancel(); }

void TextEditorWork::StartCopy(QString text, qint64 serial) {
  Launch(mCopy, [text = std::move(text), serial](const std::atomic_bool&) {
    // A copy of the units, not another share of the same buffer.
    return TextCopy{QString(text.constData(), text.size()), serial};
  });
}

std::optional<TextEditorWork::TextCopy> TextEditorWork::TakeCopy() { return mCopy.Take(); }

bool TextEditorWork::Running() const { return mFile.job || mView.job || mCopy.job; }

void TextEditorWork::CancelAll() {
  DropFileStep();
  mView.Cancel();
  mCopy.Cancel();
}
