/*
 * Implements Protect, which encrypts a fixture file in place through the real Processor. The host
 * discards progress and notices, and the test fails unless the password has 8 CP932 bytes and the
 * call reports one file done.
 */
#include "fake_view.h"

namespace sorvane::ui::test {
namespace {

// A host for preparing fixtures: it shows nothing.
class SilentHost final : public files::Host {
 public:
  void SetProgress(std::uint32_t) override {}
  void WrongPassword(const std::string&) override {}
  void RefuseSizing(const files::SizingRefusal&) override {}
};

}  // namespace

void Protect(platform::System& system, const std::string& path, const std::string& password) {
  SilentHost host;
  files::Processor processor(system, host);
  const std::optional<files::Password> bytes = PasswordBytes(password);
  ASSERT_TRUE(bytes.has_value());
  std::uint64_t done = 0;
  const std::size_t size = sorvane::test::ReadFile(path).size();
  // EncryptOneFile takes the file's size and a running done count, so the size is read from disk
  // first.
  ASSERT_EQ(processor.EncryptOneFile(path, *bytes, size, done), 1) << path;
}

}  // namespace sorvane::ui::test
