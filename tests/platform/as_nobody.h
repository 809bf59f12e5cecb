#pragma once
// Runs a step of a test as the unprivileged user "nobody", where root's access to every file
// would hide what the step is about.

#include <functional>
#include <string>

namespace sorvane::test {

inline constexpr unsigned kNobody = 65534;

// Runs `step` in a forked child that has dropped to uid and gid 65534 and gives the child's
// exit code: the value `step` returned, or 255 when the child could not drop its privileges
// or `step` threw.
[[nodiscard]] int RunAsNobody(const std::function<int()>& step);

// Makes `path` belong to nobody.
void GiveToNobody(const std::string& path);

}  // namespace sorvane::test
