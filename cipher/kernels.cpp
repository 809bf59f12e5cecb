// The scalar, AVX2 and AVX-512 kernels and the run-time choice among them.
//
// The wide kernels are compiled for their instruction sets by function attributes, not by
// per-file compiler flags: with flags, an inline function of a shared header could be emitted
// with AVX-512 instructions and picked by the linker for every caller, which would break the
// program on a processor without them. Only the attributed functions (and the AVX-512 loop's
// assembly) below use the wider instructions, and they run only after BestKernel() has asked
// the processor.
//
// Layout of the wide kernels. Each 32-bit lane computes the key byte of one position from the
// closed form (after n steps each word is its start plus n times its step). A round makes one
// block of 4*L bytes (L lanes per vector: 16 for AVX-512, 8 for AVX2) from four vectors: vector
// j holds in lane l the position 4*l + kVectorOrder[j] of the block. The 32-bit values are
// folded to 16 bits pairwise (vector 0 into the low half of each lane, vector 1 into the high
// half; likewise vectors 2 and 3) and then to 8 bits the same way, so that byte j of lane l ends
// up holding position 4*l + j: the key comes out in buffer order with shifts and selects only,
// no packs or permutes.
//
// The words of vectors 1..3 are those of vector 0 plus a fixed offset (the vector's place in
// the lane times the step), so only vector 0's words are kept and advanced.
//
// The buffer is processed in blocks aligned to the block size. A buffer that starts inside a
// block has the generator moved back by its misalignment; its first and last partial blocks go
// through a small aligned scratch block, so no byte outside the buffer is read or written and
// the wide loop covers every byte.

#include "cipher/kernels.h"

#include <cstddef>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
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

// The step count of lane `lane` of vector `vector` in the block that starts `extra` positions
// after the generator's state: the first key byte is made after one step, so positions count
// from 1.
constexpr std::uint32_t LanePosition(int vector, int lane, std::uint32_t extra) {
  return static_cast<std::uint32_t>(4 * lane) + kVectorOrder[vector] + 1 + extra;
}

// ---- AVX-512: 64 bytes per round -------------------------------------------------------
//
// Vector operations per round, which bound this loop (two 512-bit integer ports):
//   words     16  vector 0 advances its four words; vectors 1..3 add their offsets
//   products  16  w0*w1 and w2*w3 are quadratics in the position, so each moves on by a
//                 difference that itself moves on by a constant: two additions, no multiply
//   xor tree  12  six values per lane, three-input ternary logic
//   folds     12  two levels of shift, shift, select, three-input XOR
//   buffer     1  XOR straight from memory
// The loop is written in assembly because the compiler, short of registers for 20 state
// vectors plus temporaries, spilled state and copied registers inside the loop; here the
// state stays in zmm0-19, temporaries use zmm20-26 and the round constants zmm27-30 or
// broadcast memory operands.

#define SORVANE_AVX512 __attribute__((target("avx512f,avx512bw")))

// The generator of the AVX-512 loop, as the loop loads and stores it: vector 0's words, then
// per vector the products w0*w1 with their differences to the next round, then w2*w3 likewise.
struct alignas(64) Avx512State {
  std::uint32_t lanes[20][16];  // w[4], p[4], dp[4], q[4], dq[4]
};

// The loop's constants, in the order its memory operands expect (byte offsets in the asm).
struct alignas(64) Avx512Constants {
  std::uint32_t offset[4][4];     // [vector][word], bytes 0-63: step times kVectorOrder
  std::uint32_t advance[4];       // bytes 64-79: step times 64, per word
  std::uint32_t productStep2[2];  // bytes 80-87: second differences of w0*w1 and w2*w3
  std::uint32_t low16;            // byte 88
  std::uint32_t low8;             // byte 92
};
constexpr Avx512Constants MakeAvx512Constants() {
  Avx512Constants c{};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 4; ++i) c.offset[v][i] = kSteps[i] * kVectorOrder[v];
  }
  for (int i = 0; i < 4; ++i) c.advance[i] = kSteps[i] * 64u;
  // Words stepping by 64*s and 64*t per round: their product's second difference is 2*64s*64t.
  c.productStep2[0] = 2u * c.advance[0] * c.advance[1];
  c.productStep2[1] = 2u * c.advance[2] * c.advance[3];
  c.low16 = 0x0000ffffu;
  c.low8 = 0x00ff00ffu;
  return c;
}
constexpr Avx512Constants kAvx512Constants = MakeAvx512Constants();
// The assembly addresses these by fixed offsets.
static_assert(offsetof(Avx512Constants, advance) == 64);
static_assert(offsetof(Avx512Constants, productStep2) == 80);
static_assert(offsetof(Avx512Constants, low16) == 88);
static_assert(offsetof(Avx512Constants, low8) == 92);
static_assert(sizeof(BlockRun) == 16 && offsetof(BlockRun, blocks) == 8);
static_assert(sizeof(Avx512State) == 20 * 64);

