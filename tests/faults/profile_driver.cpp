// Writes one value into a settings file as the dialog does when it closes, so that the
// settings fault tests can run that write as a program of its own under strace.
//
// usage: profile_driver FILE VALUE
// Exit status 0 when the new file is in place, 1 when the write failed, 2 on bad usage.

#include <memory>

#include "platform/native.h"
#include "platform/profile.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::unique_ptr<sorvane::platform::System> system = sorvane::platform::MakeNativeSystem();
  return sorvane::platform::WriteProfileString(*system, argv[1], "Section", "DefaultFilePath",
                                               argv[2])
             ? 0
             : 1;
}
