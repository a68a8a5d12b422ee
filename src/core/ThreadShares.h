#pragma once

#include <functional>

// Work cut into shares that run at once: share 0 on the calling thread, every other on a thread
// of its own. A share whose thread cannot be had (the process is at its limit) runs on the
// calling thread after share 0, so every share runs whatever the system gives. Returns once all
// have ended. A share must not throw: the threads are joined only after share 0 returns.
namespace ThreadShares {

void Run(int shares, const std::function<void(int share)>& share);

}  // namespace ThreadShares
