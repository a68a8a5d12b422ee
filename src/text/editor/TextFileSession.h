#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <variant>

#include "text/TextCancelToken.h"
#include "text/TextIOSteps.h"
#include "text/TextSaveHold.h"

class TextEditorWork;

// The text editor's file steps, without a window: open, decode after an encoding is chosen,
// prepare a save and write it. One step runs at a time on the editor's TextEditorWork. A finished
// step is turned into an outcome; a question is an outcome too, and its answer goes back through
// Answer, which gives the next outcome. The session keeps the baseline a save is checked against
// (the signature of the bytes last read or written). Main thread only.
//
// What the window does with an outcome is its own: it shows a Question or a Failed message, shows
// an Opened text, records a Saved file, and starts a Next step. An outcome other than Saved is
// applied only while the window still takes results (not closed, stopped or quitting); a save
// that wrote is recorded whatever happened meanwhile, so the file and the window agree.
class TextFileSession {
 public:
  explicit TextFileSession(TextEditorWork& work);
  ~TextFileSession();
  TextFileSession(const TextFileSession&) = delete;
  TextFileSession& operator=(const TextFileSession&) = delete;

  // What a save is made of: the document as the window holds it.
  struct SaveOrder {
    QString file;
    QString currentFile;  // empty for an untitled document
    QString text;
    qint64 serial = 0;
    QString lineEnding;
    qint64 encodingCode = 0;
    bool bom = false;
    // Picked in the save dialog: an existing file there is replaced only after a question.
    bool chosen = false;
    // What the write waits for before its first byte (text recovery's copy of text); none: nothing.
    TextSaveHoldRef hold;
  };

  enum class Asking { Encoding, LargeFile, Binary, ChangedOutside, Replace };
  // A question as the window shows it; Answer takes 1 for the action, -1 for the alternate and 0
  // for cancel.
  struct Question {
    Asking asking = Asking::Encoding;
    int icon = 0;
    QString message;
    QString explanation;
    QString action;
    QString cancel;
    QString alternate;  // empty: the question has two buttons
  };
  // A text read and decoded, to be shown if the window's text is still the one the open began at.
  struct Opened {
    QString file;
    qint64 serial = 0;
    QString text;
    QString lineEnding;
    std::optional<qint64> encodingCode;
    bool bom = false;
    QString signature;
    // The file's breaks are not all lineEnding: a save makes them so.
    bool mixedLineEndings = false;
  };
  // A save that wrote the file, in the format it was asked in.
  struct Saved {
    QString file;
    qint64 serial = 0;
    QString lineEnding;
    qint64 encodingCode = 0;
    bool bom = false;
  };
  struct Failed {
    QString message;
  };
  // The next step of the chain, to be started with StartNext.
  struct Next {};
  // std::monostate: nothing to do (a stopped step, a declined question).
  using Outcome = std::variant<std::monostate, Question, Opened, Saved, Failed, Next>;

  // ---- starting ----
  // Each returns false when a step runs already. Throws RuntimeException (or std::exception)
  // when no worker can be made; nothing runs then.
  bool Open(const QString& file, qint64 serial);
  bool Save(const SaveOrder& order);
  // Starts the step a Next outcome stands for.
  bool StartNext();
  // Cancels the running step; its result still comes back, as cancelled.
  void Stop();

  // ---- the results ----
  // The outcome of a step's answer; none is a worker that ended without one. A stale answer (an
  // earlier generation) and one of another step than the one that runs are refused.
  Outcome Finish(std::optional<TextIO::Reply> reply);
  // The answer to the question last handed out.
  Outcome Answer(int answer);
  // Forgets a question or a next step the window will not go on with.
  void Abandon();

  // ---- state ----
  bool Busy() const { return mBusy; }
  // Whether the running step reads a file (open or decode) rather than saves one.
  bool Opening() const { return mBusy && mReading; }
  bool Saving() const { return mBusy && !Opening(); }
  qint64 Generation() const { return mGeneration; }
  // The signature of the file's bytes as last read or written; empty for none.
  const QString& LoadedSignature() const { return mLoadedSignature; }
  void SetLoadedSignature(const QString& signature) { mLoadedSignature = signature; }

  static inline const QString kNoUsableResult =
      QStringLiteral("The file operation returned no usable result. Your text remains open.");

 private:
  // A step that ended with questions to ask, and what it answered, while they are answered: a
  // read (OPEN or DECODE; its file and serial) or a save's preparation.
  struct ReadAsking;
  struct SaveAsking;
  // The question's step and the next step, kept out of this header so that its includers need
  // not see what a step holds.
  struct Pending;

  bool Start(TextIO::Operation step);
  Outcome AfterRead(const TextIO::Open& read, const TextIO::ReadResult& result);
  Outcome AfterPrepare(const TextIO::PrepareSave& prepare, const TextIO::PrepareSaveResult& result);
  static Opened OpenedText(const ReadAsking& asking);
  Outcome Ask(Asking asking);

  TextEditorWork& mWork;
  bool mBusy = false;
  bool mReading = false;  // the running step is an OPEN or a DECODE
  qint64 mGeneration = 0;
  TextIOCancelTokenRef mToken;
  std::shared_ptr<const TextIORequest> mRunning;
  QString mLoadedSignature;
  std::unique_ptr<Pending> mPending;
  std::optional<Asking> mAsked;
};