struct Avx512 {
  static constexpr std::size_t kBlock = 64;
  using State = Avx512State;
  static void Start(const KeystreamState& state, Avx512State& out);
  static void Run(Avx512State& state, const BlockRun* runs, std::size_t count);
};

SORVANE_AVX512 void Avx512::Start(const KeystreamState& state, Avx512State& out) {
  const std::uint32_t start[4] = {state.w0, state.w1, state.w2, state.w3};
  auto store = [&out](int row, __m512i value) __attribute__((target("avx512f"))) {
    _mm512_store_si512(out.lanes[row], value);
  };
  for (int v = 0; v < 4; ++v) {
    alignas(64) std::uint32_t now[16];
    alignas(64) std::uint32_t later[16];
    for (int lane = 0; lane < 16; ++lane) {
      now[lane] = LanePosition(v, lane, 0);
      later[lane] = LanePosition(v, lane, kBlock);
    }
    const __m512i n = _mm512_load_si512(now);
    const __m512i next = _mm512_load_si512(later);
    __m512i w[4], wNext[4];
    for (int i = 0; i < 4; ++i) {
      const __m512i base = _mm512_set1_epi32(static_cast<int>(start[i]));
      const __m512i step = _mm512_set1_epi32(static_cast<int>(kSteps[i]));
      w[i] = _mm512_add_epi32(base, _mm512_mullo_epi32(n, step));
      wNext[i] = _mm512_add_epi32(base, _mm512_mullo_epi32(next, step));
      if (v == 0) store(i, w[i]);
    }
    const __m512i p = _mm512_mullo_epi32(w[0], w[1]);
    const __m512i q = _mm512_mullo_epi32(w[2], w[3]);
    store(4 + v, p);
    store(8 + v, _mm512_sub_epi32(_mm512_mullo_epi32(wNext[0], wNext[1]), p));
    store(12 + v, q);
    store(16 + v, _mm512_sub_epi32(_mm512_mullo_epi32(wNext[2], wNext[3]), q));
  }
}

// Ternary logic in AT&T order: T3(a, b, c) sets a to a ^ b ^ c.
#define SORVANE_T3(a, b, c) "vpternlogd $0x96, %%" c ", %%" b ", %%" a "\n\t"
// Loads or stores state vector k (zmm k) at [state + 64*k].
#define SORVANE_STATE(op, k) op " " #k "*64(%[state]), %%zmm" #k "\n\t"
#define SORVANE_STATE_OUT(k) "vmovdqa64 %%zmm" #k ", " #k "*64(%[state])\n\t"

