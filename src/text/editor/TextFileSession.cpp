/*
 * Runs opening and saving a file as a chain of worker steps with questions to the user between
 * them. Open or Save builds a step, Start hands it to TextEditorWork, and Finish takes the reply
 * and yields an outcome: done, failed, stopped, a question, or Next. A question is settled through
 * Answer; after Next, StartNext starts the decode or write that Answer queued. One step runs at a
 * time, and mPending carries a step and its result across a question. Starting or finishing a step
 * discards whatever was pending.
 */
#include "text/editor/TextFileSession.h"

#include <QFileInfo>

#include <exception>
#include <type_traits>
#include <utility>

#include "core/RuntimeException.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"
#include "text/editor/TextEditorWork.h"

namespace {

QString FileName(const QString& file) { return QFileInfo(file).fileName(); }

QString Reason(const std::exception& error) {
  const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
  return runtime ? runtime->Message() : QString::fromLocal8Bit(error.what());
}

}  // namespace

// Finish lets go of the request when it returns, so the step and its result are kept by value
// until Answer needs them.
struct TextFileSession::ReadAsking {
  TextIO::Open read;
  TextIO::ReadResult result;
};
struct TextFileSession::SaveAsking {
  TextIO::PrepareSave prepare;
  TextIO::PrepareSaveResult result;
};
struct TextFileSession::Pending {
  std::variant<std::monostate, ReadAsking, SaveAsking> asking;
  std::optional<TextIO::Operation> next;
};

TextFileSession::TextFileSession(TextEditorWork& work) : mWork(work), mPending(std::make_unique<Pending>()) {}

TextFileSession::~TextFileSession() = default;

// ---- starting ------------------------------------------------------------------------------

bool TextFileSession::Open(const QString& file, qint64 serial) {
  TextIO::Open open;
  open.File = file;
  open.Serial = serial;
  return Start(std::move(open));
}

bool TextFileSession::Save(const SaveOrder& order) {
  TextIO::PrepareSave prepare;
  prepare.File = order.file;
  if (!order.currentFile.isEmpty()) prepare.CurrentFile = order.currentFile;
  prepare.Text = order.text;
  prepare.Serial = order.serial;
  prepare.LineEnding = order.lineEnding;
  prepare.EncodingCode = order.encodingCode;
  prepare.BOM = order.bom;
  // Finish replaces this signature after a write, so a second save is prepared against the file
  // the first one left.
  prepare.LoadedSignature = mLoadedSignature;
  prepare.Chosen = order.chosen;
  prepare.Hold = order.hold;
  return Start(std::move(prepare));
}

bool TextFileSession::StartNext() {
  if (!mPending->next || mBusy) return false;
  // Taken out before Start, whose Abandon clears next.
  TextIO::Operation step = std::move(*mPending->next);
  mPending->next.reset();
  return Start(std::move(step));
}

bool TextFileSession::Start(TextIO::Operation step) {
  if (mBusy) return false;
  Abandon();
  mGeneration += 1;
  mBusy = true;
  try {
    mReading = std::holds_alternative<TextIO::Open>(step) || std::holds_alternative<TextIO::Decode>(step);
    mToken = TextFileIO::NewToken();
    auto running = std::make_shared<const TextIORequest>(TextIORequest{std::move(step), mGeneration, mToken});
    // mRunning is set once this call succeeds; if it throws, the handler below frees the session
    // for another start. The generation is not wound back, so a number is not used twice.
    mWork.StartFileStep(running);
    mRunning = std::move(running);
  } catch (...) {
    mBusy = false;
    mToken.reset();
    mRunning.reset();
    throw;
  }
  return true;
}

// Asks the running step to stop but leaves mBusy set: the session is free again once Finish has
// run.
void TextFileSession::Stop() { TextFileIO::Cancel(mToken); }

// ---- the results ---------------------------------------------------------------------------

TextFileSession::Outcome TextFileSession::Finish(std::optional<TextIO::Reply> reply) {
  // Held in a local because the visit below works on references into its Step after mRunning is
  // cleared.
  const std::shared_ptr<const TextIORequest> request = std::move(mRunning);
  // The step is over: a worker still out has no use any more.
  mWork.DropFileStep();
  mRunning.reset();
  mBusy = false;
  mToken.reset();
  // Has to come before the visit: AfterRead and AfterPrepare put new pending state in place, which
  // this would wipe.
  Abandon();
  if (!reply || !request) return Failed{kNoUsableResult};
  return std::visit(
      [&](const auto& step) -> Outcome {
        using Step = std::decay_t<decltype(step)>;
        // The reply must hold the result type of the step that was asked, from this very start;
        // another kind or an older generation counts as no usable result.
        const auto* result = std::get_if<typename Step::Result>(&*reply);
        if (!result || result->Generation != mGeneration) return Failed{kNoUsableResult};
        if constexpr (std::is_same_v<Step, TextIO::Write>) {
          // Tested before Cancelled and Error: once the file is written, a cancel that came too
          // late must not report it as unsaved.
          if (result->Saved) {
            mLoadedSignature = step.OutputSignature;
            return Saved{step.File, step.Serial, step.LineEnding, step.EncodingCode, step.BOM};
          }
        }
        if (result->Cancelled) return std::monostate{};
        if (result->Error) return Failed{QStringLiteral("The file operation could not finish.\n\n") + *result->Error};
        if constexpr (std::is_same_v<Step, TextIO::Open> || std::is_same_v<Step, TextIO::Decode>) {
          return AfterRead(step, *result);
        } else if constexpr (std::is_same_v<Step, TextIO::PrepareSave>) {
          return AfterPrepare(step, *result);
        } else if constexpr (std::is_same_v<Step, TextIO::Write>) {
          return std::monostate{};
        } else {
          static_assert(sizeof(Step) == 0, "a step without its finish");
        }
      },
      request->Step);
}

