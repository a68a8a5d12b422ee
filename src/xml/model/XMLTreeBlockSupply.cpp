#include "xml/model/XMLTreeBlockSupply.h"

#include <sys/mman.h>

#include <system_error>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;

}  // namespace

// Mapped from the system and given back to it whole, whatever the allocator's thresholds are
// at the time: freed blocks of a discarded part must not stay with the process.
struct XMLTreeBlockSupply::Region {
  char* bytes = nullptr;
  size_t size = 0;
  size_t mapped = 0;
  size_t blocks = 0;
  ~Region() {
    if (bytes) ::munmap(bytes, mapped);
  }
};

XMLTreeBlockSupply::XMLTreeBlockSupply(size_t blockBytes, int ahead) : mBlockBytes(blockBytes), mAhead(ahead) {
  if (ahead <= 0) return;
  try {
    mThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to spare: regions are made as they are asked for.
  }
}

XMLTreeBlockSupply::~XMLTreeBlockSupply() { Finish(); }

std::shared_ptr<XMLTreeBlockSupply::Region> XMLTreeBlockSupply::MakeRegion() const {
  // Whole blocks filling whole huge pages, so that no touched page is left over.
  size_t blocks = 1;
  while ((blocks * mBlockBytes) % kHugePage != 0 && blocks < 16) ++blocks;
  auto region = std::make_shared<Region>();
  region->size = blocks * mBlockBytes;
  region->mapped = (region->size + kHugePage - 1) & ~(kHugePage - 1);
  void* mapped = ::mmap(nullptr, region->mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  region->bytes = static_cast<char*>(mapped);
  region->blocks = blocks;
#ifdef MADV_HUGEPAGE
  ::madvise(region->bytes, region->mapped, MADV_HUGEPAGE);
#endif
  // Ahead of use, one write a page has the system zero it now, on the thread that makes the
  // region; asked for at once, the pages are touched as the blocks fill.
  if (mAhead > 0)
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
    if (mReady.empty() && mThread.joinable()) return nullptr;
    if (mReady.empty()) {
      mCurrent = MakeRegion();
      if (!mCurrent) return nullptr;
    } else {
      mCurrent = std::move(mReady.front());
      mReady.pop_front();
      mWanted.notify_one();
    }
    mNextBlock = 0;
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
