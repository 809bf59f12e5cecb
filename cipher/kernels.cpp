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
//
// This kernel lays positions out differently from the AVX2 one and needs no packs: the four
// vectors' folds are merged with shifts and bit selects, so that byte j of 32-bit lane l comes
// from vector j's lane l, and vector j holds positions 4*l + kAvx512Order[j]. The products
// w0*w1 and w2*w3 are not multiplied per round: each is a quadratic in the position, so it
// moves on by a difference that itself moves on by a constant (all modulo 2^32). That keeps
// every round to additions and bit operations, which both vector ports execute.

#define SORVANE_AVX512 __attribute__((target("avx512f,avx512bw")))

// Vector j makes the key byte that ends up as byte j of each 32-bit lane: vector 0 gives
// the 16-bit fold for the low half of the first merge, vector 2 for its high half, and so on.
constexpr std::uint32_t kAvx512Order[4] = {0, 2, 1, 3};

// Per vector, the offset of each word from vector 0's words, one value per lane. Kept as
// whole vectors in memory so that the loop adds them straight from memory instead of
// rebuilding them from general registers every round.
struct alignas(64) Avx512Offsets {
  std::uint32_t lanes[4][4][16];  // [vector][word][lane]
};
constexpr Avx512Offsets MakeAvx512Offsets() {
  Avx512Offsets table{};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 4; ++i) {
      for (int lane = 0; lane < 16; ++lane) table.lanes[v][i][lane] = kSteps[i] * kAvx512Order[v];
    }
  }
  return table;
}
constexpr Avx512Offsets kAvx512Offsets = MakeAvx512Offsets();

constexpr std::uint32_t kTernXor3 = 0x96;    // a ^ b ^ c
constexpr std::uint32_t kTernSelect = 0xca;  // a ? b : c, bit by bit

SORVANE_AVX512 void XorAvx512(KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  constexpr std::size_t kBlock = 64;
  const std::size_t blocks = length / kBlock;
  if (blocks != 0) {
    const std::uint32_t start[4] = {state.w0, state.w1, state.w2, state.w3};
    // Words of vector 0 at its first positions; the other vectors add a fixed offset.
    __m512i w[4];
    __m512i advance[4];
    // Products, their differences per round and the differences' constant step.
    __m512i p[4], dp[4], q[4], dq[4];
    const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    for (int v = 0; v < 4; ++v) {
      // Positions counted from 1: the first key byte is made after one step.
      const __m512i n = _mm512_add_epi32(_mm512_slli_epi32(lane, 2),
                                         _mm512_set1_epi32(static_cast<int>(kAvx512Order[v] + 1)));
      const __m512i next = _mm512_add_epi32(n, _mm512_set1_epi32(kBlock));
      __m512i now[4], later[4];
      for (int i = 0; i < 4; ++i) {
        const __m512i base = _mm512_set1_epi32(static_cast<int>(start[i]));
        const __m512i step = _mm512_set1_epi32(static_cast<int>(kSteps[i]));
        now[i] = _mm512_add_epi32(base, _mm512_mullo_epi32(n, step));
        later[i] = _mm512_add_epi32(base, _mm512_mullo_epi32(next, step));
        if (v == 0) w[i] = now[i];
      }
      p[v] = _mm512_mullo_epi32(now[0], now[1]);
      q[v] = _mm512_mullo_epi32(now[2], now[3]);
      dp[v] = _mm512_sub_epi32(_mm512_mullo_epi32(later[0], later[1]), p[v]);
      dq[v] = _mm512_sub_epi32(_mm512_mullo_epi32(later[2], later[3]), q[v]);
    }
    for (int i = 0; i < 4; ++i) {
      advance[i] = _mm512_set1_epi32(static_cast<int>(kSteps[i] * std::uint32_t{kBlock}));
    }
    // The second difference of a product of two words stepping by 64*s and 64*t: 2*64s*64t.
    const __m512i ddp = _mm512_set1_epi32(
        static_cast<int>(2u * (kSteps[0] * std::uint32_t{kBlock}) * (kSteps[1] * std::uint32_t{kBlock})));
    const __m512i ddq = _mm512_set1_epi32(
        static_cast<int>(2u * (kSteps[2] * std::uint32_t{kBlock}) * (kSteps[3] * std::uint32_t{kBlock})));
    const __m512i low16 = _mm512_set1_epi32(0x0000ffff);
    const __m512i low8 = _mm512_set1_epi16(0x00ff);

    // Read the offsets through a pointer the optimiser cannot see through, so that they stay
    // memory operands rather than being rebuilt by broadcasts inside the loop.
    const std::uint32_t* offsets = &kAvx512Offsets.lanes[0][0][0];
    asm("" : "+r"(offsets));

    std::uint8_t* at = buffer;
    for (std::size_t b = 0; b < blocks; ++b, at += kBlock) {
      __m512i x[4];
      for (int v = 0; v < 4; ++v) {
        __m512i u[4];
        for (int i = 0; i < 4; ++i) {
          u[i] = v == 0 ? w[i]
                        : _mm512_add_epi32(w[i], _mm512_load_si512(offsets + (v * 4 + i) * 16));
        }
        __m512i t = _mm512_ternarylogic_epi32(u[0], u[1], u[2], kTernXor3);
        t = _mm512_ternarylogic_epi32(t, u[3], p[v], kTernXor3);
        x[v] = _mm512_xor_si512(t, q[v]);
        p[v] = _mm512_add_epi32(p[v], dp[v]);
        dp[v] = _mm512_add_epi32(dp[v], ddp);
        q[v] = _mm512_add_epi32(q[v], dq[v]);
        dq[v] = _mm512_add_epi32(dq[v], ddq);
      }
      for (int i = 0; i < 4; ++i) w[i] = _mm512_add_epi32(w[i], advance[i]);
      // 16-bit folds: low half from the first vector, high half from the second.
      const __m512i f01 = _mm512_ternarylogic_epi32(
          _mm512_srli_epi32(x[0], 16), _mm512_slli_epi32(x[1], 16),
          _mm512_ternarylogic_epi32(low16, x[0], x[1], kTernSelect), kTernXor3);
      const __m512i f23 = _mm512_ternarylogic_epi32(
          _mm512_srli_epi32(x[2], 16), _mm512_slli_epi32(x[3], 16),
          _mm512_ternarylogic_epi32(low16, x[2], x[3], kTernSelect), kTernXor3);
      // 8-bit folds the same way within each 16-bit half.
      const __m512i key = _mm512_ternarylogic_epi32(
          _mm512_srli_epi16(f01, 8), _mm512_slli_epi16(f23, 8),
          _mm512_ternarylogic_epi32(low8, f01, f23, kTernSelect), kTernXor3);
      _mm512_storeu_si512(at, _mm512_xor_si512(_mm512_loadu_si512(at), key));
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
