#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// Memory for the blocks of a tree being built, made ready on a thread of its own: the pages of
// a fresh allocation are zeroed by the system when first touched, which for a tree of a
// gigabyte is a good part of the build's time if the building thread touches them itself.
// Blocks come from large regions whose pages are touched ahead of use; when none is ready the
// caller allocates its own. Without a thread (ahead 0) the regions are made as blocks are
// asked for. The regions live as long as the last block taken from them and then go back to
// the system.
class XMLTreeBlockSupply {
 public:
  // Blocks of blockBytes; up to ahead regions ready before the building thread asks.
  explicit XMLTreeBlockSupply(size_t blockBytes, int ahead = 2);
  ~XMLTreeBlockSupply();
  XMLTreeBlockSupply(const XMLTreeBlockSupply&) = delete;
  XMLTreeBlockSupply& operator=(const XMLTreeBlockSupply&) = delete;

  // A block of blockBytes whose lifetime is the returned owner's (null when none is ready).
  std::shared_ptr<void> Take();
  // Gives the pages of the current region that no block took back to the system, and stops.
  void Finish();

 private:
  struct Region;
  std::shared_ptr<Region> MakeRegion() const;
  void Run();

  const size_t mBlockBytes;
  const int mAhead;
  std::mutex mLock;
  std::condition_variable mWanted;
  std::deque<std::shared_ptr<Region>> mReady;
  std::shared_ptr<Region> mCurrent;
  size_t mNextBlock = 0;
  bool mStop = false;
  std::thread mThread;
};
