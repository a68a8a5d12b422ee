#include "core/RuntimeException.h"

#include <execinfo.h>

#include <algorithm>

void RuntimeException::CaptureFrames() noexcept {
  void* frames[kMaxFrames + 1];
  const int count = ::backtrace(frames, kMaxFrames + 1);
  // The first frame is this function itself.
  mFrameCount = std::max(0, count - 1);
  std::copy(frames + 1, frames + 1 + mFrameCount, mFrames.begin());
}

QString RuntimeException::MessageOf(const std::exception& error) {
  if (const auto* own = dynamic_cast<const RuntimeException*>(&error)) return own->Message();
  return QString::fromUtf8(error.what());
}
