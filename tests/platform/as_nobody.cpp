/*
 * Forks a child that drops to nobody before running a test step and gives back the step's result
 * as the child's exit code; GiveToNobody hands a file to that user.
 */
#include "as_nobody.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace sorvane::test {

int RunAsNobody(const std::function<int()>& step) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 255;
    // Groups first, then gid, then uid: once the uid is dropped, the child can no longer change
    // its groups or gid.
    if (setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
        setresuid(kNobody, kNobody, kNobody) == 0) {
      try {
        code = step();
      } catch (...) {
        code = 255;
      }
    }
    _exit(code);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}

void GiveToNobody(const std::string& path) {
  if (chown(path.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown " + path);
}

}  // namespace sorvane::test
