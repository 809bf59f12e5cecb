/*
 * Reads the golden vector list, one vector per line as a name, 16 hex digits giving an 8-byte
 * password, the plain length and a file name, and skips empty and "#" lines. It rebuilds each
 * plain text from the fixed pattern and reads the expected protected file from beside the list.
 */
#include "golden.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "test_support.h"

namespace sorvane::test {

std::vector<GoldenVector> LoadGoldenVectors(const std::string& dataFolder) {
  const std::string folder = dataFolder + "/golden/";
  std::ifstream list(folder + "vectors.txt");
  if (!list) throw std::runtime_error("no golden vector list in " + folder);
  std::vector<GoldenVector> vectors;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    GoldenVector v;
    std::string hex, file;
    std::size_t length = 0;
    fields >> v.name >> hex >> length >> file;
    if (hex.size() != 16) throw std::runtime_error("bad password in " + line);
    for (std::size_t i = 0; i < 8; ++i) {
      v.password[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    v.plain.resize(length);
    for (std::size_t i = 0; i < length; ++i) {
      // For example, byte 2 is (2 * 131 + 17) mod 251 = 279 mod 251 = 28.
      v.plain[i] = static_cast<char>((i * 131 + 17) % 251);
    }
    v.protected_ = ReadFile(folder + file);
    vectors.push_back(std::move(v));
  }
  return vectors;
}

}  // namespace sorvane::test
