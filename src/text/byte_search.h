#pragma once
// The byte searches that the line reader and the scan spend nearly all of their time
// in. Every kernel has a portable form and, where the compiler targets SSE2, a vector
// form with the same results; the names in namespace brelvik are this build's choice.
//
// GCC and Clang say they target SSE2 with __SSE2__; MSVC with _M_X64, or _M_IX86_FP 2
// for 32-bit x86 under /arch:SSE2 and above. BRELVIK_PORTABLE_KERNELS (the CMake option
// of the same name) builds the portable kernels on any host.
#include "text/byte_search_portable.h"

#if !defined(BRELVIK_PORTABLE_KERNELS) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define BRELVIK_SSE2_KERNELS 1
#include "text/byte_search_sse2.h"
#endif

namespace brelvik {

#if defined(BRELVIK_SSE2_KERNELS)
namespace kernels = sse2;
#else
namespace kernels = portable;
#endif

using kernels::CheckPlainBlocks;
using kernels::FindLineByte;
using kernels::FindPairBackwards;
using kernels::ForEachByte;
using kernels::Scan64;

}  // namespace brelvik
