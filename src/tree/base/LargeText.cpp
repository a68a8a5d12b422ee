#include "tree/base/LargeText.h"

#include "core/ThreadShares.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <sys/mman.h>

namespace {

constexpr qsizetype kSharedFrom = qsizetype(4) << 20;
constexpr int kShares = 4;
constexpr std::uintptr_t kPage = 4096;

// Copies the bytes of [from, to) of the joined text into out, its pages first faulted in at once.
void Fill(char* out, qsizetype from, qsizetype to, const std::vector<QByteArrayView>& pieces, bool populate) {
#ifdef MADV_POPULATE_WRITE
  if (populate) {
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(out + from) + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(out + to) & ~(kPage - 1);
    // Only a hint: a kernel without it faults the pages in one by one as they are written.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
  }
#else
  (void)populate;
#endif
  qsizetype at = 0;
  for (const QByteArrayView& piece : pieces) {
    const qsizetype low = std::max(at, from);
    const qsizetype high = std::min(at + piece.size(), to);
    if (low < high) std::memcpy(out + low, piece.data() + (low - at), size_t(high - low));
    at += piece.size();
    if (at >= to) break;
  }
}

}  // namespace

namespace LargeText {

QByteArray Join(std::initializer_list<QByteArrayView> list) {
  const std::vector<QByteArrayView> pieces(list);
  qsizetype total = 0;
  for (const QByteArrayView& piece : pieces) total += piece.size();
  QByteArray out(total, Qt::Uninitialized);
  char* data = out.data();
  if (total < kSharedFrom) {
    Fill(data, 0, total, pieces, false);
    return out;
  }
  const qsizetype share = ((total / kShares) + qsizetype(kPage) - 1) & ~qsizetype(kPage - 1);
  ThreadShares::Run(kShares, [&](int k) {
    const qsizetype from = std::min(total, k * share);
    const qsizetype to = std::min(total, from + share);
    if (from < to) Fill(data, from, to, pieces, true);
  });
  return out;
}

}  // namespace LargeText
