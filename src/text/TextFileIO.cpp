/*
 * Runs one step of the editor's file work on the calling thread and turns its outcome, exceptions
 * included, into a reply. The visitor picks the engine function by the step's type, and that
 * function fills the result in place.
 */
#include "text/TextFileIO.h"

#include "core/CancelToken.h"
#include "core/RuntimeException.h"
#include "text/TextIORequest.h"
#include "text/TextIOResult.h"

#include <exception>
#include <type_traits>
#include <variant>

namespace TextFileIO {

TextIOCancelTokenRef NewToken() { return CancelToken::New(); }

void Cancel(const TextIOCancelTokenRef& token) { CancelToken::Cancel(token); }

bool Cancelled(const TextIOCancelTokenRef& token) { return CancelToken::Cancelled(token); }

TextIO::Reply Work(const TextIORequest& request) {
  return std::visit(
      [&request](const auto& step) -> TextIO::Reply {
        using Step = std::decay_t<decltype(step)>;
        typename Step::Result result;
        // Set before the step runs, so failed and cancelled replies carry it too.
        result.Generation = request.Generation;
        const TextIOCancelTokenRef& token = request.Token;
        try {
          if (!Cancelled(token)) {
            if constexpr (std::is_same_v<Step, TextIO::Open>) {
              ReadText(step, token, result);
            } else if constexpr (std::is_same_v<Step, TextIO::Decode>) {
              DecodeText(step, result);
            } else if constexpr (std::is_same_v<Step, TextIO::PrepareSave>) {
              PrepareSave(step, token, result);
            } else if constexpr (std::is_same_v<Step, TextIO::Write>) {
              WriteText(step, token, result);
            } else {
              // The condition depends on Step, so it fails the build only when a step type reaches
              // this branch.
              static_assert(sizeof(Step) == 0, "a step without its engine step");
            }
          }
        } catch (const RuntimeException& failure) {
          result.Error = failure.Message();
        } catch (const std::bad_alloc&) {
          // Must stand before std::exception, its base class, which would otherwise catch it.
          result.Error = QStringLiteral("There is not enough memory for this file.");
        } catch (const std::exception& failure) {
          result.Error = QString::fromLocal8Bit(failure.what());
        } catch (...) {
          result.Error = QString();
        }
        // Read again after the step: a cancel that arrives while it runs marks the result as well.
        result.Cancelled = Cancelled(token);
        return result;
      },
      request.Step);
}

}  // namespace TextFileIO
