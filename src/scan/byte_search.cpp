#include "scan/byte_search.h"

namespace brelvik {

namespace kernels {
extern const ByteKernels kPortable;
#if defined(BRELVIK_KERNELS_X86_64)
extern const ByteKernels kSse2;
extern const ByteKernels kAvx2;
#endif
#if defined(BRELVIK_KERNELS_AVX512)
extern const ByteKernels kAvx512;
#endif
#if defined(BRELVIK_KERNELS_NEON)
extern const ByteKernels kNeon;
#endif
}  // namespace kernels

namespace {

#if defined(BRELVIK_KERNELS_X86_64)
// AVX2 with the bit instructions that come with it (BMI1, BMI2, POPCNT, PCLMULQDQ), and
// an operating system that saves the wide registers.
bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("pclmul");
}
#endif

#if defined(BRELVIK_KERNELS_AVX512)
// The same with AVX-512 F and BW, and an operating system that saves their registers.
bool HasAvx512() {
  __builtin_cpu_init();
  return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
#endif

struct Runnable {
  const ByteKernels* forms[4];
  std::size_t count = 0;
  void Add(const ByteKernels& kernels) { forms[count++] = &kernels; }
};

const Runnable& Forms() {
  static const Runnable forms = [] {
    Runnable runnable{};
#if defined(BRELVIK_KERNELS_AVX512)
    if (HasAvx512()) runnable.Add(kernels::kAvx512);
#endif
#if defined(BRELVIK_KERNELS_X86_64)
    if (HasAvx2()) runnable.Add(kernels::kAvx2);
    runnable.Add(kernels::kSse2);
#endif
#if defined(BRELVIK_KERNELS_NEON)
    runnable.Add(kernels::kNeon);
#endif
    runnable.Add(kernels::kPortable);
    return runnable;
  }();
  return forms;
}

}  // namespace

LineMap::LineMap(std::size_t capacity)
    : capacity(capacity),
      // A word per 64 bytes, one more for the last bytes and one that the scan may read
      // past them (it looks a word ahead).
      words_(new std::uint64_t[3 * (capacity / 64 + 2)]()),
      listed_(new MapWord[2 * (capacity / 64 + 2)]) {
  const std::size_t words = capacity / 64 + 2;
  ends = words_.get();
  dirty = ends + words;
  mark_bytes = dirty + words;
  marks = listed_.get();
  pairs = marks + words;
}

const ByteKernels& BestKernels() { return *Forms().forms[0]; }

std::span<const ByteKernels* const> RunnableKernels() { return {Forms().forms, Forms().count}; }

}  // namespace brelvik
