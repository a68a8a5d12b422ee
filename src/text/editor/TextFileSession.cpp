#include "text/editor/TextFileSession.h"

#include <QFileInfo>

#include <exception>
#include <utility>

#include "core/RuntimeException.h"
#include "text/TextEncodingRegistry.h"
#include "text/TextFileIO.h"
#include "text/editor/TextEditorWork.h"

namespace {

QString FileName(const QString& file) { return QFileInfo(file).fileName(); }

QString Reason(const std::exception& error) {
  const auto* runtime = dynamic_cast<const RuntimeException*>(&error);
  return runtime ? runtime->Message() : QString::fromLocal8Bit(error.what());
}

}  // namespace

TextFileSession::TextFileSession(TextEditorWork& work) : mWork(work) {}

// ---- starting ------------------------------------------------------------------------------

bool TextFileSession::Open(const QString& file, qint64 serial) {
  TextIORequest request;
  request.Kind = TextIOKind::OPEN;
  request.File = file;
  request.Serial = serial;
  return Start(std::move(request));
}

bool TextFileSession::Save(const SaveOrder& order) {
  TextIORequest request;
  request.Kind = TextIOKind::PREPARE_SAVE;
  request.File = order.file;
  if (!order.currentFile.isEmpty()) request.CurrentFile = order.currentFile;
  request.Text = order.text;
  request.Serial = order.serial;
  request.LineEnding = order.lineEnding;
  request.EncodingCode = order.encodingCode;
  request.BOM = order.bom;
  request.LoadedSignature = mLoadedSignature;
  request.Chosen = order.chosen;
  return Start(std::move(request));
}

bool TextFileSession::StartNext() {
  if (!mNext || mBusy) return false;
  TextIORequest request = std::move(*mNext);
  mNext.reset();
  return Start(std::move(request));
}

bool TextFileSession::Start(TextIORequest request) {
  if (mBusy) return false;
  Abandon();
  mGeneration += 1;
  mBusy = true;
  try {
    mStep = request.Kind;
    mToken = TextFileIO::NewToken();
    request.Generation = mGeneration;
    request.Token = mToken;
    auto running = std::make_shared<const TextIORequest>(std::move(request));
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

void TextFileSession::Stop() { TextFileIO::Cancel(mToken); }

// ---- the results ---------------------------------------------------------------------------

std::optional<TextFileSession::Outcome> TextFileSession::Poll() {
  std::shared_ptr<const TextIOResult> result;
  if (!mWork.TakeFileResult(result)) return std::nullopt;
  return Finish(std::move(result));
}

TextFileSession::Outcome TextFileSession::Finish(std::shared_ptr<const TextIOResult> result) {
  const std::shared_ptr<const TextIORequest> request = std::move(mRunning);
  const TextIOKind step = mStep;
  // The step is over: a worker still out has no use any more.
  mWork.DropFileStep();
  mRunning.reset();
  mBusy = false;
  mToken.reset();
  Abandon();
  if (!result || !request || result->Generation != mGeneration) return Failed{kNoUsableResult};
  if (step == TextIOKind::WRITE && result->Saved.value_or(false)) {
    mLoadedSignature = request->OutputSignature.value_or(QString());
    return Saved{request->File, request->Serial.value_or(0), request->LineEnding.value_or(QString()),
                 request->EncodingCode.value_or(-1), request->BOM.value_or(false)};
  }
  if (result->Cancelled) return std::monostate{};
  if (result->Error) return Failed{QStringLiteral("The file operation could not finish.\n\n") + *result->Error};
  mRequest = request;
  mResult = std::move(result);
  mFinishedStep = step;
  Outcome outcome;
  switch (step) {
    case TextIOKind::OPEN:
    case TextIOKind::DECODE: outcome = AfterRead(); break;
    case TextIOKind::PREPARE_SAVE: outcome = AfterPrepare(); break;
    case TextIOKind::WRITE: break;
  }
  if (!std::holds_alternative<Question>(outcome)) {
    mRequest.reset();
    mResult.reset();
  }
  return outcome;
}

TextFileSession::Outcome TextFileSession::AfterRead() {
  const TextIOResult& result = *mResult;
  if (result.NeedEncoding.value_or(false)) return Ask(Asking::Encoding);
  if (!result.Text) return std::monostate{};
  if (TextFileIO::NeedsLargeFileConfirmation(result)) return Ask(Asking::LargeFile);
  if (result.Binary.value_or(false)) return Ask(Asking::Binary);
  return OpenedText();
}

TextFileSession::Opened TextFileSession::OpenedText() const {
  const TextIOResult& result = *mResult;
  return Opened{mRequest->File,
                mRequest->Serial.value_or(0),
                result.Text.value_or(QString()),
                result.LineEnding.value_or(QStringLiteral("\n")),
                result.EncodingCode,
                result.BOM.value_or(false),
                result.Signature.value_or(QString())};
}

TextFileSession::Outcome TextFileSession::AfterPrepare() {
  if (mResult->ReplaceTarget.value_or(false)) return Ask(Asking::Replace);
  if (mResult->Conflict.value_or(false)) return Ask(Asking::ChangedOutside);
  return Answer(1);
}

TextFileSession::Outcome TextFileSession::Ask(Asking asking) {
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
    case Asking::Replace:
      return Question{asking, 2, QStringLiteral("Replace ") + FileName(mRequest->File) + QStringLiteral("?"),
                      QStringLiteral("The destination already contains a file. Replace it with the captured edits?"),
                      QStringLiteral("Replace"), QStringLiteral("Cancel"), QString()};
    case Asking::ChangedOutside:
      return Question{asking, 2, QStringLiteral("The file changed outside Norvalk."),
                      QStringLiteral("Replace the current file with the captured edits? Choose Cancel, then Save As to keep both copies."),
                      QStringLiteral("Replace"), QStringLiteral("Cancel"), QString()};
  }
  return std::monostate{};
}

TextFileSession::Outcome TextFileSession::Answer(int answer) {
  if (!mRequest || !mResult) return std::monostate{};
  const std::optional<Asking> asked = std::exchange(mAsked, std::nullopt);
  Outcome outcome;
  try {
    if (mFinishedStep == TextIOKind::PREPARE_SAVE) {
      // Asked whether to replace, or nothing to ask: the write follows a yes.
      if (answer == 1) {
        const TextIOResult& prepared = *mResult;
        if (!prepared.Output || !prepared.OutputSignature || !prepared.SignatureBefore || !prepared.IdentityBefore)
          throw RuntimeException(QStringLiteral("The prepared save is incomplete."));
        mNext = TextIORequest::MakeWrite(*mRequest, prepared);
        outcome = Next{};
      }
    } else if (asked == Asking::Encoding) {
      std::optional<qint64> code;
      if (answer == 1) code = TextEncodingRegistry::kCodeWindows1252;
      else if (answer == -1) code = TextEncodingRegistry::kCodeMacRoman;
      if (code) {
        mNext = TextIORequest::MakeDecode(*mRequest, *mResult, *code);
        outcome = Next{};
      }
    } else if (asked && answer == 1) {
      // The large-file question comes before the binary one.
      if (*asked == Asking::LargeFile && mResult->Binary.value_or(false)) return Ask(Asking::Binary);
      outcome = OpenedText();
    }
  } catch (const std::exception& error) {
    mNext.reset();
    outcome = Failed{QStringLiteral("The file result could not be applied. ") + Reason(error)};
  }
  mRequest.reset();
  mResult.reset();
  return outcome;
}

void TextFileSession::Abandon() {
  mAsked.reset();
  mNext.reset();
  mRequest.reset();
  mResult.reset();
}
