// Bytes per second of the keystream transform (each kernel and ApplyKeystream as the program
// calls it, in 10000-byte chunks), beside memcpy of the same buffer and AES-128-CTR, and the
// ratio of our transform to AES-128-CTR measured in alternating slices.
//
// Every case works on one buffer of the argument's size, in place, so that the figures
// compare like with like: a buffer that fits the cache measures the arithmetic.
//
// On a shared, loaded machine the separate cases run at different moments and their figures
// drift apart by more than the differences of interest; BM_RatioToAes alternates the two
// transforms within every iteration, so a change of load hits both. Run it with
// --benchmark_repetitions and read the median of x_aes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "cipher/kernels.h"
#include "cipher/keystream.h"

#if SORVANE_BENCH_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

using sorvane::cipher::Kernel;

constexpr std::uint8_t kPassword[8] = {'P', 'a', 's', 's', 'w', '0', 'r', 'd'};

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Kernel(benchmark::State& state, Kernel kernel) {
  if (!sorvane::cipher::KernelSupported(kernel)) {
    state.SkipWithError("kernel not supported here");
    return;
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)), 0x5a);
  sorvane::cipher::KeystreamState keys{1, 2, 3, 4};
  for (auto _ : state) {
    sorvane::cipher::XorKeystream(kernel, keys, buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

// The chunk loop's calls: a re-key, then 10000-byte transforms continuing the stream.
void BM_ApplyKeystreamChunks(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    (void)sorvane::cipher::CheckBlock(kPassword);
    for (std::size_t at = 0; at < buffer.size(); at += 10000) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(10000, buffer.size() - at));
      benchmark::DoNotOptimize(sorvane::cipher::ApplyKeystream(nullptr, buffer.data() + at, n));
    }
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> from(size, 0x5a);
  std::vector<std::uint8_t> to(size);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

#if SORVANE_BENCH_OPENSSL
// One AES-128-CTR context for a whole run, as a streaming file encryptor would use it.
class AesCtr {
 public:
  AesCtr() : ctx_(EVP_CIPHER_CTX_new()) {
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const unsigned char iv[16] = {};
    ok_ = ctx_ != nullptr && EVP_EncryptInit_ex(ctx_, EVP_aes_128_ctr(), nullptr, key, iv) == 1;
  }
  ~AesCtr() { EVP_CIPHER_CTX_free(ctx_); }
  AesCtr(const AesCtr&) = delete;
  AesCtr& operator=(const AesCtr&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  // Encrypts the buffer in place.
  void Apply(std::vector<std::uint8_t>& buffer) {
    int out = 0;
    EVP_EncryptUpdate(ctx_, buffer.data(), &out, buffer.data(), static_cast<int>(buffer.size()));
    benchmark::DoNotOptimize(out);
  }

 private:
  EVP_CIPHER_CTX* ctx_;
  bool ok_ = false;
};

// In place, one context for the whole run.
void BM_Aes128Ctr(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(state.range(0)), 0x5a);
  AesCtr aes;
  if (!aes.ok()) {
    state.SkipWithError("AES-128-CTR unavailable");
    return;
  }
  for (auto _ : state) {
    aes.Apply(buffer);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}
BENCHMARK(BM_Aes128Ctr)->Arg(10000)->Arg(1 << 20);

// Processor seconds spent by `calls` runs of `transform`. A short untimed wait in scalar code
// first lets the processor leave the clock speed that the previous slice's wide vectors may
// have set (AVX-512 can lower it for about two milliseconds after its last use), so that
// neither transform is timed at the other's speed.
template <class Transform>
double CpuSeconds(int calls, Transform&& transform) {
  const std::clock_t settle = std::clock() + CLOCKS_PER_SEC / 200;
  while (std::clock() < settle) {
  }
  const std::clock_t start = std::clock();
  for (int i = 0; i < calls; ++i) transform();
  benchmark::ClobberMemory();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

// AES-128-CTR and the fastest kernel here over the same buffer, in alternating slices of
// about 16 MiB each (long enough that switching costs nothing measurable, short enough that a
// change of load reaches both). Counters: each one's bytes per second over the whole run and
// x_aes, how many times the throughput of AES-128-CTR ours reaches; x_aes_best, the same from
// each one's fastest slice, which leaves out the slices that another tenant of the machine
// slowed down.
void BM_RatioToAes(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> buffer(size, 0x5a);
  AesCtr aes;
  if (!aes.ok()) {
    state.SkipWithError("AES-128-CTR unavailable");
    return;
  }
  const Kernel kernel = sorvane::cipher::BestKernel();
  sorvane::cipher::KeystreamState keys{1, 2, 3, 4};
  const int calls = static_cast<int>(std::max<std::size_t>(1, (std::size_t{16} << 20) / size));
  double aesSeconds = 0;
  double oursSeconds = 0;
  double aesBest = std::numeric_limits<double>::infinity();
  double oursBest = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    const double aesTime = CpuSeconds(calls, [&] { aes.Apply(buffer); });
    const double ours = CpuSeconds(calls, [&] {
      sorvane::cipher::XorKeystream(kernel, keys, buffer.data(), size);
      benchmark::DoNotOptimize(buffer.data());
    });
    aesSeconds += aesTime;
    oursSeconds += ours;
    aesBest = std::min(aesBest, aesTime);
    oursBest = std::min(oursBest, ours);
  }
  const double bytes = static_cast<double>(state.iterations()) * calls * static_cast<double>(size);
  if (aesSeconds > 0 && oursSeconds > 0) {
    state.counters["aes_Bps"] = bytes / aesSeconds;
    state.counters["ours_Bps"] = bytes / oursSeconds;
    state.counters["x_aes"] = aesSeconds / oursSeconds;
  }
  if (std::isfinite(aesBest) && oursBest > 0) {
    state.counters["x_aes_best"] = aesBest / oursBest;
  }
  state.SetLabel(sorvane::cipher::KernelName(kernel));
}
BENCHMARK(BM_RatioToAes)->Arg(10000)->Arg(1 << 20)->MinTime(2.0);
#endif

BENCHMARK_CAPTURE(BM_Kernel, scalar, Kernel::kScalar)->Arg(10000)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Kernel, avx2, Kernel::kAvx2)->Arg(10000)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Kernel, avx512, Kernel::kAvx512)->Arg(10000)->Arg(1 << 20);
BENCHMARK(BM_ApplyKeystreamChunks)->Arg(1 << 20);
BENCHMARK(BM_Memcpy)->Arg(10000)->Arg(1 << 20);

}  // namespace

// As BENCHMARK_MAIN, and the context names the kernel that ApplyKeystream's dispatch chose.
int main(int argc, char** argv) {
  using sorvane::cipher::BestKernel;
  benchmark::AddCustomContext("dispatch", sorvane::cipher::KernelName(BestKernel()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
