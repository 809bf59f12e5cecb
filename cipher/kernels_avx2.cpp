// The AVX2 kernel: 32 bytes per round (x86-64 with AVX2).
//
// The same layout at 8 lanes. With only 16 vector registers the products are multiplied per
// round (two multiplies, which cost as much as the four additions of the difference scheme,
// without eight more state vectors), and the selects are blends.

#include "cipher/kernels_shared.h"

#if SORVANE_X86_KERNELS

namespace sorvane::cipher::detail {

namespace {

#define SORVANE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

struct alignas(32) Avx2State {
  std::uint32_t lanes[4][8];  // vector 0's words
};

using Avx2Constants = WordConstants<8>;
constexpr Avx2Constants kAvx2Constants = MakeWordConstants<8>();

struct Avx2 {
  static constexpr std::size_t kBlock = 32;
  using State = Avx2State;
  static void Start(const KeystreamState& state, Avx2State& out);
  static void Run(Avx2State& state, const BlockRun* runs, std::size_t count);
};

SORVANE_AVX2 void Avx2::Start(const KeystreamState& state, Avx2State& out) {
  const std::uint32_t start[4] = {state.w0, state.w1, state.w2, state.w3};
  for (int i = 0; i < 4; ++i) {
    for (int lane = 0; lane < 8; ++lane) {
      out.lanes[i][lane] = start[i] + LanePosition(0, lane) * kSteps[i];
    }
  }
}

SORVANE_AVX2_INLINE __m256i LoadAvx2(const std::uint32_t* p) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// x = u0 ^ u1 ^ u2 ^ u3 ^ u0*u1 ^ u2*u3 for one vector's words.
SORVANE_AVX2_INLINE __m256i MixAvx2(__m256i u0, __m256i u1, __m256i u2, __m256i u3) {
  const __m256i p = _mm256_mullo_epi32(u0, u1);
  const __m256i q = _mm256_mullo_epi32(u2, u3);
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(u0, u1), _mm256_xor_si256(u2, u3)),
                          _mm256_xor_si256(p, q));
}

SORVANE_AVX2_INLINE __m256i MixAvx2(const __m256i* w, const Avx2Constants& c, int v) {
  __m256i u[4];
  for (int i = 0; i < 4; ++i) u[i] = _mm256_add_epi32(w[i], LoadAvx2(c.offset[v][i]));
  return MixAvx2(u[0], u[1], u[2], u[3]);
}

SORVANE_AVX2 void Avx2::Run(Avx2State& state, const BlockRun* runs, std::size_t count) {
  // Read the constants through a pointer the optimiser cannot see through, so that they stay
  // memory operands rather than occupying registers.
  const Avx2Constants* constants = &kAvx2Constants;
  asm("" : "+r"(constants));
  const Avx2Constants& c = *constants;
  __m256i w[4];
  for (int i = 0; i < 4; ++i) w[i] = LoadAvx2(state.lanes[i]);
  const __m256i low8 = _mm256_set1_epi16(0x00ff);
  for (const BlockRun* run = runs; run != runs + count; ++run) {
    std::uint8_t* at = run->at;
    for (std::size_t b = 0; b < run->blocks; ++b, at += kBlock) {
      const __m256i x0 = MixAvx2(w[0], w[1], w[2], w[3]);
      const __m256i x1 = MixAvx2(w, c, 1);
      const __m256i x2 = MixAvx2(w, c, 2);
      const __m256i x3 = MixAvx2(w, c, 3);
      for (int i = 0; i < 4; ++i) w[i] = _mm256_add_epi32(w[i], LoadAvx2(c.advance[i]));
      // 16-bit folds: low halves from x0 (x2), high halves from x1 (x3).
      const __m256i f01 =
          _mm256_xor_si256(_mm256_blend_epi16(x0, x1, 0xaa),
                           _mm256_xor_si256(_mm256_srli_epi32(x0, 16), _mm256_slli_epi32(x1, 16)));
      const __m256i f23 =
          _mm256_xor_si256(_mm256_blend_epi16(x2, x3, 0xaa),
                           _mm256_xor_si256(_mm256_srli_epi32(x2, 16), _mm256_slli_epi32(x3, 16)));
      // 8-bit folds: low bytes from f01, high bytes from f23.
      const __m256i key =
          _mm256_xor_si256(_mm256_blendv_epi8(f23, f01, low8),
                           _mm256_xor_si256(_mm256_srli_epi16(f01, 8), _mm256_slli_epi16(f23, 8)));
      auto* p = reinterpret_cast<__m256i*>(at);
      _mm256_store_si256(p, _mm256_xor_si256(key, _mm256_load_si256(p)));
    }
  }
  for (int i = 0; i < 4; ++i) _mm256_store_si256(reinterpret_cast<__m256i*>(state.lanes[i]), w[i]);
}

}  // namespace

SORVANE_AVX2 void XorAvx2(KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  XorAligned<Avx2>(state, buffer, length);
}

}  // namespace sorvane::cipher::detail

#endif  // SORVANE_X86_KERNELS
