#pragma once

#include <memory>

// The handle alone, for those that only hold or pass a token on: they need not see the lock.
class CancelToken;
// Held by a request and its owner; a null reference counts as cancelled.
using CancelTokenRef = std::shared_ptr<CancelToken>;
