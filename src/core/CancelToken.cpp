#include "core/CancelToken.h"

void CancelToken::Cancel() {
  std::lock_guard<std::mutex> guard(mLock);
  mFlag = true;
}

bool CancelToken::IsCancelled() const {
  std::lock_guard<std::mutex> guard(mLock);
  return mFlag;
}

CancelTokenRef CancelToken::New() { return std::make_shared<CancelToken>(); }

void CancelToken::Cancel(const CancelTokenRef& token) {
  if (token) token->Cancel();
}

bool CancelToken::Cancelled(const CancelTokenRef& token) { return !token || token->IsCancelled(); }
