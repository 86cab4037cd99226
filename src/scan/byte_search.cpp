#include "scan/byte_search.h"

#if defined(BRELVIK_KERNELS_X86_64) && defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace brelvik {

namespace kernels {
extern const ByteKernels kPortable;
#if defined(BRELVIK_KERNELS_X86_64)
extern const ByteKernels kSse2;
extern const ByteKernels kAvx2;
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
#if defined(_MSC_VER) && !defined(__clang__)
  int info[4];
  __cpuid(info, 0);
  if (info[0] < 7) return false;
  __cpuid(info, 1);
  const bool popcnt = (info[2] & (1 << 23)) != 0 && (info[2] & (1 << 1)) != 0;  // and PCLMULQDQ
  const bool os_saves_ymm = (info[2] & (1 << 27)) != 0 && (_xgetbv(0) & 6) == 6;
  __cpuidex(info, 7, 0);
  const bool avx2 = (info[1] & (1 << 5)) != 0;
  const bool bmi = (info[1] & (1 << 3)) != 0 && (info[1] & (1 << 8)) != 0;
  return popcnt && os_saves_ymm && avx2 && bmi;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("pclmul");
#endif
}
#endif

struct Runnable {
  const ByteKernels* forms[3];
  std::size_t count = 0;
  void Add(const ByteKernels& kernels) { forms[count++] = &kernels; }
};

const Runnable& Forms() {
  static const Runnable forms = [] {
    Runnable runnable{};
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

const ByteKernels& BestKernels() { return *Forms().forms[0]; }

std::span<const ByteKernels* const> RunnableKernels() {
  return {Forms().forms, Forms().count};
}

}  // namespace brelvik
