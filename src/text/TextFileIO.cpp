#include "text/TextFileIO.h"

#include "core/RuntimeException.h"

#include <exception>

namespace TextFileIO {

TextIOCancelTokenRef NewToken() { return std::make_shared<TextIOCancelToken>(); }

void Cancel(const TextIOCancelTokenRef& token) {
  if (token) token->Cancel();
}

bool Cancelled(const TextIOCancelTokenRef& token) { return !token || token->IsCancelled(); }

TextIOResult Work(std::shared_ptr<const TextIORequest> request) {
  TextIOResult result;
  if (!request) {
    result.Cancelled = true;
    return result;
  }
  result.Kind = request->Kind;
  result.Generation = request->Generation;
  result.Request = request;
  try {
    if (!Cancelled(request->Token)) {
      switch (request->Kind) {
        case TextIOKind::OPEN: ReadText(*request, result); break;
        case TextIOKind::DECODE: DecodeText(*request, result); break;
        case TextIOKind::PREPARE_SAVE: PrepareSave(*request, result); break;
        case TextIOKind::WRITE: WriteText(*request, result); break;
      }
    }
  } catch (const RuntimeException& failure) {
    result.Error = failure.Message();
  } catch (const std::bad_alloc&) {
    result.Error = QStringLiteral("There is not enough memory for this file.");
  } catch (const std::exception& failure) {
    result.Error = QString::fromLocal8Bit(failure.what());
  } catch (...) {
    result.Error = QString();
  }
  result.Cancelled = Cancelled(request->Token);
  return result;
}

}  // namespace TextFileIO
