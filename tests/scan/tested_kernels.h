#pragma once
// The byte-search kernels that the tests and fuzzers hold to the rules: every form this
// processor runs and, where it was built (BRELVIK_AVX512_SIMDE), the AVX-512 step with
// SIMDe's portable intrinsics, which runs on any processor.
#include <string>
#include <vector>

#include "scan/byte_search.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace brelvik {
#if defined(BRELVIK_AVX512_SIMDE)
namespace kernels {
extern const ByteKernels kAvx512BySimde;
}
#endif

namespace testing {

inline const std::vector<const ByteKernels*>& TestedKernels() {
  static const std::vector<const ByteKernels*> all = [] {
    std::vector<const ByteKernels*> forms(RunnableKernels().begin(), RunnableKernels().end());
#if defined(BRELVIK_AVX512_SIMDE)
    forms.push_back(&kernels::kAvx512BySimde);
#endif
    return forms;
  }();
  return all;
}

// Their names, a space between.
inline std::string TestedKernelNames() {
  std::string names;
  for (const ByteKernels* kernels : TestedKernels()) {
    names += names.empty() ? "" : " ";
    names += kernels->name;
  }
  return names;
}

// A kernel's name as part of a test's: letters, digits and '_' ("avx512_simde").
inline std::string TestName(const ByteKernels& kernels) {
  std::string name = kernels.name;
  for (char& c : name) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) c = '_';
  }
  return name;
}

// The kernels that must be tested here, worked out apart from BestKernels and the
// macros that choose what is built: what this target builds (byte_search.h, restated on
// purpose) that this processor has the instructions for, by its cpuid and the
// registers the system saves (XGETBV); the form through SIMDe where it was built.
inline std::vector<std::string> KernelsThisMachineMustTest() {
  std::vector<std::string> names;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(BRELVIK_PORTABLE_KERNELS)
  unsigned a = 0, b = 0, c = 0, d = 0;
  __get_cpuid(1, &a, &b, &c, &d);
  const bool pclmul = (c >> 1) & 1, popcnt = (c >> 23) & 1, osxsave = (c >> 27) & 1,
             avx = (c >> 28) & 1;
  unsigned long long saved = 0;  // XCR0: the register state the system saves
  if (osxsave) {
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    saved = (static_cast<unsigned long long>(high) << 32) | low;
  }
  a = b = c = d = 0;
  __get_cpuid_count(7, 0, &a, &b, &c, &d);
  const bool bmi1 = (b >> 3) & 1, avx2 = (b >> 5) & 1, bmi2 = (b >> 8) & 1,
             avx512f = (b >> 16) & 1, avx512bw = (b >> 30) & 1;
  const bool ymm = (saved & 0x6) == 0x6;     // SSE and AVX state
  const bool zmm = (saved & 0xE6) == 0xE6;   // and the opmask and upper ZMM state
  const bool has_avx2 = avx && ymm && avx2 && bmi1 && bmi2 && popcnt && pclmul;
#if !defined(__MINGW32__)
  if (has_avx2 && zmm && avx512f && avx512bw) names.push_back("avx512");
#else
  static_cast<void>(zmm), static_cast<void>(avx512f), static_cast<void>(avx512bw);
#endif
  if (has_avx2) names.push_back("avx2");
  names.push_back("sse2");
#elif defined(__aarch64__) && defined(__GNUC__) && !defined(BRELVIK_PORTABLE_KERNELS)
  names.push_back("neon");
#endif
  names.push_back("portable");
#if defined(BRELVIK_AVX512_SIMDE)
  names.push_back("avx512-simde");
#endif
  return names;
}

// Whether this target builds the AVX-512 step (and so its code must be tested somewhere).
inline constexpr bool kAvx512StepBuilt =
#if defined(__x86_64__) && defined(__GNUC__) && !defined(BRELVIK_PORTABLE_KERNELS) && \
    !defined(__MINGW32__)
    true;
#else
    false;
#endif

}  // namespace testing
}  // namespace brelvik
