#pragma once
// The table of noted work files that WorkFileCleanup's handlers read: a POSIX signal handler
// (interruption.cpp) or a Windows console control handler on a thread of its own
// (interruption_win32.cpp). Such a handler can reach nothing but static storage, hence fixed
// slots of fixed capacity; a slot's flag is raised only once its path is completely written,
// and lowered before the path changes, so a handler never reads a half-written name.
//
// What it does not do: it allocates nothing and takes no lock; noting and forgetting are made
// by one thread at a time (the command's), and a handler only reads.

#include <array>
#include <atomic>
#include <cstddef>
#include <string_view>

namespace sorvane::cli {

template <class Char, std::size_t kSlots, std::size_t kCapacity = 4096>
class NotedFiles {
  static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

 public:
  constexpr NotedFiles() = default;

  // Notes `path` in a free slot. A name too long to note is left alone rather than cut into
  // some other name, as is one more than the slots hold.
  void Note(std::basic_string_view<Char> path) {
    if (path.size() >= kCapacity) return;
    for (Slot& slot : slots_) {
      if (slot.noted.load() != 0) continue;
      path.copy(slot.path.data(), path.size());
      slot.path[path.size()] = Char{};
      slot.noted.store(1);
      return;
    }
  }

  // Forgets the slot that holds `path`, if one does.
  void Forget(std::basic_string_view<Char> path) {
    for (Slot& slot : slots_) {
      if (slot.noted.load() != 0 && path == slot.path.data()) {
        slot.noted.store(0);
        return;
      }
    }
  }

  void ForgetAll() {
    for (Slot& slot : slots_) slot.noted.store(0);
  }

  // Calls `visit` with each noted path, zero-terminated. Safe in a signal handler as long as
  // `visit` is.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (const Slot& slot : slots_) {
      if (slot.noted.load() != 0) visit(slot.path.data());
    }
  }

 private:
  struct Slot {
    std::array<Char, kCapacity> path{};
    std::atomic<int> noted{0};
  };
  std::array<Slot, kSlots> slots_{};
};

}  // namespace sorvane::cli
