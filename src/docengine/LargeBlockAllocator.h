#pragma once

#include <cstddef>
#include <new>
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
