// The run-time choice among the kernels (scalar here, AVX2 in kernels_avx2.cpp, AVX-512 in
// kernels_avx512.cpp; what they share is in kernels_shared.h).
//
// The wide kernels are compiled for their instruction sets by function attributes, not by
// per-file compiler flags: with flags, an inline function of a shared header could be emitted
// with AVX-512 instructions and picked by the linker for every caller, which would break the
// program on a processor without them. Only the attributed functions of the wide kernels'
// files use the wider instructions, and they run only after BestKernel() has asked the
// processor.

#include "cipher/kernels.h"

#include "cipher/kernels_shared.h"

namespace sorvane::cipher {

KeystreamState Advance(const KeystreamState& state, std::uint64_t steps) {
  // Only the low 32 bits of the count matter modulo 2^32.
  const auto n = static_cast<std::uint32_t>(steps);
  return {state.w0 + n * kStepSet.first, state.w1 + n * kStepSet.second,
          state.w2 + n * kStepSet.third, state.w3 + n * kStepSet.fourth};
}

bool KernelSupported(Kernel kernel) {
  switch (kernel) {
    case Kernel::kScalar:
      return true;
#if SORVANE_X86_KERNELS
    case Kernel::kAvx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case Kernel::kAvx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    case Kernel::kAvx2:
    case Kernel::kAvx512:
      return false;
#endif
  }
  return false;
}

Kernel BestKernel() {
  // The processor does not change while the program runs: ask it once.
  static const Kernel best = KernelSupported(Kernel::kAvx512) ? Kernel::kAvx512
                             : KernelSupported(Kernel::kAvx2) ? Kernel::kAvx2
                                                              : Kernel::kScalar;
  return best;
}

const char* KernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::kScalar:
      return "scalar";
    case Kernel::kAvx2:
      return "avx2";
    case Kernel::kAvx512:
      return "avx512";
  }
  return "?";
}

void XorKeystream(Kernel kernel, KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  if (!KernelSupported(kernel)) kernel = Kernel::kScalar;
  switch (kernel) {
#if SORVANE_X86_KERNELS
    case Kernel::kAvx512:
      detail::XorAvx512(state, buffer, length);
      return;
    case Kernel::kAvx2:
      detail::XorAvx2(state, buffer, length);
      return;
#endif
    default:
      detail::XorScalar(state, buffer, length);
      return;
  }
}

}  // namespace sorvane::cipher
