#include "dataeditor/DataEditorTestSeam.h"

#include <atomic>

namespace DataEditorTestSeam {

namespace {

std::atomic<Seam*> gSeam{nullptr};

}  // namespace

void Install(Seam* seam) { gSeam.store(seam, std::memory_order_release); }

Seam* Installed() { return gSeam.load(std::memory_order_acquire); }

}  // namespace DataEditorTestSeam
