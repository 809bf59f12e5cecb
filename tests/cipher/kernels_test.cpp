// Every kernel against the plain generator: NextKeyByte() once per byte.

#include "cipher/kernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "test_support.h"

namespace sorvane::cipher {
namespace {

// The plain definition: advance, then one key byte, per buffer byte.
KeystreamState PlainXor(const KeystreamState& start, std::uint8_t* buffer, std::size_t length) {
  Keystream k;
  k.SetState(start);
  for (std::size_t i = 0; i < length; ++i) buffer[i] ^= k.NextKeyByte();
  return k.State();
}

std::vector<std::uint8_t> Plain(std::size_t size, std::uint32_t seed) {
  const std::string s = test::PatternBytes(size, seed);
  return {s.begin(), s.end()};
}

// Start states: a re-keyed password, words about to wrap, all ones and all zeros.
std::vector<KeystreamState> StartStates() {
  Keystream k;
  const std::uint8_t password[8] = {'P', 'a', 's', 's', 'w', '0', 'r', 'd'};
  k.Rekey(password);
  return {k.State(),
          {0xfffffff0u, 0xffffffffu, 0x80000000u, 0x7fffffffu},
          {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu},
          {0, 0, 0, 0}};
}

std::vector<std::size_t> BoundaryLengths() {
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 130; ++n) lengths.push_back(n);
  for (const std::size_t n :
       {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, std::size_t{9999},
        std::size_t{10000}, std::size_t{10001}, std::size_t{2 * 65536 - 1}, std::size_t{2 * 65536},
        std::size_t{2 * 65536 + 1}, std::size_t{3 * 65536 + 63}, std::size_t{1000000},
        std::size_t{(1u << 20) - 1}, std::size_t{1u << 20}, std::size_t{(1u << 20) + 1}}) {
    lengths.push_back(n);
  }
  return lengths;
}

class EveryKernel : public ::testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (!KernelSupported(GetParam())) GTEST_SKIP() << "not on this processor";
  }
};

// Every length of the boundary table, at aligned and odd offsets of the buffer, from every
// start state: the same bytes and the same end state as the plain loop.
TEST_P(EveryKernel, MatchesPlainLoopOverBoundaryLengthsAndOffsets) {
  const std::size_t largest = (1u << 20) + 1;
  const std::size_t maxOffset = 7;
  const std::vector<std::uint8_t> plain = Plain(largest + maxOffset, 5);
  for (const KeystreamState& start : StartStates()) {
    // The plain loop's key bytes for the longest length; a prefix of them serves any length.
    std::vector<std::uint8_t> key(largest, 0);
    (void)PlainXor(start, key.data(), key.size());
    for (const std::size_t length : BoundaryLengths()) {
      for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{3}, maxOffset}) {
        if (length > 200 && offset != 0 && offset != 3) continue;  // enough for long ones
        SCOPED_TRACE(testing::Message() << "length " << length << " offset " << offset);
        std::vector<std::uint8_t> data = plain;
        KeystreamState state = start;
        XorKeystream(GetParam(), state, data.data() + offset, length);
        for (std::size_t i = 0; i < length; ++i) {
          ASSERT_EQ(data[offset + i], plain[offset + i] ^ key[i]) << "byte " << i;
        }
        // The bytes around the range are untouched.
        ASSERT_EQ(std::memcmp(data.data(), plain.data(), offset), 0);
        ASSERT_EQ(data[offset + length], plain[offset + length]);
        ASSERT_EQ(state, Advance(start, length));
      }
    }
  }
}

// The wide kernels work on blocks aligned in memory and take a buffer's partial first and last
// blocks aside: every start address within a 64-byte line, with lengths around the block
// sizes, gives the plain loop's bytes and leaves the bytes on both sides alone.
TEST_P(EveryKernel, MatchesPlainLoopAtEveryAlignment) {
  constexpr std::size_t kLine = 64;
  constexpr std::size_t kGuard = 2 * kLine;
  const std::size_t lengths[] = {31, 32, 33, 63, 64, 65, 95, 127, 128, 129, 191, 10000};
  const std::size_t largest = 10000;
  const KeystreamState start = StartStates()[1];
  std::vector<std::uint8_t> key(largest, 0);
  (void)PlainXor(start, key.data(), key.size());
  // A buffer whose line boundaries are known, with guard bytes before and after every range.
  std::vector<std::uint8_t> storage(largest + 2 * kGuard + kLine);
  const std::size_t lineStart =
      (kLine - reinterpret_cast<std::uintptr_t>(storage.data()) % kLine) % kLine;
  const std::vector<std::uint8_t> plain = Plain(storage.size(), 11);
  for (const std::size_t length : lengths) {
    for (std::size_t skew = 0; skew < kLine; ++skew) {
      SCOPED_TRACE(testing::Message() << "length " << length << " skew " << skew);
      std::vector<std::uint8_t> data = plain;
      const std::size_t at = lineStart + kGuard + skew;
      KeystreamState state = start;
      XorKeystream(GetParam(), state, data.data() + at, length);
      for (std::size_t i = 0; i < length; ++i) {
        ASSERT_EQ(data[at + i], plain[at + i] ^ key[i]) << "byte " << i;
      }
      ASSERT_EQ(std::memcmp(data.data(), plain.data(), at), 0);
      ASSERT_EQ(std::memcmp(data.data() + at + length, plain.data() + at + length,
                            data.size() - at - length),
                0);
      ASSERT_EQ(state, Advance(start, length));
    }
  }
}

// The stream continues across calls: any split of one buffer gives the bytes of one call.
TEST_P(EveryKernel, SplitsContinueTheStream) {
  const std::vector<std::uint8_t> plain = Plain(30011, 9);
  const KeystreamState start = StartStates()[0];
  std::vector<std::uint8_t> expected = plain;
  const KeystreamState end = PlainXor(start, expected.data(), expected.size());
  for (const std::size_t split :
       {std::size_t{1}, std::size_t{7}, std::size_t{63}, std::size_t{65}, std::size_t{4097},
        std::size_t{9999}, std::size_t{10000}, std::size_t{10001}}) {
    SCOPED_TRACE(split);
    std::vector<std::uint8_t> data = plain;
    KeystreamState state = start;
    for (std::size_t at = 0; at < data.size(); at += split) {
      XorKeystream(GetParam(), state, data.data() + at, std::min(split, data.size() - at));
    }
    EXPECT_EQ(data, expected);
    EXPECT_EQ(state, end);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryKernel, ::testing::ValuesIn(kAllKernels),
                         [](const auto& param) { return std::string(KernelName(param.param)); });

TEST(Kernels, ScalarIsAlwaysThereAndBestIsSupported) {
  EXPECT_TRUE(KernelSupported(Kernel::kScalar));
  EXPECT_TRUE(KernelSupported(BestKernel()));
}

// The closed form: n steps move each word by n times its step, for counts past 2^32 too.
TEST(Advance, EqualsStepping) {
  const KeystreamState start = StartStates()[1];
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}}) {
    Keystream k;
    k.SetState(start);
    for (std::uint64_t i = 0; i < n; ++i) (void)k.NextKeyByte();
    EXPECT_EQ(Advance(start, n), k.State()) << n;
  }
  EXPECT_EQ(Advance(start, (std::uint64_t{1} << 32) + 5), Advance(start, 5));
}

}  // namespace
}  // namespace sorvane::cipher
