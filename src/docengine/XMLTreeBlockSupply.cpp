#include "docengine/XMLTreeBlockSupply.h"

#include <sys/mman.h>

#include <cstdlib>
#include <system_error>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;

}  // namespace

struct XMLTreeBlockSupply::Region {
  char* bytes = nullptr;
  size_t size = 0;
  size_t blocks = 0;
  ~Region() { std::free(bytes); }
};

XMLTreeBlockSupply::XMLTreeBlockSupply(size_t blockBytes, int ahead) : mBlockBytes(blockBytes), mAhead(ahead) {
  try {
    mThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to spare: every block is the caller's own.
  }
}

XMLTreeBlockSupply::~XMLTreeBlockSupply() { Finish(); }

std::shared_ptr<XMLTreeBlockSupply::Region> XMLTreeBlockSupply::MakeRegion() const {
  // Whole blocks filling whole huge pages, so that no touched page is left over.
  size_t blocks = 1;
  while ((blocks * mBlockBytes) % kHugePage != 0 && blocks < 16) ++blocks;
  auto region = std::make_shared<Region>();
  region->size = blocks * mBlockBytes;
  region->bytes = static_cast<char*>(std::aligned_alloc(kHugePage, (region->size + kHugePage - 1) & ~(kHugePage - 1)));
  if (!region->bytes) return nullptr;
  region->blocks = blocks;
#ifdef MADV_HUGEPAGE
  ::madvise(region->bytes, region->size, MADV_HUGEPAGE);
#endif
  // One write a page has the system zero it now, here.
  for (size_t at = 0; at < region->size; at += kPage) region->bytes[at] = 0;
  return region;
}

void XMLTreeBlockSupply::Run() {
  std::unique_lock<std::mutex> guard(mLock);
  while (!mStop) {
    if (static_cast<int>(mReady.size()) >= mAhead) {
      mWanted.wait(guard);
      continue;
    }
    guard.unlock();
    std::shared_ptr<Region> region = MakeRegion();
    guard.lock();
    if (!region) break;
    mReady.push_back(std::move(region));
  }
}

std::shared_ptr<void> XMLTreeBlockSupply::Take() {
  std::lock_guard<std::mutex> guard(mLock);
  if (!mCurrent || mNextBlock == mCurrent->blocks) {
    if (mReady.empty()) return nullptr;
    mCurrent = std::move(mReady.front());
    mReady.pop_front();
    mNextBlock = 0;
    mWanted.notify_one();
  }
  char* block = mCurrent->bytes + mNextBlock * mBlockBytes;
  ++mNextBlock;
  return std::shared_ptr<void>(mCurrent, block);
}

void XMLTreeBlockSupply::Finish() {
  {
    std::lock_guard<std::mutex> guard(mLock);
    mStop = true;
    mReady.clear();
    if (mCurrent) {
      // The rest of the region stays mapped while blocks of it live; its touched pages go back.
      const size_t used = mNextBlock * mBlockBytes;
      const size_t from = (used + kPage - 1) & ~(kPage - 1);
      if (from < mCurrent->size) ::madvise(mCurrent->bytes + from, mCurrent->size - from, MADV_DONTNEED);
      mCurrent.reset();
    }
    mWanted.notify_all();
  }
  if (mThread.joinable()) mThread.join();
}
