// The AVX-512 kernel: 64 bytes per round (x86-64 with AVX-512 F and BW).
//
// The lane layout of the file comment. The products w0*w1 and w2*w3 are not multiplied per
// round: each is a quadratic in the position, so it moves on by a difference that itself moves
// on by a constant (all modulo 2^32). That keeps every round to additions, bit operations and
// byte shuffles, which the two 512-bit ports execute without the multiplier: 53 operations per
// 64 bytes (words 16, products 16, XOR tree 12, folds and the buffer 9), plus the register
// copies the folds need where a byte shuffle merges into a vector that is still to be read
// (three or four, as the compiler allocates). The loop is bound by those ports, and on the
// processors measured a register copy takes a port slot like any other operation, so the round
// is written to need few: every constant is read from memory and the first vector's tree starts
// with a non-destructive XOR.

#include "cipher/kernels_shared.h"

#if SORVANE_X86_KERNELS

namespace sorvane::cipher::detail {

namespace {

#define SORVANE_AVX512_INLINE __attribute__((target("avx512f,avx512bw"), always_inline)) inline

constexpr std::size_t kAvx512Block = 64;

constexpr std::uint32_t kTernXor3 = 0x96;  // a ^ b ^ c

// Byte masks over a vector: the low or high 16 bits of every 32-bit lane, the even or odd
// bytes of every 16-bit half.
constexpr __mmask64 kLowHalves = 0x3333333333333333u;
constexpr __mmask64 kHighHalves = 0xccccccccccccccccu;
constexpr __mmask64 kEvenBytes = 0x5555555555555555u;
constexpr __mmask64 kOddBytes = 0xaaaaaaaaaaaaaaaau;

// The loop's constants, whole vectors read as memory operands.
struct alignas(64) Avx512Constants {
  WordConstants<16> words;
  std::uint32_t productStep[2][16];  // the products' second difference per round
  std::uint8_t rotate16[64];         // byte shuffle: swaps the 16-bit halves of each lane
  std::uint8_t swap8[64];            // byte shuffle: swaps the bytes of each 16-bit half
};
constexpr Avx512Constants MakeAvx512Constants() {
  Avx512Constants c{};
  c.words = MakeWordConstants<16>();
  constexpr std::uint32_t kBlock = kAvx512Block;
  for (int lane = 0; lane < 16; ++lane) {
    // A product of two words stepping by b*s and b*t has the second difference 2*(bs)*(bt).
    c.productStep[0][lane] = 2u * (kSteps[0] * kBlock) * (kSteps[1] * kBlock);
    c.productStep[1][lane] = 2u * (kSteps[2] * kBlock) * (kSteps[3] * kBlock);
  }
  for (int b = 0; b < 64; ++b) {
    const int lane = b & ~3;
    c.rotate16[b] = static_cast<std::uint8_t>((lane + ((b & 3) ^ 2)) & 15);
    c.swap8[b] = static_cast<std::uint8_t>((b ^ 1) & 15);
  }
  return c;
}
constexpr Avx512Constants kAvx512Constants = MakeAvx512Constants();

SORVANE_AVX512_INLINE __m512i Load(const void* p) { return _mm512_load_si512(p); }

// Folds the 32-bit lanes of a and b to 16 bits each: the result's low half of lane l is
// a's low half XOR its high half, the high half is the same for b. A byte shuffle that
// swaps the halves and merges into the other vector under a byte mask is one operation:
// (low a, low b) XOR (high a, high b).
SORVANE_AVX512_INLINE __m512i Fold16Pair(__m512i a, __m512i b, __m512i rotate16) {
  const __m512i lows = _mm512_mask_shuffle_epi8(a, kHighHalves, b, rotate16);
  const __m512i highs = _mm512_mask_shuffle_epi8(b, kLowHalves, a, rotate16);
  return _mm512_xor_si512(lows, highs);
}

// The generator's values in the lanes of the block that starts `first` positions after
// `state`: vector 0's words, and each vector's products w0*w1 and w2*w3.
struct Avx512Block {
  __m512i w[4];
  __m512i p[4];
  __m512i q[4];
};

SORVANE_AVX512 Avx512Block BlockAt(const KeystreamState& state, std::uint32_t first) {
  const std::uint32_t start[4] = {state.w0, state.w1, state.w2, state.w3};
  Avx512Block block;
  for (int v = 0; v < 4; ++v) {
    // Positions counted from 1: the first key byte is made after one step.
    const __m512i n = _mm512_add_epi32(
        _mm512_slli_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
                          2),
        _mm512_set1_epi32(static_cast<int>(first + kVectorOrder[v] + 1)));
    __m512i word[4];
    for (int i = 0; i < 4; ++i) {
      word[i] =
          _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(start[i])),
                           _mm512_mullo_epi32(n, _mm512_set1_epi32(static_cast<int>(kSteps[i]))));
      if (v == 0) block.w[i] = word[i];
    }
    block.p[v] = _mm512_mullo_epi32(word[0], word[1]);
    block.q[v] = _mm512_mullo_epi32(word[2], word[3]);
  }
  return block;
}

}  // namespace

