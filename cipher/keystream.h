#pragma once
// The keystream cipher: a generator loaded from an 8-byte password that yields one key
// byte per step, the in-place XOR transform built on it, and the check block that heads
// every protected file.
//
// This is not strong encryption: the key is the 64 password bits, there is no salt and no
// integrity check, and every file under one password gets the same keystream.
//
// Nothing here does I/O or allocates. The generator is one process-wide object
// (TheKeystream()); it is not locked, so every user runs on one thread, and a caller that
// draws on it over several calls (a file's chunk loop) must not be interleaved with another.
// Work on another thread does not use it: it takes a copy of the state (State(), moved on by
// Advance in kernels.h), transforms with XorKeystream, and the owning thread sets the state
// where the work leaves it (SetState).

#include <array>
#include <cstddef>
#include <cstdint>

namespace sorvane::cipher {

inline constexpr std::size_t kPasswordSize = 8;
using CheckBlockBytes = std::array<std::uint8_t, kPasswordSize>;

// The four steps by which the state words advance, one per word, in word order.
struct StepSet {
  std::uint32_t first;
  std::uint32_t second;
  std::uint32_t third;
  std::uint32_t fourth;
};

// Fixed for good: every protected file ever written depends on these values.
// Origin: the first 32 bits of the fractional parts of the cube roots of the first four
// primes (2, 3, 5, 7), with the lowest bit set so that each step is odd and every word runs
// through all 2^32 values before it repeats. (Without the forced bit these are the first four
// SHA-256 round constants 0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5.)
inline constexpr StepSet kStepSet = {0x428a2f99u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u};

// The generator's four state words.
struct KeystreamState {
  std::uint32_t w0 = 0;
  std::uint32_t w1 = 0;
  std::uint32_t w2 = 0;
  std::uint32_t w3 = 0;
  friend bool operator==(const KeystreamState&, const KeystreamState&) = default;
};

// The key byte made from four already advanced words: the XOR of all bytes of w0..w3 and of
// the low 32 bits of w0*w1 and w2*w3.
[[nodiscard]] constexpr std::uint8_t KeyByteOf(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                               std::uint32_t w3) {
  std::uint32_t x = w0 ^ w1 ^ w2 ^ w3 ^ (w0 * w1) ^ (w2 * w3);
  x ^= x >> 16;
  x ^= x >> 8;
  return static_cast<std::uint8_t>(x);
}

class Keystream {
 public:
  // Loads the words from the 8 password bytes: w0/w1 big-endian from bytes 0-3 / 4-7,
  // w2/w3 little-endian from the same bytes. Independent of the host's byte order.
  void Rekey(const std::uint8_t* password);

  // Advances every word by its step, then gives the key byte of the advanced words.
  [[nodiscard]] std::uint8_t NextKeyByte() {
    state_.w0 += kStepSet.first;
    state_.w1 += kStepSet.second;
    state_.w2 += kStepSet.third;
    state_.w3 += kStepSet.fourth;
    return KeyByteOf(state_.w0, state_.w1, state_.w2, state_.w3);
  }

  [[nodiscard]] const KeystreamState& State() const { return state_; }
  void SetState(const KeystreamState& state) { state_ = state; }

 private:
  KeystreamState state_;
};

// The process-wide generator. Its words are zero until the first re-key.
[[nodiscard]] Keystream& TheKeystream();

inline constexpr int kApplyDone = 0;
inline constexpr int kApplyNullBuffer = -2;
inline constexpr int kApplyZeroLength = -3;

// XORs `length` bytes of `buffer` in place with successive key bytes of TheKeystream().
// Order of the checks: a null buffer gives -2, a zero length -3; both leave the buffer and
// the keystream untouched (no re-key even with a key). Otherwise, when `key` is not null,
// its 8 bytes are copied before the buffer is touched (so `key` may point into `buffer`) and
// the generator is re-keyed from the copy; a null key continues the stream where the
// previous call left it. Gives 0 when done.
[[nodiscard]] int ApplyKeystream(const std::uint8_t* key, std::uint8_t* buffer,
                                 std::uint32_t length);

// The password XOR the first 8 key bytes after a re-key from it. Leaves TheKeystream() after
// key byte 7, so a following ApplyKeystream with a null key goes on with key byte 8.
[[nodiscard]] CheckBlockBytes CheckBlock(const std::uint8_t* password);

}  // namespace sorvane::cipher