TextFileSession::Outcome TextFileSession::AfterRead(const TextIO::Open& read, const TextIO::ReadResult& result) {
  mPending->asking = ReadAsking{read, result};
  const auto& asking = std::get<ReadAsking>(mPending->asking);
  // Encoding comes first: its answer queues a decode, whose result returns through here for the
  // size and binary questions.
  if (result.NeedEncoding) return Ask(Asking::Encoding);
  if (TextFileIO::NeedsLargeFileConfirmation(result)) return Ask(Asking::LargeFile);
  if (result.Binary) return Ask(Asking::Binary);
  Opened opened = OpenedText(asking);
  mPending->asking = std::monostate{};
  return opened;
}

TextFileSession::Opened TextFileSession::OpenedText(const ReadAsking& asking) {
  const TextIO::ReadResult& result = asking.result;
  return Opened{asking.read.File,   asking.read.Serial, result.Text,      result.LineEnding,
                result.EncodingCode, result.BOM,        result.Signature, result.MixedLineEndings};
}

TextFileSession::Outcome TextFileSession::AfterPrepare(const TextIO::PrepareSave& prepare,
                                                       const TextIO::PrepareSaveResult& result) {
  mPending->asking = SaveAsking{prepare, result};
  // A save asks one question at most: a yes to replacing the target leads straight to the write,
  // without asking about Conflict too.
  if (result.ReplaceTarget) return Ask(Asking::Replace);
  if (result.Conflict) return Ask(Asking::ChangedOutside);
  // Nothing to ask, so it goes on as if the user had said yes: Next, or Failed when MakeWrite
  // throws.
  return Answer(1);
}

TextFileSession::Outcome TextFileSession::Ask(Asking asking) {
  // Remembered so that Answer can tell the questions about a read apart; a save's two questions
  // are handled alike.
  mAsked = asking;
  switch (asking) {
    case Asking::Encoding:
      return Question{asking, 0, QStringLiteral("Choose this file's text encoding."),
                      QStringLiteral("The file is not UTF-8. Choose its original encoding to preserve accented characters."),
                      QStringLiteral("Windows (Latin 1)"), QStringLiteral("Cancel"), QStringLiteral("Mac Roman")};
    case Asking::LargeFile:
      return Question{asking, 2, QStringLiteral("Open this large file?"), QStringLiteral("Displaying this text may take a moment."),
                      QStringLiteral("Open"), QStringLiteral("Cancel"), QString()};
    case Asking::Binary:
      return Question{asking, 2, QStringLiteral("This file may contain binary data."),
                      QStringLiteral("Editing binary data as text can change its contents."), QStringLiteral("Open Anyway"),
                      QStringLiteral("Cancel"), QString()};
    case Asking::Replace: {
      const auto* save = std::get_if<SaveAsking>(&mPending->asking);
      return Question{asking, 2, QStringLiteral("Replace ") + FileName(save ? save->prepare.File : QString()) + QStringLiteral("?"),
                      QStringLiteral("The destination already contains a file. Replace it with the captured edits?"),
                      QStringLiteral("Replace"), QStringLiteral("Cancel"), QString()};
    }
    case Asking::ChangedOutside:
      return Question{asking, 2, QStringLiteral("The file changed outside Norvalk."),
                      QStringLiteral("Replace the current file with the captured edits? Choose Cancel, then Save As to keep both copies."),
                      QStringLiteral("Replace"), QStringLiteral("Cancel"), QString()};
  }
  return std::monostate{};
}

TextFileSession::Outcome TextFileSession::Answer(int answer) {
  // Taken and cleared at once, so it counts for one answer; Ask sets it again if another question
  // follows.
  const std::optional<Asking> asked = std::exchange(mAsked, std::nullopt);
  Outcome outcome;
  try {
    if (const auto* save = std::get_if<SaveAsking>(&mPending->asking)) {
      // Asked whether to replace, or nothing to ask: the write follows a yes.
      if (answer == 1) {
        mPending->next = TextIO::MakeWrite(save->prepare, save->result);
        outcome = Next{};
      }
    } else if (const auto* read = std::get_if<ReadAsking>(&mPending->asking)) {
      if (asked == Asking::Encoding) {
        std::optional<qint64> code;
        // 1 stands for the first button and -1 for Mac Roman; any other answer queues nothing and
        // ends the open.
        if (answer == 1) code = TextEncodingRegistry::kCodeWindows1252;
        else if (answer == -1) code = TextEncodingRegistry::kCodeMacRoman;
        if (code) {
          mPending->next = TextIO::MakeDecode(read->read, read->result, *code);
          outcome = Next{};
        }
      } else if (asked && answer == 1) {
        // The large-file question comes before the binary one.
        if (*asked == Asking::LargeFile && read->result.Binary) return Ask(Asking::Binary);
        // For a file both large and binary, the first yes returns the Binary question with asking
        // kept; the second yes gets here.
        outcome = OpenedText(*read);
      }
    }
  } catch (const std::exception& error) {
    mPending->next.reset();
    outcome = Failed{QStringLiteral("The file result could not be applied. ") + Reason(error)};
  }
  // Yes, no and failure all end here; next is left alone, since StartNext still needs it.
  mPending->asking = std::monostate{};
  return outcome;
}

void TextFileSession::Abandon() {
  mAsked.reset();
  mPending->next.reset();
  mPending->asking = std::monostate{};
}
