#pragma once
// The transform's inner loops ("kernels"): XOR a buffer with the key bytes that follow a
// given state. Every kernel gives the bytes of NextKeyByte() called once per byte; the wide
// ones use the closed form of the generator (after n steps each word is its start plus n
// times its step, modulo 2^32), so that every SIMD lane makes its own key byte.
//
// ApplyKeystream picks the widest kernel the processor runs (BestKernel); tests and
// benchmarks name a kernel to compare them. Nothing here touches TheKeystream().

#include <cstddef>
#include <cstdint>

#include "cipher/keystream.h"

namespace sorvane::cipher {

enum class Kernel {
  kScalar,  // portable C++, any processor
  kAvx2,    // x86-64 with AVX2
  kAvx512,  // x86-64 with AVX-512 F and BW
};

inline constexpr Kernel kAllKernels[] = {Kernel::kScalar, Kernel::kAvx2, Kernel::kAvx512};

// True when this build has the kernel and the running processor (and OS) can execute it.
[[nodiscard]] bool KernelSupported(Kernel kernel);
// The fastest supported kernel; asked of the processor on every call (a cheap test).
[[nodiscard]] Kernel BestKernel();
[[nodiscard]] const char* KernelName(Kernel kernel);

// The state after `steps` more key bytes: each word plus steps times its step.
[[nodiscard]] KeystreamState Advance(const KeystreamState& state, std::uint64_t steps);

// XORs `length` bytes of `buffer` with the key bytes that follow `state` and moves `state`
// past them. `kernel` must be supported (KernelSupported); an unsupported one falls back to
// the scalar kernel. Any alignment and length, 0 included.
void XorKeystream(Kernel kernel, KeystreamState& state, std::uint8_t* buffer, std::size_t length);

}  // namespace sorvane::cipher
