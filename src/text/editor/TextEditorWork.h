#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

class QObject;

// The text editor window's work away from the main thread: a file step (open, decode, prepare a
// save, write), the build of a long text's view document, and a private copy of a kept text that
// a save or a recovery snapshot shares. One worker per step: it owns what it was given, writes
// only its own result under its job's lock and stops at its cancel flag between chunks. The
// window's polling timer takes the results; each start has a generation and only the latest
// start's result is handed out, so a stale one is dropped. Nothing ever waits on a worker, and
// a worker touches no window. Main thread only, but for the workers themselves.
class TextEditorWork {
 public:
  TextEditorWork() = default;
  // Cancels every step that runs and waits for none.
  ~TextEditorWork();
  TextEditorWork(const TextEditorWork&) = delete;
  TextEditorWork& operator=(const TextEditorWork&) = delete;

  // ---- file steps ----
  // Runs TextFileIO::Work for the request. Throws std::system_error when no worker can be made;
  // nothing runs then.
  void StartFileStep(std::shared_ptr<const TextIORequest> request);
  // The step's result once its worker has written it, handed out once.
  std::shared_ptr<const TextIOResult> TakeFileResult();
  // The running step is forgotten and its token cancelled: its result is never handed out.
  void DropFileStep();

  // ---- the view's document ----
  // Makes the view's document for its text (the kept text with stand-ins, cut into pieces) on
  // the worker, polling cancel between chunks; it returns the document moved to the main
  // thread, or none once cancelled.
  using ViewBuilder = std::function<QObject*(const QString& viewText, const std::atomic_bool& cancel)>;
  struct LaterDelete {
    void operator()(QObject* object) const;
  };
  struct ViewBuild {
    qint64 generation = 0;
    std::unique_ptr<QObject, LaterDelete> document;  // deleted on its own thread unless taken
    QList<qint64> breaks;                             // where the view's pieces divide its text
  };
  // Cuts shown into pieces and builds its document; an earlier build is cancelled. Returns the
  // build's generation. Throws std::system_error when no worker can be made.
  qint64 StartViewBuild(QString shown, ViewBuilder build);
  std::optional<ViewBuild> TakeViewBuild();
  void CancelViewBuild();

  // ---- a private copy of the kept text ----
  struct TextCopy {
    QString text;
    qint64 serial = 0;  // the text serial the copy was asked at
  };
  // Copies text unit by unit on a worker; an earlier copy is dropped.
  void StartCopy(QString text, qint64 serial);
  std::optional<TextCopy> TakeCopy();

  // Whether a started step's result is still to be taken.
  bool Running() const;
  void CancelAll();

 private:
  // One step's job: the worker writes the result under the lock; the window reads it there.
  template <typename Result>
  struct Job {
    QMutex lock;
    std::optional<Result> result;
    std::atomic_bool cancel{false};
    qint64 generation = 0;
  };
  // The latest job of one kind of step, and the generation of the latest start.
  template <typename Result>
  struct Slot {
    std::shared_ptr<Job<Result>> job;
    qint64 generation = 0;
    std::optional<Result> Take();
    void Cancel();
  };
  Slot<std::shared_ptr<const TextIOResult>> mFile;
  std::shared_ptr<const TextIORequest> mFileRequest;
  Slot<ViewBuild> mView;
  Slot<TextCopy> mCopy;
};
