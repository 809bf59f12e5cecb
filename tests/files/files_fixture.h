#pragma once
// Shared set-up of the file layer's tests: the real system behind a fault-injecting one, a
// host that records every event, and a temporary folder.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cipher/keystream.h"
#include "faulty_system.h"
#include "files/protect.h"
#include "platform/native.h"
#include "test_support.h"

namespace sorvane::files {

class RecordingHost final : public Host {
 public:
  void SetProgress(std::uint32_t position) override { positions.push_back(position); }
  void WrongPassword(const std::string& path) override { wrongPasswords.push_back(path); }
  void RefuseSizing(const SizingRefusal& refusal) override { refusals.push_back(refusal); }
  void ReportFailure(const Failure& failure) override { failures.push_back(failure); }

  std::vector<std::uint32_t> positions;
  std::vector<Failure> failures;
  std::vector<std::string> wrongPasswords;
  std::vector<SizingRefusal> refusals;
};

inline bool operator==(const SizingRefusal& a, const SizingRefusal& b) {
  return a.name == b.name && a.problem == b.problem && a.error == b.error;
}

inline std::ostream& operator<<(std::ostream& out, const SizingRefusal& r) {
  return out << "{" << r.name << ", problem " << static_cast<int>(r.problem) << ", error "
             << r.error << "}";
}

inline bool operator==(const Failure& a, const Failure& b) {
  return a.path == b.path && a.reason == b.reason && a.error == b.error;
}

inline std::ostream& operator<<(std::ostream& out, const Failure& f) {
  return out << "{" << f.path << ", reason " << static_cast<int>(f.reason) << ", error " << f.error
             << "}";
}

inline Password Pw(const char (&text)[9]) {
  Password p;
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(text[i]);
  return p;
}

// Which single-file operation a table row runs.
enum class Operation { kEncrypt, kDecrypt };

// Runs `operation` on `path`, `size` bytes long, counting into `done`; the operation's 1 or 0.
inline int RunOn(Processor& processor, Operation operation, const std::string& path,
                 const Password& password, std::uint64_t size, std::uint64_t& done) {
  return operation == Operation::kDecrypt
             ? processor.DecryptOneFile(path, password, size, done, ReportWrongPassword::kYes)
             : processor.EncryptOneFile(path, password, size, done);
}

// A failed operation left `path` holding `before` and no work file beside it.
inline void ExpectLeftAsItWas(const std::string& path, const std::string& before) {
  EXPECT_TRUE(test::ReadFile(path) == before);
  EXPECT_FALSE(test::Exists(path + kWorkSuffix));
}

class FilesTest : public ::testing::Test {
 protected:
  // The bytes a protected file of `plain` holds under `password`, made by the cipher directly
  // (the check block, then the plain bytes transformed in one go) and not by the file layer,
  // so that a test comparing the layer's output with them compares it with a reference.
  static std::string Protected(const std::string& plain, const Password& password) {
    const cipher::CheckBlockBytes head = cipher::CheckBlock(password.data());
    std::string bytes(head.begin(), head.end());
    bytes += plain;
    if (!plain.empty()) {
      EXPECT_EQ(cipher::ApplyKeystream(nullptr,
                                       reinterpret_cast<std::uint8_t*>(bytes.data() + head.size()),
                                       static_cast<std::uint32_t>(plain.size())),
                cipher::kApplyDone);
    }
    return bytes;
  }

  std::unique_ptr<platform::System> native = platform::MakeNativeSystem();
  platform::FaultySystem system{*native};
  RecordingHost host;
  Processor processor{system, host};
  test::TempDir dir;
  const Password pw = Pw("Passw0rd");
  const Password other = Pw("0therPw!");
};

}  // namespace sorvane::files
