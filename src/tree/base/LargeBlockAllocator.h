#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <sys/mman.h>

// An allocator for big flat arrays (the JSON node array): blocks of a few megabytes and more
// come straight from mmap with transparent huge pages requested, which cuts the page faults of
// filling a multi-hundred-megabyte array by a factor of several hundred.
template <typename T>
class LargeBlockAllocator {
 public:
  using value_type = T;
  static constexpr std::size_t kThreshold = std::size_t(4) << 20;

  LargeBlockAllocator() noexcept = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kThreshold) return static_cast<T*>(::operator new(bytes));
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return static_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kThreshold)
      ::operator delete(p);
    else
      ::munmap(p, bytes);
  }

  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept { return true; }
};

// A growable array of trivially copyable values for the tree's node tables. Small arrays live
// on the heap; from half a megabyte on they are mapped and grown by remapping, so doubling
// never copies the contents and never holds two copies at once, and Trim gives the unused
// tail back without moving anything. Mapped that early because the heap keeps what a larger
// array grew out of: a tree built in parts on many threads would hold each thread's leavings.
template <typename T>
class LargeArray {
 public:
  LargeArray() = default;
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;
  LargeArray(LargeArray&& other) noexcept { Swap(other); }
  LargeArray& operator=(LargeArray&& other) noexcept {
    Swap(other);
    return *this;
  }
  ~LargeArray() { Release(); }

  std::size_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  T* data() { return mData; }
  const T* data() const { return mData; }
  T& operator[](std::size_t i) { return mData[i]; }
  const T& operator[](std::size_t i) const { return mData[i]; }
  T& back() { return mData[mSize - 1]; }

  __attribute__((always_inline)) void push_back(const T& value) {
    if (__builtin_expect(mSize == mCapacity, 0)) Grow(mCapacity ? mCapacity * 2 : 256);
    mData[mSize++] = value;
  }
  void reserve(std::size_t n) {
    if (n > mCapacity) Grow(n);
  }
  // Makes room for n more values at the end and gives the first of them, not yet written.
  T* Extend(std::size_t n) {
    if (mSize + n > mCapacity) Grow(std::max(mSize + n, mCapacity * 2));
    T* first = mData + mSize;
    mSize += n;
    return first;
  }
  void clear() {
    Release();
  }

  // Gives the memory of the values [from, to) back to the system where it fills whole small
  // pages, keeping the size: a mapped array read once more and then let go holds only what is
  // still to be read. Those values read as zero after. Small pages, not huge ones: the system
  // splits a huge page cut, and a huge page left whole held a few MiB per reader on top of
  // the copy being made. With readBefore, the values before from are done with as well, so the
  // page from lies in goes too: a reader giving back as it goes passes each page once.
  void GiveBack(std::size_t from, std::size_t to, bool readBefore = false) {
    if (!mMapped || from >= to) return;
    constexpr std::uintptr_t kPage = std::uintptr_t(4096);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mData + from);
    const std::uintptr_t begin = readBefore ? at & ~(kPage - 1) : (at + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(mData + to) & ~(kPage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }

  // Gives back the capacity past the size.
  void Trim() {
    if (mCapacity == mSize) return;
    if (!mMapped) {
      if (mSize == 0) {
        Release();
        return;
      }
      if (void* p = std::realloc(mData, mSize * sizeof(T))) {
        mData = static_cast<T*>(p);
        mCapacity = mSize;
      }
      return;
    }
    // To the small page: the unused end of the last huge page goes too, which matters where a
    // large tree is built in many parts at once.
    const std::size_t keep = (mSize * sizeof(T) + 4095) / 4096 * 4096;
    if (keep < mBytes) {
      ::munmap(reinterpret_cast<char*>(mData) + keep, mBytes - keep);
      mBytes = keep;
      mCapacity = keep / sizeof(T);
    }
  }

 private:
  static constexpr std::size_t kMapFrom = std::size_t(512) << 10;

  static std::size_t PageRound(std::size_t bytes) {
    const std::size_t page = 2u << 20;  // huge-page multiples, so the mapping can use them
    return (bytes + page - 1) / page * page;
  }

  __attribute__((noinline)) void Grow(std::size_t capacity) {
    const std::size_t bytes = capacity * sizeof(T);
    if (bytes < kMapFrom) {
      void* p = std::realloc(mData, bytes);
      if (!p) throw std::bad_alloc();
      mData = static_cast<T*>(p);
      mCapacity = capacity;
      return;
    }
    const std::size_t mapped = PageRound(bytes);
    void* p = MAP_FAILED;
    if (mMapped) {
#ifdef MREMAP_MAYMOVE
      p = ::mremap(mData, mBytes, mapped, MREMAP_MAYMOVE);
#endif
    }
    if (p == MAP_FAILED) {
      p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      if (mSize) std::memcpy(p, mData, mSize * sizeof(T));
      if (mMapped)
        ::munmap(mData, mBytes);
      else
        std::free(mData);
    }
#ifdef MADV_HUGEPAGE
    ::madvise(p, mapped, MADV_HUGEPAGE);
#endif
    mData = static_cast<T*>(p);
    mBytes = mapped;
    mMapped = true;
    mCapacity = mapped / sizeof(T);
  }

  void Release() {
    if (mMapped)
      ::munmap(mData, mBytes);
    else
      std::free(mData);
    mData = nullptr;
    mSize = mCapacity = mBytes = 0;
    mMapped = false;
  }

  void Swap(LargeArray& other) noexcept {
    std::swap(mData, other.mData);
    std::swap(mSize, other.mSize);
    std::swap(mCapacity, other.mCapacity);
    std::swap(mBytes, other.mBytes);
    std::swap(mMapped, other.mMapped);
  }

  T* mData = nullptr;
  std::size_t mSize = 0;
  std::size_t mCapacity = 0;
  std::size_t mBytes = 0;  // mapped length when mapped
  bool mMapped = false;
};
