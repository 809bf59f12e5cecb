// The tree baseline of bench/peers.sh: rewrites every regular file under a folder through a
// copy beside it and a rename over it, in one process, with nothing made durable, no
// transform, no guard against other programs and no owner or permissions carried over. It
// is the least a rewrite in place can do per file, the cost the tool's promises are
// measured against. Not part of the program.
//
//   rewrite_baseline FOLDER

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<char> g_buffer(1 << 20);
std::string g_work;
std::vector<std::string> g_files;

bool CopyAll(int from, int to) {
  for (;;) {
    const ssize_t got = read(from, g_buffer.data(), g_buffer.size());
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const ssize_t put = write(to, g_buffer.data() + at, static_cast<std::size_t>(got - at));
      if (put <= 0) return false;
      at += put;
    }
  }
}

int Collect(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_F) g_files.emplace_back(path);
  return 0;
}

bool RewriteOne(const char* path) {
  g_work.assign(path).append(".new");
  const int from = open(path, O_RDONLY | O_CLOEXEC);
  if (from < 0) return false;
  const int to = open(g_work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool ok = to >= 0 && CopyAll(from, to);
  close(from);
  if (to >= 0 && close(to) != 0) return false;
  return ok && rename(g_work.c_str(), path) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rewrite_baseline FOLDER\n");
    return 2;
  }
  // Every folder is listed before any file is renamed, so that no file is met twice.
  if (nftw(argv[1], Collect, 64, FTW_PHYS) != 0) return 1;
  for (const std::string& path : g_files) {
    if (!RewriteOne(path.c_str())) return 1;
  }
  return 0;
}