// Every run must have at least one block: the loop tests for the end after a round.
SORVANE_AVX512 void Avx512::Run(Avx512State& state, const BlockRun* runs, std::size_t count) {
  if (count == 0) return;
  const Avx512Constants* constants = &kAvx512Constants;
  const BlockRun* const runsEnd = runs + count;
  std::uint8_t* at = nullptr;
  std::uint8_t* end = nullptr;
  // clang-format off
  asm volatile(
      SORVANE_STATE("vmovdqa64", 0) SORVANE_STATE("vmovdqa64", 1) SORVANE_STATE("vmovdqa64", 2)
      SORVANE_STATE("vmovdqa64", 3) SORVANE_STATE("vmovdqa64", 4) SORVANE_STATE("vmovdqa64", 5)
      SORVANE_STATE("vmovdqa64", 6) SORVANE_STATE("vmovdqa64", 7) SORVANE_STATE("vmovdqa64", 8)
      SORVANE_STATE("vmovdqa64", 9) SORVANE_STATE("vmovdqa64", 10)
      SORVANE_STATE("vmovdqa64", 11) SORVANE_STATE("vmovdqa64", 12)
      SORVANE_STATE("vmovdqa64", 13) SORVANE_STATE("vmovdqa64", 14)
      SORVANE_STATE("vmovdqa64", 15) SORVANE_STATE("vmovdqa64", 16)
      SORVANE_STATE("vmovdqa64", 17) SORVANE_STATE("vmovdqa64", 18)
      SORVANE_STATE("vmovdqa64", 19)
      "vpbroadcastd 80(%[c]), %%zmm27\n\t"  // second difference of w0*w1
      "vpbroadcastd 84(%[c]), %%zmm28\n\t"  // second difference of w2*w3
      "vpbroadcastd 88(%[c]), %%zmm29\n\t"  // low16
      "vpbroadcastd 92(%[c]), %%zmm30\n\t"  // low8
      "2:\n\t"                              // next run
      "mov (%[run]), %[at]\n\t"
      "mov 8(%[run]), %[end]\n\t"
      "shl $6, %[end]\n\t"
      "add %[at], %[end]\n\t"
      ".p2align 5\n"
      "1:\n\t"  // one round
      // Vector 0 -> zmm20: w0 ^ w1 ^ w2 ^ w3 ^ p0 ^ q0.
      "vpxord %%zmm1, %%zmm0, %%zmm20\n\t"
      SORVANE_T3("zmm20", "zmm2", "zmm3")
      SORVANE_T3("zmm20", "zmm4", "zmm12")
      // Vector 1 -> zmm21, from the words plus its offsets.
      "vpaddd 16(%[c])%{1to16%}, %%zmm0, %%zmm21\n\t"
      "vpaddd 20(%[c])%{1to16%}, %%zmm1, %%zmm22\n\t"
      "vpaddd 24(%[c])%{1to16%}, %%zmm2, %%zmm23\n\t"
      "vpaddd 28(%[c])%{1to16%}, %%zmm3, %%zmm24\n\t"
      SORVANE_T3("zmm21", "zmm22", "zmm23")
      SORVANE_T3("zmm24", "zmm5", "zmm13")
      "vpxord %%zmm24, %%zmm21, %%zmm21\n\t"
      // Vector 2 -> zmm22.
      "vpaddd 32(%[c])%{1to16%}, %%zmm0, %%zmm22\n\t"
      "vpaddd 36(%[c])%{1to16%}, %%zmm1, %%zmm23\n\t"
      "vpaddd 40(%[c])%{1to16%}, %%zmm2, %%zmm24\n\t"
      "vpaddd 44(%[c])%{1to16%}, %%zmm3, %%zmm25\n\t"
      SORVANE_T3("zmm22", "zmm23", "zmm24")
      SORVANE_T3("zmm25", "zmm6", "zmm14")
      "vpxord %%zmm25, %%zmm22, %%zmm22\n\t"
      // Vector 3 -> zmm23.
      "vpaddd 48(%[c])%{1to16%}, %%zmm0, %%zmm23\n\t"
      "vpaddd 52(%[c])%{1to16%}, %%zmm1, %%zmm24\n\t"
      "vpaddd 56(%[c])%{1to16%}, %%zmm2, %%zmm25\n\t"
      "vpaddd 60(%[c])%{1to16%}, %%zmm3, %%zmm26\n\t"
      SORVANE_T3("zmm23", "zmm24", "zmm25")
      SORVANE_T3("zmm26", "zmm7", "zmm15")
      "vpxord %%zmm26, %%zmm23, %%zmm23\n\t"
      // Products and their differences move on one round.
      "vpaddd %%zmm8, %%zmm4, %%zmm4\n\t"
      "vpaddd %%zmm9, %%zmm5, %%zmm5\n\t"
      "vpaddd %%zmm10, %%zmm6, %%zmm6\n\t"
      "vpaddd %%zmm11, %%zmm7, %%zmm7\n\t"
      "vpaddd %%zmm27, %%zmm8, %%zmm8\n\t"
      "vpaddd %%zmm27, %%zmm9, %%zmm9\n\t"
      "vpaddd %%zmm27, %%zmm10, %%zmm10\n\t"
      "vpaddd %%zmm27, %%zmm11, %%zmm11\n\t"
      "vpaddd %%zmm16, %%zmm12, %%zmm12\n\t"
      "vpaddd %%zmm17, %%zmm13, %%zmm13\n\t"
      "vpaddd %%zmm18, %%zmm14, %%zmm14\n\t"
      "vpaddd %%zmm19, %%zmm15, %%zmm15\n\t"
      "vpaddd %%zmm28, %%zmm16, %%zmm16\n\t"
      "vpaddd %%zmm28, %%zmm17, %%zmm17\n\t"
      "vpaddd %%zmm28, %%zmm18, %%zmm18\n\t"
      "vpaddd %%zmm28, %%zmm19, %%zmm19\n\t"
      // Words move on one round.
      "vpaddd 64(%[c])%{1to16%}, %%zmm0, %%zmm0\n\t"
      "vpaddd 68(%[c])%{1to16%}, %%zmm1, %%zmm1\n\t"
      "vpaddd 72(%[c])%{1to16%}, %%zmm2, %%zmm2\n\t"
      "vpaddd 76(%[c])%{1to16%}, %%zmm3, %%zmm3\n\t"
      // 16-bit folds: zmm20 = [fold(x0) | fold(x1)], zmm22 = [fold(x2) | fold(x3)], from
      // (x >> 16) ^ (y << 16) ^ (low16 ? x : y). 0xe4 is "c ? a : b" for operands (a, b, c).
      "vpsrld $16, %%zmm20, %%zmm24\n\t"
      "vpslld $16, %%zmm21, %%zmm25\n\t"
      "vpternlogd $0xe4, %%zmm29, %%zmm21, %%zmm20\n\t"
      SORVANE_T3("zmm20", "zmm24", "zmm25")
      "vpsrld $16, %%zmm22, %%zmm24\n\t"
      "vpslld $16, %%zmm23, %%zmm25\n\t"
      "vpternlogd $0xe4, %%zmm29, %%zmm23, %%zmm22\n\t"
      SORVANE_T3("zmm22", "zmm24", "zmm25")
      // 8-bit folds the same way within each 16-bit half: the key, in buffer order.
      "vpsrlw $8, %%zmm20, %%zmm24\n\t"
      "vpsllw $8, %%zmm22, %%zmm25\n\t"
      "vpternlogd $0xe4, %%zmm30, %%zmm22, %%zmm20\n\t"
      SORVANE_T3("zmm20", "zmm24", "zmm25")
      "vpxord (%[at]), %%zmm20, %%zmm20\n\t"
      "vmovdqa64 %%zmm20, (%[at])\n\t"
      "add $64, %[at]\n\t"
      "cmp %[end], %[at]\n\t"
      "jne 1b\n\t"
      "add $16, %[run]\n\t"
      "cmp %[runsEnd], %[run]\n\t"
      "jne 2b\n\t"
      SORVANE_STATE_OUT(0) SORVANE_STATE_OUT(1) SORVANE_STATE_OUT(2) SORVANE_STATE_OUT(3)
      SORVANE_STATE_OUT(4) SORVANE_STATE_OUT(5) SORVANE_STATE_OUT(6) SORVANE_STATE_OUT(7)
      SORVANE_STATE_OUT(8) SORVANE_STATE_OUT(9) SORVANE_STATE_OUT(10) SORVANE_STATE_OUT(11)
      SORVANE_STATE_OUT(12) SORVANE_STATE_OUT(13) SORVANE_STATE_OUT(14)
      SORVANE_STATE_OUT(15) SORVANE_STATE_OUT(16) SORVANE_STATE_OUT(17)
      SORVANE_STATE_OUT(18) SORVANE_STATE_OUT(19)
      "vzeroupper\n\t"
      : [run] "+r"(runs), [at] "+r"(at), [end] "+r"(end)
      : [state] "r"(&state), [c] "r"(constants), [runsEnd] "r"(runsEnd)
      : "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
        "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15", "xmm16", "xmm17", "xmm18",
        "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26", "xmm27",
        "xmm28", "xmm29", "xmm30");
  // clang-format on
}

#undef SORVANE_T3
#undef SORVANE_STATE
#undef SORVANE_STATE_OUT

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

// Whole vectors, read as memory operands: [vector][word] offsets (vector 0 unused), then the
// advance per round of each word.
struct alignas(32) Avx2Constants {
  std::uint32_t offset[4][4][8];
  std::uint32_t advance[4][8];
};
constexpr Avx2Constants MakeAvx2Constants() {
  Avx2Constants c{};
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 4; ++i) {
      for (int lane = 0; lane < 8; ++lane) c.offset[v][i][lane] = kSteps[i] * kVectorOrder[v];
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int lane = 0; lane < 8; ++lane) c.advance[i][lane] = kSteps[i] * 32u;
  }
  return c;
}
constexpr Avx2Constants kAvx2Constants = MakeAvx2Constants();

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
      out.lanes[i][lane] = start[i] + LanePosition(0, lane, 0) * kSteps[i];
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

void XorKeystream(Kernel kernel, KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
  if (!KernelSupported(kernel)) kernel = Kernel::kScalar;
  switch (kernel) {
#if SORVANE_X86_KERNELS
    case Kernel::kAvx512:
      XorAligned<Avx512>(state, buffer, length);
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
