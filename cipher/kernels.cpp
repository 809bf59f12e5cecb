// The scalar, AVX2 and AVX-512 kernels and the run-time choice among them.
//
// The wide kernels are compiled for their instruction sets by function attributes, not by
// per-file compiler flags: with flags, an inline function of a shared header could be emitted
// with AVX-512 instructions and picked by the linker for every caller, which would break the
// program on a processor without them. Only the attributed functions below use the wider
// instructions, and they run only after BestKernel() has asked the processor.
//
// Layout of the wide kernels. Each 32-bit lane computes the key byte of one position from the
// closed form. Four vectors of lanes are folded to bytes and packed with the unsigned-saturating
// packs, which interleave within 128-bit lanes; the positions are assigned to lanes so that the
// packed bytes come out in buffer order: lane k (0..3) of 128-bit lane L of vector v holds
// position 16*L + 4*v + k of the block. The folds leave values that fit the narrower type, so
// the packs never saturate.

#include "cipher/kernels.h"

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define SORVANE_X86_KERNELS 1
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 shift intrinsics start from a deliberately undefined vector, which its
// flow analysis reports as uninitialised; the value is never read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#else
#define SORVANE_X86_KERNELS 0
#endif

namespace sorvane::cipher {

namespace {

void XorScalar(KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  std::uint32_t w0 = state.w0, w1 = state.w1, w2 = state.w2, w3 = state.w3;
  for (std::size_t i = 0; i < length; ++i) {
    w0 += kStepSet.first;
    w1 += kStepSet.second;
    w2 += kStepSet.third;
    w3 += kStepSet.fourth;
    buffer[i] ^= KeyByteOf(w0, w1, w2, w3);
  }
  state = {w0, w1, w2, w3};
}

#if SORVANE_X86_KERNELS

constexpr std::uint32_t kSteps[4] = {kStepSet.first, kStepSet.second, kStepSet.third,
                                     kStepSet.fourth};

// Position (from 1, the step count) of lane `lane` of vector `vector` within a block of
// `lanes`*4 bytes, as laid out in the file comment.
constexpr std::uint32_t LanePosition(int vector, int lane) {
  return static_cast<std::uint32_t>(16 * (lane / 4) + 4 * vector + lane % 4 + 1);
}

// ---- AVX-512: 64 bytes per round -------------------------------------------------------

#define SORVANE_AVX512 __attribute__((target("avx512f,avx512bw")))

// The 16-bit fold of the key words of one vector: (x >> 16) ^ (x & 0xffff), where x is the
// XOR of the words and of the low halves of w0*w1 and w2*w3.
SORVANE_AVX512 inline __m512i Fold16Avx512(const __m512i* w, __m512i low16) {
  const __m512i p = _mm512_mullo_epi32(w[0], w[1]);
  const __m512i q = _mm512_mullo_epi32(w[2], w[3]);
  __m512i x = _mm512_ternarylogic_epi32(w[0], w[1], w[2], 0x96);  // a ^ b ^ c
  x = _mm512_ternarylogic_epi32(x, w[3], p, 0x96);
  x = _mm512_xor_si512(x, q);
  return _mm512_ternarylogic_epi32(_mm512_srli_epi32(x, 16), x, low16, 0x78);  // a ^ (b & c)
}

// Two vectors of 16-bit folds packed to 16-bit lanes and folded to bytes (values < 256).
SORVANE_AVX512 inline __m512i Fold8Avx512(__m512i a, __m512i b, __m512i low8) {
  const __m512i words = _mm512_packus_epi32(a, b);
  return _mm512_ternarylogic_epi32(_mm512_srli_epi16(words, 8), words, low8, 0x78);
}

SORVANE_AVX512 void XorAvx512(KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  constexpr std::size_t kBlock = 64;
  const std::size_t blocks = length / kBlock;
  if (blocks != 0) {
    const std::uint32_t start[4] = {state.w0, state.w1, state.w2, state.w3};
    __m512i w[4][4];  // [vector][word]
    __m512i advance[4];
    for (int v = 0; v < 4; ++v) {
      alignas(64) std::uint32_t position[16];
      for (int lane = 0; lane < 16; ++lane) position[lane] = LanePosition(v, lane);
      const __m512i n = _mm512_load_si512(position);
      for (int i = 0; i < 4; ++i) {
        w[v][i] = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(start[i])),
                                   _mm512_mullo_epi32(n, _mm512_set1_epi32(
                                                             static_cast<int>(kSteps[i]))));
      }
    }
    for (int i = 0; i < 4; ++i) {
      advance[i] = _mm512_set1_epi32(static_cast<int>(kSteps[i] * std::uint32_t{kBlock}));
    }
    const __m512i low16 = _mm512_set1_epi32(0xffff);
    const __m512i low8 = _mm512_set1_epi16(0xff);
    std::uint8_t* at = buffer;
    for (std::size_t b = 0; b < blocks; ++b, at += kBlock) {
      const __m512i f0 = Fold16Avx512(w[0], low16);
      const __m512i f1 = Fold16Avx512(w[1], low16);
      const __m512i f2 = Fold16Avx512(w[2], low16);
      const __m512i f3 = Fold16Avx512(w[3], low16);
      const __m512i key = _mm512_packus_epi16(Fold8Avx512(f0, f1, low8),
                                              Fold8Avx512(f2, f3, low8));
      _mm512_storeu_si512(at, _mm512_xor_si512(_mm512_loadu_si512(at), key));
      for (int v = 0; v < 4; ++v) {
        for (int i = 0; i < 4; ++i) w[v][i] = _mm512_add_epi32(w[v][i], advance[i]);
      }
    }
    state = Advance(state, blocks * kBlock);
  }
  XorScalar(state, buffer + blocks * kBlock, length - blocks * kBlock);
}

