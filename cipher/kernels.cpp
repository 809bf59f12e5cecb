// The scalar, AVX2 and AVX-512 kernels and the run-time choice among them.
//
// The wide kernels are compiled for their instruction sets by function attributes, not by
// per-file compiler flags: with flags, an inline function of a shared header could be emitted
// with AVX-512 instructions and picked by the linker for every caller, which would break the
// program on a processor without them. Only the attributed functions below use the wider
// instructions, and they run only after BestKernel() has asked the processor.
//
// Layout of the wide kernels. Each 32-bit lane computes the key byte of one position from the
// closed form (after n steps each word is its start plus n times its step). A round makes one
// block of 4*L bytes (L lanes per vector: 16 for AVX-512, 8 for AVX2) from four vectors: vector
// j holds in lane l the position 4*l + kVectorOrder[j] of the block. The 32-bit values are
// folded to 16 bits pairwise (vector 0 into the low half of each lane, vector 1 into the high
// half; likewise vectors 2 and 3) and then to 8 bits the same way, so that byte j of lane l ends
// up holding position 4*l + j: the key comes out in buffer order with shifts and selects
// (AVX2) or byte shuffles within each lane merged under a byte mask (AVX-512), no packs or
// permutes across lanes.
//
// The words of vectors 1..3 are those of vector 0 plus a fixed offset (the vector's place in
// the lane times the step), so only vector 0's words are kept and advanced.
//
// The AVX-512 kernel runs over the buffer as it lies (unaligned loads and stores) and leaves
// the last partial block to the scalar loop. The AVX2 kernel works on blocks aligned to its
// block size: a buffer that starts inside a block has the generator moved back by its
// misalignment, and its first and last partial blocks go through a small aligned scratch
// block, so no byte outside the buffer is read or written and the wide loop covers every byte.

#include "cipher/kernels.h"

#include <cstddef>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define SORVANE_X86_KERNELS 1
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's AVX-512 shift and broadcast intrinsics start from a deliberately undefined vector,
// which its flow analysis reports as uninitialised; the value is never read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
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

// Which position within its group of four each vector computes (see the file comment).
constexpr std::uint32_t kVectorOrder[4] = {0, 2, 1, 3};

// A run of whole aligned blocks for a wide kernel's loop.
struct BlockRun {
  std::uint8_t* at;
  std::size_t blocks;
};

// Drives a wide kernel over any buffer: aligned whole blocks in place, the partial first and
// last blocks through scratch blocks, all in one call of the kernel's loop. `Wide` provides
// kBlock, a State, Start(state at the first block's first position, State&) and
// Run(State&, const BlockRun*, count); its loop XORs every byte of each block with the key.
template <class Wide>
void XorAligned(KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  constexpr std::size_t kBlock = Wide::kBlock;
  // Below one block the set-up costs more than the plain loop.
  if (length < kBlock) {
    XorScalar(state, buffer, length);
    return;
  }
  const std::size_t skew = reinterpret_cast<std::uintptr_t>(buffer) % kBlock;
  const std::size_t headBytes = skew == 0 ? 0 : kBlock - skew;  // bytes before the first block
  const std::size_t wholeBlocks = (length - headBytes) / kBlock;
  const std::size_t tailBytes = (length - headBytes) % kBlock;
  std::uint8_t* const whole = buffer + headBytes;

  // Scratch blocks for the partial ends; the bytes outside the buffer's part are transformed
  // too and then dropped.
  alignas(64) std::uint8_t head[kBlock] = {};
  alignas(64) std::uint8_t tail[kBlock] = {};
  BlockRun runs[3];
  std::size_t count = 0;
  if (headBytes != 0) {
    std::memcpy(head + skew, buffer, headBytes);
    runs[count++] = {head, 1};
  }
  if (wholeBlocks != 0) runs[count++] = {whole, wholeBlocks};
  if (tailBytes != 0) {
    std::memcpy(tail, whole + wholeBlocks * kBlock, tailBytes);
    runs[count++] = {tail, 1};
  }

  // The first block starts `skew` positions before the buffer: step back modulo 2^32.
  typename Wide::State generator;
  Wide::Start(Advance(state, std::uint64_t{0} - skew), generator);
  Wide::Run(generator, runs, count);

  if (headBytes != 0) std::memcpy(buffer, head + skew, headBytes);
  if (tailBytes != 0) std::memcpy(whole + wholeBlocks * kBlock, tail, tailBytes);
  state = Advance(state, length);
}

// The step count of lane `lane` of vector `vector` in the first block: the first key byte is
// made after one step, so positions count from 1.
constexpr std::uint32_t LanePosition(int vector, int lane) {
  return static_cast<std::uint32_t>(4 * lane) + kVectorOrder[vector] + 1;
}

// The word constants of a wide kernel with `kLanes` lanes per vector, as whole vectors that the
// loops read as memory operands: each word's offset in vectors 1..3 from vector 0's word
// (vector 0's entries are zero), and each word's change per round of 4*kLanes positions.
template <int kLanes>
struct alignas(4 * kLanes) WordConstants {
  std::uint32_t offset[4][4][kLanes];  // [vector][word][lane]
  std::uint32_t advance[4][kLanes];    // [word][lane]
};
template <int kLanes>
constexpr WordConstants<kLanes> MakeWordConstants() {
  WordConstants<kLanes> c{};
  for (int i = 0; i < 4; ++i) {
    for (int lane = 0; lane < kLanes; ++lane) {
      for (int v = 0; v < 4; ++v) c.offset[v][i][lane] = kSteps[i] * kVectorOrder[v];
      c.advance[i][lane] = kSteps[i] * std::uint32_t{4 * kLanes};
    }
  }
  return c;
}

// ---- AVX-512: 64 bytes per round -------------------------------------------------------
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

#define SORVANE_AVX512 __attribute__((target("avx512f,avx512bw")))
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

// ---- AVX2: 32 bytes per round ----------------------------------------------------------
//
// The same layout at 8 lanes. With only 16 vector registers the products are multiplied per
// round (two multiplies, which cost as much as the four additions of the difference scheme,
// without eight more state vectors), and the selects are blends.

#define SORVANE_AVX2 __attribute__((target("avx2")))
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
      XorAvx512(state, buffer, length);
      return;
    case Kernel::kAvx2:
      XorAligned<Avx2>(state, buffer, length);
      return;
#endif
    default:
      XorScalar(state, buffer, length);
      return;
  }
}

}  // namespace sorvane::cipher
