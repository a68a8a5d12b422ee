/*
 * Sets and reads one cancel flag under a mutex, across threads.
 */
#include "text/TextCancelToken.h"

void TextIOCancelToken::Cancel() {
  std::lock_guard<std::mutex> guard(mLock);
  mFlag = true;
}

bool TextIOCancelToken::IsCancelled() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFlag;
}
