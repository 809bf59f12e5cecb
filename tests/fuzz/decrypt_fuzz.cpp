// Fuzzes the decryption of arbitrary bytes in place: the first 8 input bytes are the password,
// the rest is the file. The file is written to disk and DecryptOneFile runs on it.
//
// Either the file began with the password's check block and now holds exactly the decrypted
// body, or it did not and is left byte for byte as it was; either way no work file remains.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cipher/keystream.h"
#include "files/protect.h"
#include "platform/native.h"

namespace {

using namespace sorvane;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

class SilentHost final : public files::Host {
 public:
  void SetProgress(std::uint32_t) override {}
  void WrongPassword(const std::string&) override {
    Require(false, "no wrong-password notice without a report");
  }
  void RefuseSizing(const files::SizingRefusal&) override {
    Require(false, "no sizing refusal for one file");
  }
};

std::string ReadAll(const std::string& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), {}};
}

// The file in a folder of its own for the whole run, removed when the run ends.
// On tmpfs, so that the flushes of every write cost nothing.
char g_folder[] = "/dev/shm/decrypt-fuzz-XXXXXX";

const std::string& FilePath() {
  static const std::string path = [] {
    Require(mkdtemp(g_folder) != nullptr, "a scratch folder");
    std::atexit([] {
      (void)unlink((std::string(g_folder) + "/file").c_str());
      (void)rmdir(g_folder);
    });
    return std::string(g_folder) + "/file";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < files::Password().size()) return 0;
  files::Password password;
  std::memcpy(password.data(), data, password.size());
  const std::string original(reinterpret_cast<const char*>(data) + password.size(),
                             size - password.size());

  const std::string& path = FilePath();
  {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(original.data(), static_cast<std::streamsize>(original.size()));
  }

  // What a correct decryption gives, from the cipher alone.
  const cipher::CheckBlockBytes block = cipher::CheckBlock(password.data());
  const bool matches = original.size() >= block.size() &&
                       std::memcmp(original.data(), block.data(), block.size()) == 0;
  std::vector<std::uint8_t> body(original.begin() + (matches ? 8 : 0), original.end());
  if (matches) {
    (void)cipher::ApplyKeystream(nullptr, body.data(), static_cast<std::uint32_t>(body.size()));
  }

  // One processor for the whole run, as one dialog has: its buffer is made once.
  static const std::unique_ptr<platform::System> system = platform::MakeNativeSystem();
  static SilentHost host;
  static files::Processor processor(*system, host);
  std::uint64_t done = 0;
  const int result = processor.DecryptOneFile(path, password, original.size(), done,
                                              files::ReportWrongPassword::kNo);

  const std::string after = ReadAll(path);
  if (matches) {
    Require(result == 1, "a file with the check block decrypts");
    Require(after == std::string(body.begin(), body.end()), "the decrypted body is right");
    Require(done == original.size(), "every byte is counted");
  } else {
    Require(result == 0, "a file without the check block is refused");
    Require(after == original, "a refused file is unchanged");
    Require(done == 0, "a refused file counts nothing");
  }
  Require(access((path + files::kWorkSuffix).c_str(), F_OK) != 0, "no work file is left");
  return 0;
}
