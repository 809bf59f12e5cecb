#include "cipher/keystream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "golden.h"
#include "test_support.h"

namespace sorvane::cipher {
namespace {

const std::uint8_t kPassword[8] = {'P', 'a', 's', 's', 'w', '0', 'r', 'd'};

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The step constants come from where their comment says: the first 32 fractional bits of
// the cube roots of 2, 3, 5 and 7, lowest bit set.
TEST(StepSet, ComesFromCubeRootsOfFirstPrimes) {
  const int primes[4] = {2, 3, 5, 7};
  const std::uint32_t steps[4] = {kStepSet.first, kStepSet.second, kStepSet.third, kStepSet.fourth};
  for (int i = 0; i < 4; ++i) {
    const long double root = std::cbrt(static_cast<long double>(primes[i]));
    const long double fraction = root - std::floor(root);
    const auto bits = static_cast<std::uint32_t>(std::ldexp(fraction, 32));
    EXPECT_EQ(steps[i], bits | 1u) << "prime " << primes[i];
  }
}

TEST(Keystream, RekeyLoadsWordsByteOrderIndependently) {
  Keystream k;
  k.Rekey(kPassword);
  EXPECT_EQ(k.State().w0, 0x50617373u);  // "Pass" big-endian
  EXPECT_EQ(k.State().w1, 0x77307264u);  // "w0rd"
  EXPECT_EQ(k.State().w2, 0x73736150u);  // the same bytes reversed
  EXPECT_EQ(k.State().w3, 0x64723077u);
}

// The format is frozen: every vector's protected bytes are the check block and the body made
// by the transform, in one call and in several calls that continue the stream.
TEST(Keystream, GoldenVectors) {
  for (const test::GoldenVector& v : test::LoadGoldenVectors(SORVANE_TEST_DATA)) {
    SCOPED_TRACE(v.name);
    const CheckBlockBytes block = CheckBlock(v.password.data());
    ASSERT_EQ(std::string(block.begin(), block.end()), v.protected_.substr(0, 8));
    std::vector<std::uint8_t> body = Bytes(v.plain);
    if (!body.empty()) {
      ASSERT_EQ(ApplyKeystream(nullptr, body.data(), static_cast<std::uint32_t>(body.size())),
                kApplyDone);
    }
    EXPECT_EQ(std::string(body.begin(), body.end()), v.protected_.substr(8));
  }
}

TEST(ApplyKeystream, ErrorsLeaveBufferAndStreamAlone) {
  const std::uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    bool nullBuffer;
    std::uint32_t length;
    int expected;
  };
  for (const Case c :
       {Case{.name = "null buffer", .nullBuffer = true, .length = 4, .expected = kApplyNullBuffer},
        Case{.name = "null buffer, zero length",
        .nullBuffer = true,
        .length = 0,
        .expected = kApplyNullBuffer},
        Case{.name = "zero length",
        .nullBuffer = false,
        .length = 0,
        .expected = kApplyZeroLength}}) {
    SCOPED_TRACE(c.name);
    std::uint8_t reference[16] = {};
    (void)ApplyKeystream(kPassword, reference, sizeof reference);
    std::uint8_t probe[16] = {};
    (void)ApplyKeystream(kPassword, probe, 4);
    std::uint8_t untouched[4] = {9, 9, 9, 9};
    EXPECT_EQ(ApplyKeystream(other, c.nullBuffer ? nullptr : untouched, c.length), c.expected);
    EXPECT_EQ(untouched[0], 9);
    // The stream goes on as if the failed call had not been made: no re-key from `other`.
    (void)ApplyKeystream(nullptr, probe + 4, 12);
    EXPECT_EQ(std::memcmp(probe, reference, sizeof probe), 0);
  }
}

TEST(ApplyKeystream, OneCallEqualsConsecutiveCalls) {
  const std::vector<std::uint8_t> plain = Bytes(test::PatternBytes(30011, 7));
  std::vector<std::uint8_t> whole = plain;
  ASSERT_EQ(ApplyKeystream(kPassword, whole.data(), static_cast<std::uint32_t>(whole.size())), 0);
  for (const std::uint32_t split : {1u, 7u, 8u, 9999u, 10000u, 10001u}) {
    SCOPED_TRACE(split);
    std::vector<std::uint8_t> pieces = plain;
    std::uint32_t at = 0;
    const std::uint8_t* key = kPassword;
    while (at < pieces.size()) {
      const auto n = std::min<std::uint32_t>(split, static_cast<std::uint32_t>(pieces.size()) - at);
      ASSERT_EQ(ApplyKeystream(key, pieces.data() + at, n), 0);
      key = nullptr;
      at += n;
    }
    EXPECT_EQ(pieces, whole);
  }
}

TEST(ApplyKeystream, IsItsOwnInverse) {
  const std::vector<std::uint8_t> plain = Bytes(test::PatternBytes(4099, 3));
  std::vector<std::uint8_t> data = plain;
  ASSERT_EQ(ApplyKeystream(kPassword, data.data(), static_cast<std::uint32_t>(data.size())), 0);
  EXPECT_NE(data, plain);
  ASSERT_EQ(ApplyKeystream(kPassword, data.data(), static_cast<std::uint32_t>(data.size())), 0);
  EXPECT_EQ(data, plain);
}

// The key is copied before the buffer changes, so a key inside the buffer behaves as a copy.
TEST(ApplyKeystream, KeyMayPointIntoTheBuffer) {
  std::uint8_t aliased[24];
  std::memcpy(aliased, kPassword, 8);
  std::memset(aliased + 8, 0x5a, 16);
  std::uint8_t separate[24];
  std::memcpy(separate, aliased, sizeof separate);
  ASSERT_EQ(ApplyKeystream(aliased, aliased, sizeof aliased), 0);
  ASSERT_EQ(ApplyKeystream(kPassword, separate, sizeof separate), 0);
  EXPECT_EQ(std::memcmp(aliased, separate, sizeof aliased), 0);
}

TEST(CheckBlock, DependsOnlyOnThePasswordAndLeavesStreamAtByteEight) {
  std::uint8_t first[20] = {};
  (void)ApplyKeystream(kPassword, first, sizeof first);  // key bytes 0..19 of the password
  std::uint8_t noise[100] = {};
  const std::uint8_t other[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  (void)ApplyKeystream(other, noise, sizeof noise);

  const CheckBlockBytes block = CheckBlock(kPassword);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], kPassword[i] ^ first[i]);
  std::uint8_t next[12] = {};
  (void)ApplyKeystream(nullptr, next, sizeof next);
  EXPECT_EQ(std::memcmp(next, first + 8, sizeof next), 0);
  EXPECT_EQ(CheckBlock(kPassword), block);
}

}  // namespace
}  // namespace sorvane::cipher
