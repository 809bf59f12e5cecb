#pragma once
// The golden vectors of the protected file format (tests/data/golden/vectors.txt).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::test {

struct GoldenVector {
  std::string name;
  std::array<std::uint8_t, 8> password;
  std::string plain;       // the pattern byte[i] = (i * 131 + 17) mod 251
  std::string protected_;  // the expected protected file
};

// Every vector of the list in `dataFolder`/golden.
[[nodiscard]] std::vector<GoldenVector> LoadGoldenVectors(const std::string& dataFolder);

}  // namespace sorvane::test
