#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "core/CancelTokenRef.h"
#include "core/WorkerJob.h"
#include "text/TextIOSteps.h"

class QObject;

// The text editor window's work away from the main thread: a file step (open, decode, prepare a
// save, write), the build of a long text's view document, and a private copy of a kept text that
// a save or a recovery snapshot shares. Each step is a WorkerJob: its worker owns what it was
// given, writes only its own result under the job's lock and stops at its cancel flag between
// chunks. The window's polling timer takes the results; each start has a generation and only the
// latest start's result is handed out, so a stale one is dropped. Nothing ever waits on a worker,
// and a worker touches no window. Main thread only, but for the workers themselves.
class TextEditorWork {
 public:
  TextEditorWork() = default;
  // Cancels every step that runs and waits for none.
  ~TextEditorWork();
  TextEditorWork(const TextEditorWork&) = delete;
  TextEditorWork& operator=(const TextEditorWork&) = delete;

  // ---- file steps ----
  // Runs TextFileIO::Work for the request. Throws RuntimeException when no worker can be made;
  // nothing runs then.
  void StartFileStep(std::shared_ptr<const TextIORequest> request);
  // True once the step has ended, handed out once: reply is its answer, or none when its worker
  // failed without one.
  bool TakeFileResult(std::optional<TextIO::Reply>& reply);
  // The running step is forgotten and its token cancelled: its result is never handed out.
  void DropFileStep();

  // ---- the view's document ----
  // Makes the view's document for its text (the kept text with stand-ins, cut into pieces) on
  // the worker, polling cancel between chunks; it returns the document, living on the main
  // thread, or none once cancelled.
  using ViewBuilder = std::function<QObject*(const QString& viewText, const CancelToken& cancel)>;
  struct LaterDelete {
    void operator()(QObject* object) const;
  };
  struct ViewBuild {
    qint64 generation = 0;
    std::unique_ptr<QObject, LaterDelete> document;  // deleted on its own thread unless taken
    QList<qint64> breaks;                             // where the view's pieces divide its text
  };
  // Gives kept its stand-ins, cuts it into pieces and builds its document, all on the worker (the
  // kept text is shared, not copied); an earlier build is cancelled. Returns the build's
  // generation. Throws RuntimeException when no worker can be made.
  qint64 StartViewBuild(QString kept, ViewBuilder build);
  // The latest build once it has ended; its document is null when the builder failed.
  std::optional<ViewBuild> TakeViewBuild();
  void CancelViewBuild();
  // The thread the view builds run on when it is idle, shared by every window.
  static WorkerThread::Kept& ViewThread();

  // ---- a private copy of the kept text ----
  struct TextCopy {
    QString text;
    qint64 serial = 0;  // the text serial the copy was asked at
  };
  // Copies text unit by unit on a worker; an earlier copy is dropped. Throws RuntimeException
  // when no worker can be made.
  void StartCopy(QString text, qint64 serial);
  std::optional<TextCopy> TakeCopy();

  // Whether a started step's result is still to be taken.
  bool Running() const;
  void CancelAll();

 private:
  // The latest job of one kind of step, its cancel token, and the generation of the latest start.
  template <typename Result>
  struct Slot {
    std::shared_ptr<WorkerJob<Result>> job;
    CancelTokenRef cancel;
    qint64 generation = 0;
    template <typename Body>
    qint64 Start(Body body, WorkerThread::Kept* kept = nullptr);
    // True once the latest job has ended: result is what it returned, none when its body threw.
    bool Take(std::optional<Result>& result);
    void Cancel();
  };
  Slot<TextIO::Reply> mFile;
  std::shared_ptr<const TextIORequest> mFileRequest;
  Slot<ViewBuild> mView;
  Slot<TextCopy> mCopy;
};
