/*
 * Loads the process-wide generator from an 8-byte password and XORs its keystream over a caller's
 * buffer. The check block is the password itself run through that same transform. ApplyKeystream
 * takes the generator's words out, lets a kernel advance them over the buffer, and stores them
 * back, so a later call with a null key continues the same stream.
 */
#include "cipher/keystream.h"

#include <cstring>

#include "cipher/kernels.h"

namespace sorvane::cipher {

// Example: password bytes 01 02 03 04 give w0 = 0x01020304 and w2 = 0x04030201. Each word is built
// with shifts, so the result does not depend on the host's byte order.
void Keystream::Rekey(const std::uint8_t* p) {
  state_.w0 = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
              (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
  state_.w1 = (std::uint32_t{p[4]} << 24) | (std::uint32_t{p[5]} << 16) |
              (std::uint32_t{p[6]} << 8) | std::uint32_t{p[7]};
  state_.w2 = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) |
              (std::uint32_t{p[1]} << 8) | std::uint32_t{p[0]};
  state_.w3 = (std::uint32_t{p[7]} << 24) | (std::uint32_t{p[6]} << 16) |
              (std::uint32_t{p[5]} << 8) | std::uint32_t{p[4]};
}

// A function-local static, built on first use, so every caller shares one generator.
Keystream& TheKeystream() {
  static Keystream instance;
  return instance;
}

int ApplyKeystream(const std::uint8_t* key, std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr) return kApplyNullBuffer;
  if (length == 0) return kApplyZeroLength;
  Keystream& stream = TheKeystream();
  if (key != nullptr) {
    // Exactly kPasswordSize bytes are read from `key`, so it must point to at least 8 readable
    // bytes.
    std::uint8_t copy[kPasswordSize];
    std::memcpy(copy, key, sizeof copy);
    stream.Rekey(copy);
  }
  // The same bytes as calling NextKeyByte() once per byte, by the fastest kernel here.
  KeystreamState state = stream.State();
  XorKeystream(BestKernel(), state, buffer, length);
  stream.SetState(state);
  return kApplyDone;
}

CheckBlockBytes CheckBlock(const std::uint8_t* password) {
  CheckBlockBytes block;
  // Reads 8 bytes from `password` and passes the same pointer as the key, so the block becomes the
  // password XOR key bytes 0..7.
  std::memcpy(block.data(), password, block.size());
  (void)ApplyKeystream(password, block.data(), static_cast<std::uint32_t>(block.size()));
  return block;
}

}  // namespace sorvane::cipher