// ---- AVX2: 32 bytes per round ----------------------------------------------------------

#define SORVANE_AVX2 __attribute__((target("avx2")))

SORVANE_AVX2 inline __m256i Fold16Avx2(const __m256i* w, __m256i low16) {
  const __m256i p = _mm256_mullo_epi32(w[0], w[1]);
  const __m256i q = _mm256_mullo_epi32(w[2], w[3]);
  __m256i x = _mm256_xor_si256(_mm256_xor_si256(w[0], w[1]), _mm256_xor_si256(w[2], w[3]));
  x = _mm256_xor_si256(x, _mm256_xor_si256(p, q));
  return _mm256_xor_si256(_mm256_srli_epi32(x, 16), _mm256_and_si256(x, low16));
}

SORVANE_AVX2 inline __m256i Fold8Avx2(__m256i a, __m256i b, __m256i low8) {
  const __m256i words = _mm256_packus_epi32(a, b);
  return _mm256_xor_si256(_mm256_srli_epi16(words, 8), _mm256_and_si256(words, low8));
}

SORVANE_AVX2 void XorAvx2(KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  constexpr std::size_t kBlock = 32;
  const std::size_t blocks = length / kBlock;
  if (blocks != 0) {
    const std::uint32_t start[4] = {state.w0, state.w1, state.w2, state.w3};
    __m256i w[4][4];  // [vector][word]
    __m256i advance[4];
    for (int v = 0; v < 4; ++v) {
      alignas(32) std::uint32_t position[8];
      for (int lane = 0; lane < 8; ++lane) position[lane] = LanePosition(v, lane);
      const __m256i n = _mm256_load_si256(reinterpret_cast<const __m256i*>(position));
      for (int i = 0; i < 4; ++i) {
        w[v][i] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start[i])),
                                   _mm256_mullo_epi32(n, _mm256_set1_epi32(
                                                             static_cast<int>(kSteps[i]))));
      }
    }
    for (int i = 0; i < 4; ++i) {
      advance[i] = _mm256_set1_epi32(static_cast<int>(kSteps[i] * std::uint32_t{kBlock}));
    }
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    const __m256i low8 = _mm256_set1_epi16(0xff);
    std::uint8_t* at = buffer;
    for (std::size_t b = 0; b < blocks; ++b, at += kBlock) {
      const __m256i f0 = Fold16Avx2(w[0], low16);
      const __m256i f1 = Fold16Avx2(w[1], low16);
      const __m256i f2 = Fold16Avx2(w[2], low16);
      const __m256i f3 = Fold16Avx2(w[3], low16);
      const __m256i key = _mm256_packus_epi16(Fold8Avx2(f0, f1, low8), Fold8Avx2(f2, f3, low8));
      __m256i* p = reinterpret_cast<__m256i*>(at);
      _mm256_storeu_si256(p, _mm256_xor_si256(_mm256_loadu_si256(p), key));
      for (int v = 0; v < 4; ++v) {
        for (int i = 0; i < 4; ++i) w[v][i] = _mm256_add_epi32(w[v][i], advance[i]);
      }
    }
    state = Advance(state, blocks * kBlock);
  }
  XorScalar(state, buffer + blocks * kBlock, length - blocks * kBlock);
}

#endif  // SORVANE_X86_KERNELS

}  // namespace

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
  if (KernelSupported(Kernel::kAvx512)) return Kernel::kAvx512;
  if (KernelSupported(Kernel::kAvx2)) return Kernel::kAvx2;
  return Kernel::kScalar;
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

void XorKeystream(Kernel kernel, KeystreamState& state, std::uint8_t* buffer,
                  std::size_t length) {
  if (!KernelSupported(kernel)) kernel = Kernel::kScalar;
  switch (kernel) {
#if SORVANE_X86_KERNELS
    case Kernel::kAvx512:
      XorAvx512(state, buffer, length);
      return;
    case Kernel::kAvx2:
      XorAvx2(state, buffer, length);
      return;
#endif
    default:
      XorScalar(state, buffer, length);
      return;
  }
}

}  // namespace sorvane::cipher
