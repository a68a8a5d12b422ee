#include "core/ThreadShares.h"

#include <system_error>
#include <thread>
#include <vector>

namespace ThreadShares {

void Run(int shares, const std::function<void(int share)>& share) {
  std::vector<std::thread> helpers;
  if (shares > 1) helpers.reserve(static_cast<size_t>(shares - 1));
  int next = 1;
  for (; next < shares; ++next) {
    try {
      helpers.emplace_back(std::cref(share), next);
    } catch (const std::system_error&) {
      break;  // no more threads: the shares left run here
    }
  }
  if (shares > 0) share(0);
  for (; next < shares; ++next) share(next);
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace ThreadShares
