#pragma once
// What the kernels share, private to cipher/kernels*.cpp: the scalar loop, and for the wide
// kernels the lane layout, the driver over aligned blocks and the word constants.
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

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cipher/kernels.h"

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

namespace sorvane::cipher::detail {

inline void XorScalar(KeystreamState& state, std::uint8_t* buffer, std::size_t length) {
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

inline constexpr std::uint32_t kSteps[4] = {kStepSet.first, kStepSet.second, kStepSet.third,
                                            kStepSet.fourth};

// Which position within its group of four each vector computes (see the file comment).
inline constexpr std::uint32_t kVectorOrder[4] = {0, 2, 1, 3};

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

#define SORVANE_AVX512 __attribute__((target("avx512f,avx512bw")))
#define SORVANE_AVX2 __attribute__((target("avx2")))

// The wide kernels (kernels_avx512.cpp, kernels_avx2.cpp), declared with the attributes of
// their definitions. Each may run only where KernelSupported says so.
SORVANE_AVX512 void XorAvx512(KeystreamState& state, std::uint8_t* buffer, std::size_t length);
SORVANE_AVX2 void XorAvx2(KeystreamState& state, std::uint8_t* buffer, std::size_t length);

#endif  // SORVANE_X86_KERNELS

}  // namespace sorvane::cipher::detail