SORVANE_AVX512 void XorAvx512(KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  const std::size_t blocks = length / kAvx512Block;
  if (blocks != 0) {
    // Read the constants through a pointer the optimiser cannot see through, so that they
    // stay memory operands rather than taking registers.
    const Avx512Constants* c = &kAvx512Constants;
    asm("" : "+r"(c));
    Avx512Block g = BlockAt(state, 0);
    __m512i dp[4], dq[4];
    {
      const Avx512Block next = BlockAt(state, kAvx512Block);
      for (int v = 0; v < 4; ++v) {
        dp[v] = _mm512_sub_epi32(next.p[v], g.p[v]);
        dq[v] = _mm512_sub_epi32(next.q[v], g.q[v]);
      }
    }
    std::uint8_t* at = buffer;
    for (std::size_t b = 0; b < blocks; ++b, at += kAvx512Block) {
      __m512i x[4];
      x[0] = _mm512_xor_si512(g.w[0], g.w[1]);
      x[0] = _mm512_ternarylogic_epi32(x[0], g.w[2], g.w[3], kTernXor3);
      x[0] = _mm512_ternarylogic_epi32(x[0], g.p[0], g.q[0], kTernXor3);
      for (int v = 1; v < 4; ++v) {
        __m512i u[4];
        for (int i = 0; i < 4; ++i) u[i] = _mm512_add_epi32(g.w[i], Load(c->words.offset[v][i]));
        const __m512i words = _mm512_ternarylogic_epi32(u[0], u[1], u[2], kTernXor3);
        const __m512i rest = _mm512_ternarylogic_epi32(u[3], g.p[v], g.q[v], kTernXor3);
        x[v] = _mm512_xor_si512(words, rest);
      }
      for (int v = 0; v < 4; ++v) {
        g.p[v] = _mm512_add_epi32(g.p[v], dp[v]);
        dp[v] = _mm512_add_epi32(dp[v], Load(c->productStep[0]));
        g.q[v] = _mm512_add_epi32(g.q[v], dq[v]);
        dq[v] = _mm512_add_epi32(dq[v], Load(c->productStep[1]));
      }
      for (int i = 0; i < 4; ++i) g.w[i] = _mm512_add_epi32(g.w[i], Load(c->words.advance[i]));
      // 16-bit folds: low half from the first vector, high half from the second.
      const __m512i f01 = Fold16Pair(x[0], x[1], Load(c->rotate16));
      const __m512i f23 = Fold16Pair(x[2], x[3], Load(c->rotate16));
      // 8-bit folds the same way within each 16-bit half, XORed straight into the buffer.
      const __m512i low = _mm512_mask_shuffle_epi8(f01, kOddBytes, f23, Load(c->swap8));
      const __m512i high = _mm512_mask_shuffle_epi8(f23, kEvenBytes, f01, Load(c->swap8));
      _mm512_storeu_si512(at,
                          _mm512_ternarylogic_epi32(low, high, _mm512_loadu_si512(at), kTernXor3));
    }
    state = Advance(state, blocks * kAvx512Block);
  }
  XorScalar(state, buffer + blocks * kAvx512Block, length - blocks * kAvx512Block);
}

}  // namespace sorvane::cipher::detail

#endif  // SORVANE_X86_KERNELS
