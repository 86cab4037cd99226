/*
 * Lists once, on first use, the kernel sets that this processor can run, and hands out the last
 * one listed as the best.
 */
#include "text/byte_search.h"

#include <array>

#include "text/byte_search_window.h"

namespace brelvik {

namespace {

struct KernelList {
  // Room for the portable set and the three conditional ones, so count cannot pass the end.
  std::array<const ByteKernels*, 4> sets{};
  std::size_t count = 0;
};

KernelList FindRunnable() {
  KernelList list;
  // Added unconditionally, so back() in BestKernels has an element.
  list.sets[list.count++] = &kernels::kPortable;
#if defined(BRELVIK_SSE2_KERNELS)
  list.sets[list.count++] = &kernels::kSse2;
#endif
#if defined(BRELVIK_AVX2_KERNELS)
  if (kernels::ProcessorRunsAvx2()) list.sets[list.count++] = &kernels::kAvx2;
#endif
#if defined(BRELVIK_NEON_KERNELS)
  list.sets[list.count++] = &kernels::kNeon;
#endif
  return list;
}

}  // namespace

std::span<const ByteKernels* const> RunnableKernels() {
  static const KernelList list = FindRunnable();
  return {list.sets.data(), list.count};
}

const ByteKernels& BestKernels() {
  static const ByteKernels& best = *RunnableKernels().back();
  return best;
}

}  // namespace brelvik
